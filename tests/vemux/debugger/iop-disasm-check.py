#!/usr/bin/python3
"""Checks the IOP disassembler against GNU objdump's MIPS I decoding: every word of the IOP case
file (scripts/fixtures/debugger/disasm-oracle.py --iop) goes through `disasm_words --family iop`,
each printed line "pc code: MNEMONIC, operands," is taken apart into (mnemonic, registers,
immediates, branch target), with the register values read off and checked against the register
file the tool prints with (all zero), and the tuple must equal the case's. A word objdump does not
decode must print "*** Bad OP ***". Differences go through the rows of DIFFERENCES as in
ee-disasm-check.py, and a row no word uses is stale.

Usage: iop-disasm-check.py <disasm_words> <IOP case file>"""
import importlib.util
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing is written beside the scripts


def ee_check():
    """The module ee-disasm-check.py (its name has dashes): compare() and its helpers."""
    spec = importlib.util.spec_from_file_location(
        "ee_disasm_check", os.path.join(os.path.dirname(os.path.abspath(__file__)), "ee-disasm-check.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


EE = ee_check()

# The IOP's register names, written here from its register naming rules.
GPR = ["r0", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
       "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"]
COP0 = ["Index", "Random", "EntryLo0", "EntryLo1", "Context", "PageMask", "Wired", "*Check me*",
        "BadVAddr", "Count", "EntryHi", "Compare", "Status", "Cause", "ExceptPC", "PRevID", "Config",
        "LLAddr", "WatchLo", "WatchHi", "XContext", "*RES*", "*RES*", "*RES*", "*RES*", "*RES* ", "PErr",
        "CacheErr", "TagLo", "TagHi", "ErrorEPC", "*RES*"]
BAD = "*** bad op ***"

REGISTER = re.compile(r"([0-9a-f]{8}) \(([^()]*)\)")
NUMBER = re.compile(r"([0-9a-f]{2}|[0-9a-f]{4}) \((\d+)\)")
MEMORY = re.compile(r"([0-9a-f]{4}) \(([0-9a-f]{8}) \(([a-z0-9]{2})\)\)")
TARGET = re.compile(r"[0-9a-f]{8}")
LINE = re.compile(r"[0-9a-f]{8} [0-9a-f]{8}: (.{7,}?),((?: [^,]+,)*)$")


def register(name, mnemonic, position):
    """The case file's name of a printed register name."""
    if base_is_cop0(mnemonic) and name in COP0 and name not in GPR:
        return "cop0:" + name
    if name in ("hi", "lo"):
        return name
    return f"gpr{GPR.index(name)}" if name in GPR else None


def base_is_cop0(mnemonic):
    return mnemonic in ("mfc0", "cfc0", "mtc0", "ctc0")


def parse_ours(text):
    """(mnemonic, registers, immediates, target) of one printed line; None when it does not parse
    or a register value is not the zero the tool's register file holds."""
    match = LINE.match(text)
    if not match:
        return None
    mnemonic = match.group(1).rstrip(" ").lower()
    registers, numbers, target = [], [], None
    for position, piece in enumerate(p.strip() for p in match.group(2).split(",") if p.strip()):
        memory, value, number = MEMORY.fullmatch(piece), REGISTER.fullmatch(piece), NUMBER.fullmatch(piece)
        if memory:
            offset, base_value, name = memory.groups()
            numbers.append(int(offset, 16))
            registers.append(register(name, mnemonic, position))
            if int(base_value, 16):
                return None
        elif value:
            if int(value.group(1), 16):
                return None
            registers.append(register(value.group(2), mnemonic, position))
        elif number:
            if int(number.group(1), 16) != int(number.group(2)):
                return None
            numbers.append(int(number.group(2)))
        elif TARGET.fullmatch(piece):
            target = int(piece, 16)
        else:
            return None
    if None in registers:
        return None
    # hi and lo are implied by the mnemonic in objdump's text.
    return mnemonic, [r for r in registers if r not in ("hi", "lo")], numbers, target


def theirs(fields):
    mnemonic, registers, numbers, target = EE.theirs(fields)
    if EE.undecoded(mnemonic):
        return BAD, [], [], None
    return mnemonic, ["cop0:" + COP0[int(r[3:])] if r.startswith("cpr") else r for r in registers], numbers, target


def sixteen_bits(ours, objdump):
    return ours, (objdump[0], objdump[1], [n & 0xFFFF for n in objdump[2]], objdump[3])


def bad_op(ours, objdump):
    """A MIPS I instruction the IOP does not have: it must print as no instruction."""
    return ours, (BAD, [], [], None) if ours[0] == BAD else objdump


def without_cop2_register(ours, objdump):
    return ours, (objdump[0], [r for r in objdump[1] if not r.startswith("c2r")], objdump[2], objdump[3])


def jalr_operands(ours, objdump):
    """objdump writes rd before rs, and rs alone when rd is ra."""
    registers = objdump[1] + ["gpr31"] if len(objdump[1]) == 1 else [objdump[1][1], objdump[1][0]]
    return ours, (objdump[0], registers, objdump[2], objdump[3])


def swapped_first_two(ours, objdump):
    return ours, (objdump[0], objdump[1][1::-1] + objdump[1][2:], objdump[2], objdump[3])


# (objdump mnemonic pattern, bringing together, reason).
DIFFERENCES = [
    (r"addi|addiu|slti|sltiu|l[bhw]|l[bh]u|lw[lr]|s[bhw]|sw[lr]|lwc2|swc2", sixteen_bits,
     "immediates and offsets are shown as imm16 unsigned"),
    (r"syscall|break", EE.drop_numbers, "SYSCALL and BREAK print the mnemonic alone"),
    (r"jal", lambda o, t: (o, (t[0], ["gpr31"], t[2], t[3])), "JAL shows ra after the target"),
    (r"jalr", jalr_operands, "JALR shows rs before rd, and rd also when it is ra"),
    (r"mtc0|ctc0", swapped_first_two, "MTC0 and CTC0 show the COP0 register before rt"),
    (r"div|divu", EE.without_zero_first, "DIV and DIVU print rs and rt"),
    (r"neg|negu", lambda o, t: EE.alias_of({"neg": "sub", "negu": "subu"}[t[0]], 1)(o, t),
     "objdump writes a subtraction from zero as a negation"),
    (r"mfc2|cfc2", without_cop2_register, "MFC2 and CFC2 show rt only"),
    (r"mtc2|ctc2", lambda o, t: (o, (t[0], [], [], None)), "MTC2 and CTC2 print the mnemonic alone"),
    (r"jalx|lwc[013]|swc[013]|bc[02][ft]", bad_op,
     "the IOP has no MIPS16 jump, no COP0, COP1 or COP3 loads and stores and no COP0 or COP2 branches"),
]


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    return EE.check_case_file(sys.argv[1], sys.argv[2], family="iop", parse=parse_ours, convert=theirs,
                              differences=DIFFERENCES, skip=lambda mnemonic: False)

if __name__ == "__main__":
    sys.exit(main())
