#!/usr/bin/python3
"""The PINE test client against the message tables: each command encodes into the exact request
bytes, crafted replies decode into their values or fail as they should, and the raw send and
receive functions move bytes whole over a loopback connection.
Usage: pine-client-test.py"""
import os
import socket
import struct
import sys
import threading
import unittest

sys.dont_write_bytecode = True  # nothing is written beside the scripts
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "vemux", "PINE"))
import pine_client as pine  # noqa: E402
from pine_client import Batch  # noqa: E402

ADDRESS = 0x00123456


class Encoding(unittest.TestCase):
    def test_each_command(self):
        cases = [  # command, its bytes after the size field
            (Batch().read8(ADDRESS), "00 56341200"),
            (Batch().read16(ADDRESS), "01 56341200"),
            (Batch().read32(ADDRESS), "02 56341200"),
            (Batch().read64(ADDRESS), "03 56341200"),
            (Batch().write8(ADDRESS, 0xAB), "04 56341200 ab"),
            (Batch().write16(ADDRESS, 0xABCD), "05 56341200 cdab"),
            (Batch().write32(ADDRESS, 0x89ABCDEF), "06 56341200 efcdab89"),
            (Batch().write64(ADDRESS, 0x0123456789ABCDEF), "07 56341200 efcdab8967452301"),
            (Batch().version(), "08"),
            (Batch().save_state(3), "09 03"),
            (Batch().load_state(255), "0a ff"),
            (Batch().game_title(), "0b"),
            (Batch().disc_serial(), "0c"),
            (Batch().disc_crc(), "0d"),
            (Batch().disc_version(), "0e"),
            (Batch().emulator_status(), "0f"),
        ]
        for batch, body in cases:
            body = bytes.fromhex(body)
            with self.subTest(batch.commands[0][0]):
                self.assertEqual(batch.encode(), struct.pack("<I", 4 + len(body)) + body)

    def test_batches_and_forged_sizes(self):
        self.assertEqual(Batch().encode(), bytes.fromhex("04000000"))
        batch = Batch().write32(0x100000, 1).read8(0x100000).emulator_status()
        self.assertEqual(batch.encode(), bytes.fromhex("13000000" "06 00001000 01000000"
                                                       "00 00001000" "0f".replace(" ", "")))
        self.assertEqual(batch.reply_size(), 5 + 1 + 4)
        self.assertIsNone(Batch().read32(0).disc_crc().reply_size())
        # A reply of exactly the limit: 56,249 Read64 and one Read16.
        limit = Batch()
        for _ in range(56249):
            limit.read64(ADDRESS)
        self.assertEqual(limit.read16(ADDRESS).reply_size(), pine.MAX_REPLY)
        self.assertEqual(pine.request(b"\x08", size=3), bytes.fromhex("03000000 08".replace(" ", "")))
        self.assertEqual(pine.request(b"", size=0xFFFFFFFF), b"\xff\xff\xff\xff")
        self.assertEqual(pine.request(b"\x0f", size=650001)[:4], struct.pack("<I", 650001))

    def test_command_line_words(self):
        batch = pine.parse_commands(["write32", "0x100000", "7", "READ32", "0x100000", "version"])
        self.assertEqual(batch.commands, [("Write32", (0x100000, 7)), ("Read32", (0x100000,)),
                                          ("Version", ())])
        with self.assertRaises(ValueError):
            pine.parse_commands(["read32"])
        with self.assertRaises(ValueError):
            pine.parse_commands(["peek", "1"])


