#!/usr/bin/python3
"""Every slot of the VU micro-mode instruction tables and the operation it holds.

The tables as the VU instruction rules lay them out: the upper word's 64 opcodes (bits 0-5),
whose entries 60-63 lead by bc (bits 0-1) to four FD groups of 32 sub-operations (bits 6-10);
the lower word's 128 opcodes (bits 25-31), whose entry 0x40 leads by funct (bits 0-5) to 64
special slots, of which 0x3C-0x3F lead by sub (bits 6-10) to four groups of 32. A slot without an
instruction is None. NOP is the one named slot that does nothing.

  vu_slot_table.py --list                 prints "path<TAB>upper<TAB>lower<TAB>mnemonic" a slot
  vu_slot_table.py --check DISASM_WORDS   prints every slot through disasm_words' VU0 and VU1
                                          families and compares the mnemonic each prints (a
                                          slot without an instruction prints
                                          "*** Bad OP ***") with the table's
  vu_slot_table.py --check-encoders DISASM_WORDS VU_TESTS
                                          the VU tests' encoders: every line of upper-words.s
                                          assembled by GNU as, every hexadecimal upper word with
                                          its assembler text beside it, and every lower encoder
                                          call with literal opcode numbers whose user names the
                                          instruction (a comment, a case label, the name of the
                                          function or constant it makes) must print as that
                                          instruction and sit in its slot of the table
"""
import os
import re
import subprocess
import struct
import sys
import tempfile

LANES = "xyzw"

# Upper opcodes 0-47, then 48-59 empty, 60-63 the FD groups.
UPPER = [None] * 64
for base, name in ((0, "ADD"), (4, "SUB"), (8, "MADD"), (12, "MSUB"), (16, "MAX"), (20, "MINI"), (24, "MUL")):
    for bc in range(4):
        UPPER[base + bc] = name + LANES[bc]
for opcode, name in ((28, "MULq"), (29, "MAXi"), (30, "MULi"), (31, "MINIi"), (32, "ADDq"), (33, "MADDq"),
                     (34, "ADDi"), (35, "MADDi"), (36, "SUBq"), (37, "MSUBq"), (38, "SUBi"), (39, "MSUBi"),
                     (40, "ADD"), (41, "MADD"), (42, "MUL"), (43, "MAX"), (44, "SUB"), (45, "MSUB"),
                     (46, "OPMSUB"), (47, "MINI")):
    UPPER[opcode] = name
FD_OPCODES = range(60, 64)

# FD groups by bc, each by sub-operation (bits 6-10).
UPPER_FD = [[None] * 32 for _ in range(4)]
for bc in range(4):
    lane = LANES[bc]
    for sub, name in ((0, "ADDA"), (1, "SUBA"), (2, "MADDA"), (3, "MSUBA"), (6, "MULA")):
        UPPER_FD[bc][sub] = name + lane
    UPPER_FD[bc][4] = "ITOF" + ("0", "4", "12", "15")[bc]
    UPPER_FD[bc][5] = "FTOI" + ("0", "4", "12", "15")[bc]
for bc, names in enumerate((("MULAq", "ADDAq", "SUBAq", "ADDA", "SUBA"),
                            ("ABS", "MADDAq", "MSUBAq", "MADDA", "MSUBA"),
                            ("MULAi", "ADDAi", "SUBAi", "MULA", "OPMULA"),
                            ("CLIP", "MADDAi", "MSUBAi", None, "NOP"))):
    for sub, name in zip((7, 8, 9, 10, 11), names):
        UPPER_FD[bc][sub] = name

# Lower opcodes (bits 25-31); 0x40 is the special table.
LOWER = [None] * 128
for opcode, name in ((0x00, "LQ"), (0x01, "SQ"), (0x04, "ILW"), (0x05, "ISW"), (0x08, "IADDIU"), (0x09, "ISUBIU"),
                     (0x10, "FCEQ"), (0x11, "FCSET"), (0x12, "FCAND"), (0x13, "FCOR"), (0x14, "FSEQ"),
                     (0x15, "FSSET"), (0x16, "FSAND"), (0x17, "FSOR"), (0x18, "FMEQ"), (0x1A, "FMAND"),
                     (0x1B, "FMOR"), (0x1C, "FCGET"), (0x20, "B"), (0x21, "BAL"), (0x24, "JR"), (0x25, "JALR"),
                     (0x28, "IBEQ"), (0x29, "IBNE"), (0x2C, "IBLTZ"), (0x2D, "IBGTZ"), (0x2E, "IBLEZ"),
                     (0x2F, "IBGEZ")):
    LOWER[opcode] = name
