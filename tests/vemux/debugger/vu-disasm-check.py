#!/usr/bin/python3
"""Checks the VU1 family's upper words and lower special and group words against GNU objdump,
which decodes them through the COP2 macro encoding 0x4A000000 | (word & 0x01FFFFFF) with
`-m mips:5900`. For every upper slot (64 primary, 4 x 32 group) and every lower special and group
slot (64, 4 x 32), seeded words with the fields an instruction may use drawn at random (register
numbers 0-15, so that a VI field and a VF field name the same register) and the rest zero go
through `disasm_words --family vu1`; mnemonic with dest and the register names of each line must
equal objdump's, but for the rows of DIFFERENCES. Words objdump does not decode ("c2") are not
compared. The macro encoding shares one space between the two halves: a word our half prints as
"*** Bad OP ***" may decode as an instruction of the other half, and only then. A row no word
uses is stale.

Usage: vu-disasm-check.py <disasm_words>"""
import importlib.util
import os
import random
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing is written beside the scripts
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts", "fixtures")
sys.path.insert(0, os.path.join(FIXTURES, "ee"))
import ee_objdump  # noqa: E402

LOWER_NOP = 0x8000033C  # MOVE of vf00 to vf00
UPPER_NOP = 0x000002FF
WORDS_PER_SLOT = 16
NAMES = re.compile(r"\((vf\d\d|vi\d\d|ACC|I|Q|R|Status|MACflag|ClipFlag|c2c23)\),")


def oracle():
    spec = importlib.util.spec_from_file_location("disasm_oracle", os.path.join(FIXTURES, "debugger", "disasm-oracle.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def words():
    """[(upper?, slot name, word)] of every slot, seeded."""
    rng = random.Random(0x140)
    out = []

    def fields(fd=True):
        return (rng.getrandbits(4) << 21 | rng.getrandbits(4) << 16 | rng.getrandbits(4) << 11
                | (rng.getrandbits(4) << 6 if fd else 0))

    for _ in range(WORDS_PER_SLOT):
        out += [(True, f"upper {op}", fields() | op) for op in range(0x3C)]
        out += [(True, f"upper group {g} {i}", fields(False) | i << 6 | 0x3C + g) for g in range(4) for i in range(32)]
        out += [(False, f"special {f}", 0x80000000 | fields() | f) for f in range(0x3C)]
        out += [(False, f"lower group {g} {i}", 0x80000000 | fields(False) | i << 6 | 0x3C + g)
                for g in range(4) for i in range(32)]
    return out


def ours(tool, cases):
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "pairs.bin")
        with open(path, "wb") as out:
            for upper, _, word in cases:
                pair = (LOWER_NOP, word) if upper else (word, UPPER_NOP)
                out.write(pair[0].to_bytes(4, "little") + pair[1].to_bytes(4, "little"))
        lines = subprocess.run([tool, "--family", "vu1", path], check=True, capture_output=True,
                               text=True).stdout.splitlines()
    out = []
    for (upper, _, _), line in zip(cases, lines):
        text = line.split("\t")[3 if upper else 4]
        body = text.split(": ", 1)[1]
        mnemonic = body.split()[0]
        registers = []
        for name in NAMES.findall(body):
            registers.append({"ACC": "acc", "I": "i", "Q": "q", "R": "r"}.get(name, None)
                             or (name[:2] + str(int(name[2:])) if name[:2] in ("vf", "vi") else name))
        out.append(("v" + mnemonic.lower(), registers))
    return out


def theirs(cases):
    take_apart = oracle().take_apart
    macro = [0x4A000000 | (word & 0x01FFFFFF) for _, _, word in cases]
    with tempfile.TemporaryDirectory() as work:
        decoded = ee_objdump.decode(macro, 0, work)
    out = []
    for _, _, mnemonic, text in decoded:
        registers, _, _ = take_apart(mnemonic, text)
        out.append((mnemonic, [r.split(".")[0] for r in registers]))
    return out


def with_acc(o, t, word):
    return o, (t[0], [t[1][0], "acc"] + t[1][1:])


def swapped_sources(o, t, word):
    return o, (t[0], [t[1][0], t[1][2], t[1][1]])


# (objdump mnemonic pattern, bringing together (ours, theirs, word), reason).
DIFFERENCES = [
    (r"vmadd[xyzwiq]?\..*|vmsub[xyzwiq]?\..*", with_acc, "the multiply-adds show ACC as their second operand"),
    (r"vadda\..*|vmsuba\..*", swapped_sources, "objdump writes ft before fs for vadda and vmsuba"),
    (r"vdiv|vsqrt|vrsqrt", lambda o, t, w: (o, (t[0], [r for r in t[1] if r != "q"])),
     "the divider's Q is the destination the mnemonic implies"),
    (r"vrnext\..*|vrget\..*", lambda o, t, w: (o, (t[0], t[1][::-1])), "RNEXT and RGET print R before ft"),
    (r"vmtir", lambda o, t, w: ((o[0].split(".")[0], o[1]), t), "MTIR shows the dest suffix"),
]
PATTERNS = [re.compile(p) for p, _, _ in DIFFERENCES]
# objdump's names of the other half's operations where ours differ, and the macro instructions no
# micro word has.
OTHER_HALF = {"vclipw": "vclip"}
MACRO_ONLY = {"vcallms", "vcallmsr"}


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    cases = words()
    mine, objdump = ours(sys.argv[1], cases), theirs(cases)
    if len(mine) != len(cases) or len(objdump) != len(cases):
        print(f"{len(mine)} and {len(objdump)} lines for {len(cases)} words")
        return 1
    used, failures, compared = set(), {}, 0
    # The operations each half names, without dest.
    named = {half: {o[0].split(".")[0] for (upper, _, _), o in zip(cases, mine) if upper == half} for half in (True, False)}
    for (upper, slot, word), o, t in zip(cases, mine, objdump):
        if t[0] == "c2":
            continue
        if o[0] == "v***":
            base = t[0].split(".")[0]
            if OTHER_HALF.get(base, base) not in named[not upper] and base not in MACRO_ONLY:
                failures.setdefault((slot, t[0]), f"{word:08x}: ours *** Bad OP ***, objdump {t}")
            continue
        for d, pattern in enumerate(PATTERNS):
            if o != t and pattern.fullmatch(t[0]):
                o, t = DIFFERENCES[d][1](o, t, word)
                used.add(d)
        compared += 1
        if o != t:
            failures.setdefault((o[0].split(".")[0], t[0].split(".")[0]), f"{slot} {word:08x}: ours {o}, objdump {t}")
    for key, example in sorted(failures.items()):
        print(f"{key}: e.g. {example}")
    stale = [DIFFERENCES[d][0] for d in range(len(DIFFERENCES)) if d not in used]
    for pattern in stale:
        print(f"stale difference: {pattern}")
    print(f"{compared} words compared, {len(failures)} kinds of difference")
    return 1 if failures or stale or compared < 1000 else 0


if __name__ == "__main__":
    sys.exit(main())