class Decoding(unittest.TestCase):
    def test_version_and_status(self):
        data = bytes.fromhex("16000000 00 0d000000".replace(" ", "")) + b"VEMUX v2.8.2\0"
        self.assertEqual(len(data), 22)
        self.assertEqual(Batch().version().decode(data).values, ["VEMUX v2.8.2"])
        self.assertEqual(pine.reply(0, pine.text_field("VEMUX v2.8.2")), data)
        status = bytes.fromhex("09000000 00 02000000".replace(" ", ""))
        self.assertEqual(Batch().emulator_status().decode(status).values, [2])
        self.assertEqual(Batch().decode(bytes.fromhex("0500000000")).values, [])

    def test_mixed_batch(self):
        batch = (Batch().write8(0, 1).read8(0).read16(0).read32(0).read64(0).disc_crc()
                 .disc_serial().save_state(1))
        fields = (b"\x81" + struct.pack("<HIQ", 0x8002, 0x80000003, 0x8000000000000004)
                  + pine.text_field("0badf00d") + pine.text_field(""))
        values = batch.decode(pine.reply(0, fields)).values
        self.assertEqual(values, [None, 0x81, 0x8002, 0x80000003, 0x8000000000000004, "0badf00d", "",
                                  None])

    def test_failures(self):
        with self.assertRaises(pine.Failure):
            Batch().read8(0).decode(bytes.fromhex("05000000ff"))
        bad = [  # batch, reply bytes that do not fit it
            (Batch().read8(0), bytes.fromhex("0600000000")),                 # size says 6, 5 bytes
            (Batch().read8(0), bytes.fromhex("0500000000")),                 # the value is missing
            (Batch().read8(0), bytes.fromhex("070000000001ff")),             # a byte too many
            (Batch().read8(0), bytes.fromhex("0600000001ff")),               # status neither 0 nor 0xFF
            (Batch().read8(0), bytes.fromhex("06000000ff00")),               # a failure reply of 6
            (Batch().version(), pine.reply(0, struct.pack("<I", 2) + b"ab")),  # no zero byte
            (Batch().version(), pine.reply(0, struct.pack("<I", 0))),         # length 0
            (Batch().version(), pine.reply(0, struct.pack("<I", 9) + b"a\0")),  # past the end
        ]
        for batch, data in bad:
            with self.subTest(data.hex()), self.assertRaises(pine.ProtocolError):
                batch.decode(data)


class Transport(unittest.TestCase):
    """The raw send and receive functions against a loopback peer that records what arrives and answers canned bytes."""

    def setUp(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]

    def tearDown(self):
        self.listener.close()

    def serve(self, expect, answer, bytewise_answer=False):
        """Starts a peer that reads `expect` bytes, then sends `answer`; returns the thread and the
        list that receives what it read."""
        received = []

        def peer():
            connection, _ = self.listener.accept()
            with connection:
                data = bytearray()
                while len(data) < expect:
                    piece = connection.recv(expect - len(data))
                    if not piece:
                        break
                    data += piece
                received.append(bytes(data))
                if bytewise_answer:
                    for i in range(len(answer)):
                        connection.sendall(answer[i:i + 1])
                else:
                    connection.sendall(answer)
                connection.recv(1)  # until the client closes

        thread = threading.Thread(target=peer)
        thread.start()
        return thread, received

    def test_run_round_trip_byte_by_byte(self):
        batch = Batch().read32(ADDRESS).version()
        answer = pine.reply(0, struct.pack("<I", 0xDEADBEEF) + pine.text_field("VEMUX v2.8.2"))
        thread, received = self.serve(len(batch.encode()), answer, bytewise_answer=True)
        with pine.Client(self.port) as client:
            self.assertEqual(client.run(batch, bytewise=True).values, [0xDEADBEEF, "VEMUX v2.8.2"])
        thread.join()
        self.assertEqual(received, [batch.encode()])

    def test_pieces_and_bytes_arrive_whole(self):
        data = Batch().write64(ADDRESS, 0x1122334455667788).read8(ADDRESS).encode()
        for send in (lambda c: c.send_bytewise(data), lambda c: c.send_pieces(data, [1, 3, 5])):
            thread, received = self.serve(len(data), pine.reply(0, b"\x42"))
            with pine.Client(self.port) as client:
                send(client)
                self.assertTrue(client.reply_arrives(10.0))
                self.assertEqual(client.receive_reply(), bytes.fromhex("060000000042"))
            thread.join()
            self.assertEqual(received, [data])

    def test_no_reply_and_bad_reply_size(self):
        thread, _ = self.serve(4, bytes.fromhex("04000000"))
        with pine.Client(self.port) as client:
            self.assertFalse(client.reply_arrives(0.0))
            client.send(pine.request(b"", size=3))
            with self.assertRaises(pine.ProtocolError):
                client.receive_reply()
        thread.join()


if __name__ == "__main__":
    unittest.main()