SPECIAL_OPCODE = 0x40

# The special table by funct (bits 0-5); 0x3C-0x3F are the groups.
LOWER_SPECIAL = [None] * 64
for funct, name in ((0x30, "IADD"), (0x31, "ISUB"), (0x32, "IADDI"), (0x34, "IAND"), (0x35, "IOR")):
    LOWER_SPECIAL[funct] = name
GROUP_FUNCTS = range(0x3C, 0x40)

# The four groups (funct 0x3C-0x3F) by sub (bits 6-10).
LOWER_GROUP = [[None] * 32 for _ in range(4)]
for sub, names in ((12, ("MOVE", "MR32", None, None)), (13, ("LQI", "SQI", "LQD", "SQD")),
                   (14, ("DIV", "SQRT", "RSQRT", "WAITQ")), (15, ("MTIR", "MFIR", "ILWR", "ISWR")),
                   (16, ("RNEXT", "RGET", "RINIT", "RXOR")), (25, ("MFP", None, None, None)),
                   (26, ("XTOP", "XITOP", None, None)), (27, ("XGKICK", None, None, None)),
                   (28, ("ESADD", "ERSADD", "ELENG", "ERLENG")), (29, ("EATANxy", "EATANxz", "ESUM", None)),
                   (30, ("ESQRT", "ERSQRT", "ERCPR", "WAITP")), (31, ("ESIN", "EATAN", "EEXP", None))):
    for group, name in enumerate(names):
        LOWER_GROUP[group][sub] = name

# A pair's other half while a slot of one half is printed: NOP above, a plain IADD below.
UPPER_NOP = (11 << 6) | 63
LOWER_IADD = (SPECIAL_OPCODE << 25) | 0x30
# The register and lane fields every slot is printed with: dest xyzw, ft/it 1, fs/is 2, and fd/id
# 3 where bits 6-10 select no slot. Zero registers and an empty dest may print a short form.
FIELDS = (0xF << 21) | (1 << 16) | (2 << 11)
FD = 3 << 6


def slots():
    """(path, upper word, lower word, half, mnemonic) for every table path."""
    for opcode in range(64):
        if opcode in FD_OPCODES:
            for sub in range(32):
                yield ("upper %d fd %d" % (opcode, sub), FIELDS | (sub << 6) | opcode, LOWER_IADD, "upper",
                       UPPER_FD[opcode - 60][sub])
        else:
            yield ("upper %d" % opcode, FIELDS | FD | opcode, LOWER_IADD, "upper", UPPER[opcode])
    for opcode in range(128):
        if opcode != SPECIAL_OPCODE:
            yield ("lower 0x%02x" % opcode, UPPER_NOP, FIELDS | (opcode << 25), "lower", LOWER[opcode])
            continue
        for funct in range(64):
            if funct in GROUP_FUNCTS:
                for sub in range(32):
                    yield ("lower special 0x%02x sub %d" % (funct, sub), UPPER_NOP,
                           FIELDS | (opcode << 25) | (sub << 6) | funct, "lower", LOWER_GROUP[funct - 0x3C][sub])
            else:
                yield ("lower special 0x%02x" % funct, UPPER_NOP, FIELDS | FD | (opcode << 25) | funct, "lower",
                       LOWER_SPECIAL[funct])


BAD = "*** Bad OP ***"


def printed_mnemonic(text):
    """The leading name of a printed half, without a destination suffix, or the bad-slot text."""
    if text.startswith(BAD):
        return BAD
    match = re.match(r"[A-Za-z0-9]*", text)
    return match.group(0)


