#!/usr/bin/python3
"""A PINE client for the IPC server's tests: builds requests, sends them over TCP to
127.0.0.1:PORT and takes the replies apart.

Messages (every integer little-endian):
  request  u32 size of the whole message, these 4 bytes included (the server takes 4 to 650,000),
           then the commands back to back: a u8 opcode and its arguments
  reply    u32 size of the whole reply, u8 status (0 success, 0xFF failure), then the reply field
           of each command in request order; a failure reply is exactly size 5, status 0xFF
  text     u32 length (characters + 1), the characters, one zero byte

  code name            arguments                  reply field
  0    Read8           u32 address                u8
  1    Read16          u32 address                u16
  2    Read32          u32 address                u32
  3    Read64          u32 address                u64
  4    Write8          u32 address, u8 value      -
  5    Write16         u32 address, u16 value     -
  6    Write32         u32 address, u32 value     -
  7    Write64         u32 address, u64 value     -
  8    Version         -                          text
  9    SaveState       u8 slot                    -
  10   LoadState       u8 slot                    -
  11   GameTitle       -                          text
  12   DiscSerial      -                          text
  13   DiscCrc         -                          text
  14   DiscVersion     -                          text
  15   EmulatorStatus  -                          u32 (0 running, 1 paused, 2 otherwise)
A reply holds at most 449,999 bytes.

Library:
    batch = Batch().write32(0x100000, 5).read32(0x100000).version()
    batch.encode()              the request's bytes
    batch.decode(reply_bytes)   Reply(status, values): one value per command (None for those
                                without a reply field); raises Failure for a failure reply and
                                ProtocolError for a reply that does not fit the batch
    with Client(port) as client:
        client.run(batch)       sends the batch and decodes its reply
        client.read32(0x100000), client.version(), ...   one command each; Failure on status 0xFF
        client.send(data), client.send_bytewise(data), client.send_pieces(data, sizes)
        client.receive_reply(bytewise=False)   the raw bytes of one reply
        client.reply_arrives(seconds)          whether any byte arrives within the time
    request(commands, size=None)  a request of raw command bytes, with a forged size field if given

Command line: pine_client.py --port PORT COMMAND [ARGUMENTS] [COMMAND ...] sends the commands as
one batch and prints one line per command: its name and value (numbers in hexadecimal); the exit
status is 1 for a failure reply. Names are the table's, any case (read32 0x100000, write8 A V,
savestate 3, version, ...). pine_client.py --port PORT --raw HEX sends the bytes as they stand
and prints the reply's bytes in hexadecimal."""
import argparse
import select
import socket
import struct
import sys

MAX_REQUEST = 650000
MAX_REPLY = 449999
SUCCESS, FAILURE = 0x00, 0xFF


class Failure(Exception):
    """The server answered with the failure reply."""


class ProtocolError(Exception):
    """A reply that is not what the batch asked for."""


# name: (opcode, argument format after the opcode, reply field: a struct format, "text" or None)
OPCODES = {
    "Read8": (0, "<I", "<B"), "Read16": (1, "<I", "<H"), "Read32": (2, "<I", "<I"),
    "Read64": (3, "<I", "<Q"),
    "Write8": (4, "<IB", None), "Write16": (5, "<IH", None), "Write32": (6, "<II", None),
    "Write64": (7, "<IQ", None),
    "Version": (8, "", "text"), "SaveState": (9, "<B", None), "LoadState": (10, "<B", None),
    "GameTitle": (11, "", "text"), "DiscSerial": (12, "", "text"), "DiscCrc": (13, "", "text"),
    "DiscVersion": (14, "", "text"), "EmulatorStatus": (15, "", "<I"),
}


def request(commands, size=None):
    """A request holding the command bytes; size forges the size field (the true size otherwise)."""
    return struct.pack("<I", 4 + len(commands) if size is None else size) + commands


def text_field(text):
    """A text reply field as the server writes it."""
    data = text.encode() if isinstance(text, str) else text
    return struct.pack("<I", len(data) + 1) + data + b"\0"


def reply(status, fields=b""):
    """A reply of the given status and reply field bytes."""
    return struct.pack("<IB", 5 + len(fields), status) + fields