def check(tool):
    table = list(slots())
    failures = []
    with tempfile.TemporaryDirectory() as work:
        words = os.path.join(work, "pairs.bin")
        with open(words, "wb") as f:
            for _, upper, lower, _, _ in table:
                f.write(struct.pack("<II", lower, upper))
        for family in ("vu0", "vu1"):
            output = subprocess.run([tool, "--family", family, words], capture_output=True, check=True,
                                    text=True).stdout.split("\n")[:-1]
            if len(output) != len(table):
                sys.exit("%s: %d lines for %d slots" % (family, len(output), len(table)))
            for (path, _, _, half, mnemonic), line in zip(table, output):
                fields = line.split("\t")
                text = fields[3] if half == "upper" else fields[4]
                # A line may begin with the address and the raw word.
                text = re.sub(r"^[0-9a-f]{8} [0-9a-f]{8}: ", "", text)
                got = printed_mnemonic(text)
                want = mnemonic if mnemonic is not None else BAD
                if got != want:
                    failures.append("%s %s: table %s, printed %r" % (family, path, want, text))
    for failure in failures:
        print(failure)
    print("%d slots, %d differences" % (len(table), len(failures)))
    return 1 if failures else 0


def slot_of(upper, lower, half):
    """The table's mnemonic (or None) of the slot a word's opcode fields select."""
    if half == "upper":
        opcode = upper & 0x3F
        return UPPER_FD[opcode - 60][(upper >> 6) & 31] if opcode in FD_OPCODES else UPPER[opcode]
    opcode = lower >> 25
    if opcode != SPECIAL_OPCODE:
        return LOWER[opcode]
    funct = lower & 0x3F
    return LOWER_GROUP[funct - 0x3C][(lower >> 6) & 31] if funct in GROUP_FUNCTS else LOWER_SPECIAL[funct]


def print_pairs(tool, family, pairs):
    """disasm_words' upper and lower texts of (upper, lower) pairs, without the line head."""
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "pairs.bin")
        with open(path, "wb") as f:
            for upper, lower in pairs:
                f.write(struct.pack("<II", lower, upper))
        output = subprocess.run([tool, "--family", family, path], capture_output=True, check=True,
                                text=True).stdout.split("\n")[:-1]
    if len(output) != len(pairs):
        sys.exit("%s: %d lines for %d pairs" % (family, len(output), len(pairs)))
    head = re.compile(r"^[0-9a-f]{8} [0-9a-f]{8}: ")
    return [(head.sub("", line.split("\t")[3]), head.sub("", line.split("\t")[4])) for line in output]


MNEMONICS = {name for name in UPPER + LOWER + LOWER_SPECIAL + sum(UPPER_FD + LOWER_GROUP, []) if name}
NUMBER = r"(0x[0-9A-Fa-f]+|\d+)u?"
LOWER_CALL = re.compile(r"\b(Primary|Special|Imm24|Imm15|Group)\(\s*" + NUMBER + r"\s*(?:,\s*" + NUMBER + ")?")
OPCODE_SHIFT = re.compile(r"\(" + NUMBER + r" << 25\)")
UPPER_CONSTANT = re.compile(r"= 0x([0-9A-Fa-f]{8});\s*//\s*v([a-z0-9]+)")
NAMED_OPCODE = re.compile(r"\bk([A-Z][a-z]+) = " + NUMBER)
DEFINITION = re.compile(r"(?:uint32_t|auto)\s+(?:k)?([A-Za-z][A-Za-z0-9]*)\s*(?:=|\()")


def meaning(lines, index):
    """The instruction a line's user names: a case label or a comment on the line, else the
    constant or helper it defines or returns from; "undefined" for a slot meant to be empty."""
    line = lines[index]
    texts = re.findall(r'"([^"]*)"', line)[:1] + re.findall(r"//(.*)$", line)
    for text in texts:
        words = re.findall(r"[A-Za-z][A-Za-z0-9]*", text)
        if words and words[0] == "undefined":
            return BAD
        for word in words:
            if word in MNEMONICS:
                return word
    for back in range(index, max(index - 3, -1), -1):
        match = DEFINITION.search(lines[back])
        if match:
            name = match.group(1).upper()
            return next((m for m in MNEMONICS if m.upper() == name), None)
    return None