class Batch:
    def __init__(self):
        self.commands = []  # (name, argument values)

    def add(self, name, *arguments):
        self.commands.append((name, arguments))
        return self

    def encode(self):
        body = b"".join(bytes([OPCODES[name][0]]) + struct.pack(OPCODES[name][1] or "<", *arguments)
                        for name, arguments in self.commands)
        return request(body)

    def reply_size(self):
        """The size of the success reply, or None when a text makes it unknown."""
        fields = [OPCODES[name][2] for name, _ in self.commands]
        if "text" in fields:
            return None
        return 5 + sum(struct.calcsize(f) for f in fields if f)

    def decode(self, data):
        if len(data) < 5:
            raise ProtocolError(f"a reply of {len(data)} bytes")
        size, status = struct.unpack_from("<IB", data)
        if size != len(data):
            raise ProtocolError(f"size field {size} for {len(data)} bytes")
        if status == FAILURE:
            if size != 5:
                raise ProtocolError(f"a failure reply of {size} bytes")
            raise Failure()
        if status != SUCCESS:
            raise ProtocolError(f"status {status:#x}")
        values, at = [], 5
        for name, _ in self.commands:
            field = OPCODES[name][2]
            if field is None:
                values.append(None)
            elif field == "text":
                (length,) = struct.unpack_from("<I", data, at)
                end = at + 4 + length
                if length < 1 or end > size or data[end - 1] != 0:
                    raise ProtocolError(f"{name}: a text of length {length} at {at}")
                values.append(data[at + 4:end - 1].decode("utf-8", "surrogateescape"))
                at = end
            else:
                if at + struct.calcsize(field) > size:
                    raise ProtocolError(f"{name}: the reply ends at {size}")
                values.append(struct.unpack_from(field, data, at)[0])
                at += struct.calcsize(field)
        if at != size:
            raise ProtocolError(f"{size - at} bytes after the last reply field")
        return Reply(status, values)


class Reply:
    def __init__(self, status, values):
        self.status, self.values = status, values

    def __repr__(self):
        return f"Reply({self.status}, {self.values})"


def _command(name):
    return lambda self, *arguments: self.add(name, *arguments)


def _call(name):
    return lambda self, *arguments: self.run(Batch().add(name, *arguments)).values[0]


def snake(name):
    return "".join("_" + c.lower() if c.isupper() and i else c.lower() for i, c in enumerate(name))


for _name in OPCODES:  # Batch.read32(address), Batch.emulator_status(), ...
    setattr(Batch, snake(_name), _command(_name))


class Client:
    def __init__(self, port, host="127.0.0.1", timeout=10.0):
        self.socket = socket.create_connection((host, port), timeout=timeout)
        self.socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        self.socket.close()

    def send(self, data):
        self.socket.sendall(data)

    def send_bytewise(self, data):
        """One send call per byte (TCP_NODELAY is set, so they leave as separate segments)."""
        for i in range(len(data)):
            self.socket.sendall(data[i:i + 1])

    def send_pieces(self, data, sizes):
        """One send call per piece of the given sizes; what is left goes in a last piece."""
        at = 0
        for size in sizes:
            self.socket.sendall(data[at:at + size])
            at += size
        if at < len(data):
            self.socket.sendall(data[at:])

    def _receive_exactly(self, count, bytewise):
        data = bytearray()
        while len(data) < count:
            piece = self.socket.recv(1 if bytewise else count - len(data))
            if not piece:
                raise ConnectionError(f"the connection closed after {len(data)} of {count} bytes")
            data += piece
        return bytes(data)

    def receive_reply(self, bytewise=False):
        """The raw bytes of one reply; bytewise reads one byte per receive call."""
        head = self._receive_exactly(4, bytewise)
        (size,) = struct.unpack("<I", head)
        if size < 5 or size > MAX_REPLY:
            raise ProtocolError(f"reply size field {size}")
        return head + self._receive_exactly(size - 4, bytewise)

    def reply_arrives(self, seconds):
        """Whether a byte (or the end of the connection) arrives within the time; reads nothing."""
        ready, _, _ = select.select([self.socket], [], [], seconds)
        return bool(ready)

    def run(self, batch, bytewise=False):
        self.send(batch.encode())
        return batch.decode(self.receive_reply(bytewise))


for _name in OPCODES:  # Client.read32(address), Client.version(), ...
    setattr(Client, snake(_name), _call(_name))


def parse_commands(words):
    """A batch from command-line words: names (any case) and their arguments."""
    names = {name.lower(): name for name in OPCODES}
    batch = Batch()
    while words:
        name = names.get(words[0].lower())
        if name is None:
            raise ValueError(f"unknown command {words[0]}")
        count = len(OPCODES[name][1].lstrip("<"))
        if len(words) < 1 + count:
            raise ValueError(f"{name} takes {count} arguments")
        batch.add(name, *(int(w, 0) for w in words[1:1 + count]))
        words = words[1 + count:]
    return batch


def main():
    parser = argparse.ArgumentParser(description="Sends PINE commands as one batch.")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--raw", help="the request's bytes in hexadecimal, sent as they stand")
    parser.add_argument("commands", nargs="*")
    args = parser.parse_args()
    with Client(args.port, args.host) as client:
        if args.raw is not None:
            client.send(bytes.fromhex(args.raw))
            print(client.receive_reply().hex())
            return 0
        batch = parse_commands(args.commands)
        try:
            result = client.run(batch)
        except Failure:
            print("failure")
            return 1
    for (name, _), value in zip(batch.commands, result.values):
        if value is None:
            print(name)
        elif isinstance(value, int):
            print(f"{name} {value:#x}")
        else:
            print(f"{name} {value}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