def lower_word(call, first, second):
    """The word an encoder call with literal numbers makes, with the slot table's fields."""
    if call == "Group":
        return FIELDS | (SPECIAL_OPCODE << 25) | (second << 6) | (0x3C + first)
    if call == "Special":
        return FIELDS | FD | (SPECIAL_OPCODE << 25) | first
    return FIELDS | (first << 25)


def encoder_uses(folder):
    """(place, upper, lower, half, meant mnemonic) for every encoder use a user names."""
    uses = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith((".cpp", ".h")):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            lines = f.read().split("\n")
        for index, line in enumerate(lines):
            place = "%s:%d" % (name, index + 1)
            for match in UPPER_CONSTANT.finditer(line):
                uses.append((place, int(match.group(1), 16), LOWER_IADD, "upper", assembler_name(match.group(2))))
            found = [(m.group(1), int(m.group(2), 0), m.group(3) and int(m.group(3), 0))
                     for m in LOWER_CALL.finditer(line) if m.group(1) != "Group" or m.group(3)]
            found += [("Primary", int(m.group(1), 0), None) for m in OPCODE_SHIFT.finditer(line)]
            for call, first, second in found:
                if call == "Special" and first in GROUP_FUNCTS or call in ("Primary", "Imm24", "Imm15") and \
                        first == SPECIAL_OPCODE:
                    continue
                meant = meaning(lines, index)
                if meant:
                    uses.append((place, UPPER_NOP, lower_word(call, first, second), "lower", meant))
            for match in NAMED_OPCODE.finditer(line):
                # A constant named after a primary lower instruction and holding a lower opcode.
                meant = next((m for m in LOWER if m and m.upper() == match.group(1).upper()), None)
                if meant and int(match.group(2), 0) < len(LOWER):
                    uses.append((place, UPPER_NOP, lower_word("Primary", int(match.group(2), 0), None), "lower",
                                 meant))
    return uses


def assembler_name(text):
    """The table's mnemonic for an assembler mnemonic without its "v" and dest suffix."""
    if text == "clipw":
        return "CLIP"
    return next((m for m in MNEMONICS if m.upper() == text.upper()), text)


def check_encoders(tool, folder):
    uses = encoder_uses(folder)
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(folder, "upper-words.s")
        obj, binary = os.path.join(work, "upper.o"), os.path.join(work, "upper.bin")
        subprocess.run(["mipsel-linux-gnu-as", "-march=r5900", "-o", obj, source], check=True)
        subprocess.run(["mipsel-linux-gnu-objcopy", "-O", "binary", "-j", ".text", obj, binary], check=True)
        with open(binary, "rb") as f:
            words = struct.unpack("<%dI" % (os.path.getsize(binary) // 4), f.read())
    with open(source, encoding="utf-8") as f:
        texts = [line.split()[0] for line in f if line.strip() and not line.startswith("#")]
    # The section is padded to its alignment with zero words.
    if len(texts) > len(words) or any(words[len(texts):]):
        sys.exit("upper-words.s: %d words for %d lines" % (len(words), len(texts)))
    for number, (text, word) in enumerate(zip(texts, words), 1):
        uses.append(("upper-words.s line %d" % number, word & 0x01FFFFFF, LOWER_IADD, "upper",
                     assembler_name(text[1:].split(".")[0])))
    failures = []
    for family in ("vu0", "vu1"):
        printed = print_pairs(tool, family, [(upper, lower) for _, upper, lower, _, _ in uses])
        for (place, upper, lower, half, meant), texts in zip(uses, printed):
            text = texts[0] if half == "upper" else texts[1]
            slot = slot_of(upper, lower, half) or BAD
            if printed_mnemonic(text) != meant or slot != meant:
                failures.append("%s %s: meant %s, slot %s, printed %r" % (family, place, meant, slot, text))
    for failure in failures:
        print(failure)
    print("%d encoder uses, %d differences" % (len(uses), len(failures)))
    return 1 if failures else 0


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--list":
        for path, upper, lower, _, mnemonic in slots():
            print("%s\t%08x\t%08x\t%s" % (path, upper, lower, mnemonic or "-"))
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        return check(sys.argv[2])
    if len(sys.argv) == 4 and sys.argv[1] == "--check-encoders":
        return check_encoders(sys.argv[2], sys.argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
