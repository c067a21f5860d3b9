#!/usr/bin/python3
"""Checks the EE disassembler against GNU objdump's decoding: every word of the case file
(scripts/fixtures/debugger/disasm-oracle.py) goes through `disasm_words --family ee`, each printed
line is taken apart into (mnemonic, registers, immediates, branch target) through name tables
written here from the register naming rules, and the tuple must equal the case's. A word may
differ only through a row of DIFFERENCES, which names the objdump mnemonics it covers, how the two
sides are brought together, and why they differ; a row that no word uses any more is stale.

Usage: ee-disasm-check.py <disasm_words> <case file>
       ee-disasm-check.py --elf <RunEEProgram> <ELF file> [RunEEProgram's options...]
The second form checks real code: the program runs, and its .text, read back from guest memory by
`RunEEProgram --disassemble`, is compared word by word with objdump's decoding of the ELF file."""
import importlib.util
import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing is written beside the scripts
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts", "fixtures")
sys.path.insert(0, os.path.join(FIXTURES, "ee"))
import ee_objdump  # noqa: E402


def oracle():
    """The module disasm-oracle.py (its name has a dash): take_apart() of one objdump line."""
    spec = importlib.util.spec_from_file_location("disasm_oracle", os.path.join(FIXTURES, "debugger", "disasm-oracle.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module

GPR = ["zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
       "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"]
COP0 = ["Index", "Random", "EntryLo0", "EntryLo1", "Context", "PageMask", "Wired", "C0r7", "BadVaddr",
        "Count", "EntryHi", "Compare", "Status", "Cause", "EPC", "PRId", "Config", "C0r17", "C0r18",
        "C0r19", "C0r20", "C0r21", "C0r22", "C0r23", "Debug", "Perf", "C0r26", "C0r27", "TagLo",
        "TagHi", "ErrorPC", "C0r31"]
VI = [f"vi{i:02d}" for i in range(16)] + [
    "Status", "MACflag", "ClipFlag", "c2c19", "R", "I", "Q", "c2c23", "c2c24", "c2c25", "TPC",
    "CMSAR0", "FBRST", "VPU-STAT", "c2c30", "CMSAR1"]
NAMES = {}
NAMES.update({n: f"gpr{i}" for i, n in enumerate(GPR)})
NAMES.update({f"f{i:02d}": f"fpr{i}" for i in range(32)})
NAMES.update({f"fcr{i:02d}": f"fcr{i}" for i in range(32)})
NAMES.update({f"vf{i:02d}": f"vf{i}" for i in range(32)})
NAMES.update({"ACC": "acc", "Q": "q", "I": "i", "R": "r"})
COP0_NAMES = {n: f"cpr{i}" for i, n in enumerate(COP0)}
VI_NAMES = {n: f"vi{i}" for i, n in enumerate(VI)}

# Operands (by position) that name a VI or COP2 control register.
VI_OPERANDS = {"cfc2": {1}, "ctc2": {1}, "vrnext": {0}, "vrget": {0}, "vrinit": {1}, "vrxor": {1},
               "vlqi": {1}, "vlqd": {1}, "vsqi": {1}, "vsqd": {1}, "vmtir": {0}, "vmfir": {1},
               "vilwr": {0, 1}, "viswr": {0, 1}, "viadd": {0, 1, 2}, "visub": {0, 1, 2},
               "viand": {0, 1, 2}, "vior": {0, 1, 2}, "viaddi": {0, 1}}
# Instructions whose component letters after a register are fields of their own (fsf, ftf).
COMPONENTS = {"vdiv", "vsqrt", "vrsqrt", "vmtir"}
# Instructions whose dest letters stand after an operand instead of after the mnemonic.
DEST_AFTER_OPERAND = {"vlqi", "vlqd", "vsqi", "vsqd", "vmfir", "vilwr", "viswr"}

PIECE = re.compile(r"->\$0x([0-9A-F]{8})|(-?)0x *([0-9A-Fa-f]+)|([A-Za-z][A-Za-z0-9-]*)|\)([xyzw]+)$")


def base(mnemonic):
    return mnemonic.split(".")[0]


def parse_ours(text):
    """(mnemonic, registers, immediates, target) of one printed line."""
    mnemonic, _, operands = text.replace("\t", " ").partition(" ")
    mnemonic = mnemonic.rstrip(",")
    registers, numbers, target, dest = [], [], None, None
    pieces = [p.strip() for p in operands.split(",")] if operands.strip() and operands.strip() != "---" else []
    for position, piece in enumerate(pieces):
        for match in PIECE.finditer(piece):
            branch, sign, digits, name, trailing = match.groups()
            if branch:
                target = int(branch, 16)
            elif digits:
                numbers.append(-int(digits, 16) if sign else int(digits, 16))
            elif trailing:
                dest = trailing
            elif name:
                table = NAMES
                if position in VI_OPERANDS.get(base(mnemonic), ()) or name.startswith("vi"):
                    table = VI_NAMES
                elif mnemonic in ("mfc0", "mtc0") and position == 1:
                    table = COP0_NAMES
                letters = ""
                stem = name
                while stem not in table and stem and stem[-1] in "xyzw":
                    stem, letters = stem[:-1], stem[-1] + letters
                if stem not in table:
                    return None
                if base(mnemonic) in DEST_AFTER_OPERAND and dest is None and letters is not None \
                        and table[stem].startswith("vf"):
                    dest = letters
                registers.append(table[stem] + ("." + letters if letters and base(mnemonic) in COMPONENTS else ""))
    if base(mnemonic) in DEST_AFTER_OPERAND and "." not in mnemonic:
        mnemonic += "." + (dest or "")
    return mnemonic, registers, numbers, target


def theirs(fields):
    mnemonic, registers, numbers, target = fields
    registers = [] if registers == "-" else registers.split(" ")
    if base(mnemonic) not in COMPONENTS:
        registers = [r.split(".")[0] for r in registers]
    return (mnemonic, registers, [] if numbers == "-" else [int(n) for n in numbers.split(" ")],
            None if target == "-" else int(target, 16))


def drop_numbers(ours, objdump):
    return ours, (objdump[0], objdump[1], [], objdump[3])


def sixteen_bits(ours, objdump):
    return (ours[0], ours[1], [n & 0xFFFF for n in ours[2]], ours[3]), \
        (objdump[0], objdump[1], [n & 0xFFFF for n in objdump[2]], objdump[3])


def five_bits(ours, objdump):
    return (ours[0], ours[1], [n & 0x1F for n in ours[2]], ours[3]), \
        (objdump[0], objdump[1], [n & 0x1F for n in objdump[2]], objdump[3])


def mnemonic_of_ours(ours, objdump):
    return ours, (ours[0], objdump[1], objdump[2], objdump[3])


def whole_line(ours, objdump):
    return ours, ours


def alias_of(name, zero_at):
    """objdump's alias of `name` that leaves out the zero register at position `zero_at`."""
    def bring_together(ours, objdump):
        registers = list(objdump[1])
        registers.insert(zero_at, "gpr0")
        return ours, (name, registers, objdump[2], objdump[3])
    return bring_together


def without_zero_rd(ours, objdump):
    """objdump leaves out an rd of zero; we always print it."""
    if len(ours[1]) == len(objdump[1]) + 1 and ours[1][0] == "gpr0":
        return (ours[0], ours[1][1:], ours[2], ours[3]), objdump
    return ours, objdump


def swapped_sources(ours, objdump):
    return (ours[0], [ours[1][0], ours[1][2], ours[1][1]], ours[2], ours[3]), objdump


def without_zero_first(ours, objdump):
    """objdump writes a zero register first that we leave out."""
    if len(objdump[1]) == len(ours[1]) + 1 and objdump[1][0] == "gpr0":
        return ours, (objdump[0], objdump[1][1:], objdump[2], objdump[3])
    return ours, objdump


def swapped_last_two(ours, objdump):
    return (ours[0], ours[1][:-2] + [ours[1][-1], ours[1][-2]], ours[2], ours[3]), objdump


def first_register_only(ours, objdump):
    """Only the first register is the same field on both sides."""
    return (ours[0], ours[1][:1], [], ours[3]), (ours[0], objdump[1][:1], [], objdump[3])


def with_acc(ours, objdump):
    return (ours[0], ["acc"] + ours[1], ours[2], ours[3]), objdump


def vi_register(ours, objdump):
    return ours, (objdump[0], [r.replace("vf", "vi") for r in objdump[1]], objdump[2], objdump[3])


# (objdump mnemonic pattern, bringing together, reason).
DIFFERENCES = [
    # objdump's own aliases, which it prints even without them asked for.
    (r"dli", alias_of("ori", 1), "objdump writes ori from zero as dli"),
    (r"negu|neg|dneg|dnegu", lambda o, t: alias_of({"negu": "subu", "neg": "sub", "dneg": "dsub",
                                                   "dnegu": "dsubu"}[t[0]], 1)(o, t),
     "objdump writes a subtraction from zero as a negation"),
    # What the printers are asked to show.
    (r"addi|slti|sltiu|daddi|daddiu|tgei|tgeiu|tlti|tltiu|teqi|tnei|mtsab|mtsah", sixteen_bits,
     "the immediate is written as imm16 unsigned, 0x%04X"),
    (r"tge|tgeu|tlt|tltu|teq|tne", drop_numbers, "the traps print rs and rt only"),
    (r"syscall|break", drop_numbers, "SYSCALL prints \"syscall ---\" and BREAK \"break   ---\": no field is shown"),
    (r"cache|pref", lambda o, t: (o, (t[0], [], [], None)), "CACHE prints \"cache   ---\" and PREF \"pref ---\""),
    (r"sync(\.p|\.l)?", lambda o, t: (o, (o[0], [], [], None)), "SYNC prints \"SYNC\" (upper case)"),
    (r"mult|multu|madd|maddu|mult1|multu1|madd1|maddu1", without_zero_rd,
     "MULT, MULTU and the MMI multiply-adds print rd, rs and rt always"),
    (r"pmadduw", swapped_sources, "PMADDUW prints rt before rs"),
    (r"psllvw|psrlvw", swapped_last_two, "PSLLVW and PSRLVW print rs before rt"),
    (r"div|divu|div1|divu1", without_zero_first, "DIV, DIVU, DIV1 and DIVU1 print rs and rt"),
    (r"sll", lambda o, t: (o, (o[0], [], [], None)) if o[0] == "nop" else (o, t),
     "a word of all zeros prints \"nop\", whatever the simplification"),
    (r"sqrt\.s", first_register_only, "SQRT.S shows fd then ft; objdump reads the source from fs"),
    (r"vadda\..*|vmsuba\..*", swapped_last_two,
     "vadda and vmsuba print ACC, fs, ft, as the rest of their group; objdump writes ft before fs"),
    (r"vopmula\..*", with_acc, "vopmula prints fs and ft with xyz, without ACC"),
    (r"m[ft](bpc|pc|ps|dab|dabm|dvb|dvbm|iab|iabm)", first_register_only,
     "MFC0 and MTC0 print the rd entry of the COP0 names; objdump names the moves of the "
     "breakpoint and performance-counter registers"),
    (r"cvt\.w\.s|trunc\.w\.s", mnemonic_of_ours, "CVT_W prints cvt.w.s: the EE's conversion truncates"),
    (r"viaddi", five_bits, "viaddi writes imm5 through 0x%x"),
    (r"vcallms", drop_numbers, "vcallms is a fixed text"),
    (r"vcallmsr", lambda o, t: (o, (o[0], [], [], None)), "callmsr is a fixed text without a leading v"),
    (r"vclipw\..*", mnemonic_of_ours, "vclip prints fs with xyz and ft with w, not the dest"),
    (r"vrnext.*|vrget.*|vrinit.*|vrxor.*", lambda o, t: vi_register(*mnemonic_of_ours(o, t)),
     "vrnext, vrget, vrinit and vrxor name their register from the VI names, followed by all dest letters"),
    # Encodings the EE's tables leave unknown.
    (r"jalx", whole_line, "jalx belongs to the MIPS16 extension, which the EE lacks: \"?????\""),
    (r"(ceil|floor|round|trunc|cvt)\.[wlsd]\.[wlsd]", whole_line,
     "the rounding conversions and the long and double formats are not EE instructions: \"FPU ??\""),
    (r"cfc0|ctc0|wait", whole_line, "the EE has no COP0 control transfers and no WAIT: \"COP0 ??\""),
]


def undecoded(mnemonic):
    return mnemonic == ".word" or re.fullmatch(r"c[0-3]", mnemonic) is not None


def read_cases(case_file):
    """(word, address, [mnemonic, registers, immediates, target], text) of each case line."""
    cases = []
    with open(case_file) as f:
        for line in f:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            cases.append((int(fields[0], 16), int(fields[1], 16), fields[3:7], fields[7]))
    return cases


def print_words(tool, cases, family="ee"):
    with tempfile.TemporaryDirectory() as work:
        words = os.path.join(work, "words.bin")
        with open(words, "wb") as out:
            for word, *_ in cases:
                out.write(word.to_bytes(4, "little"))
        return subprocess.run([tool, "--family", family, "--address", f"0x{cases[0][1]:x}", words],
                              check=True, capture_output=True, text=True).stdout.splitlines()


def elf_cases(elf):
    """The cases of an ELF file's .text, from objdump's listing of it."""
    take_apart = oracle().take_apart
    listing = subprocess.run(["mipsel-linux-gnu-objdump", "-d", "-z", "-m", "mips:5900", *ee_objdump.OPTIONS,
                              "-j", ".text", elf], check=True, capture_output=True, text=True).stdout
    cases = []
    for line in listing.splitlines():
        match = ee_objdump.LINE.match(line)
        if match:
            mnemonic, text = match.group(3), match.group(4) or ""
            # A listing of an ELF file writes a target as bare hexadecimal and the symbol.
            text = re.sub(r"(^|,)([0-9a-f]+) <[^>]*>$", r"\g<1>0x\2", text)
            registers, numbers, target = take_apart(mnemonic, text)
            cases.append((int(match.group(2), 16), int(match.group(1), 16),
                          [mnemonic, " ".join(registers) or "-", " ".join(map(str, numbers)) or "-",
                           "-" if target is None else f"{target:08x}"], text))
    return cases


def print_elf(tool, elf, options, cases):
    output = subprocess.run([tool, "--elf", elf, *options, "--console-only", "--disassemble",
                             f"0x{cases[0][1]:x}:{len(cases)}"], check=True, capture_output=True, text=True).stdout
    return [line for line in output.splitlines() if re.match(r"[0-9a-f]{8}\t[0-9a-f]{8}\t", line)]


def compare(cases, printed, parse=parse_ours, convert=theirs, differences=DIFFERENCES, skip=undecoded):
    """Prints every difference that no row explains; (the rows used, the exit code), or the exit
    code alone when the lines are out of step. `parse` takes a printed text apart, `convert`
    makes the tuple of a case's fields, `skip` names the objdump mnemonics not compared."""
    patterns = [re.compile(p) for p, _, _ in differences]
    if len(printed) != len(cases):
        print(f"{len(printed)} lines for {len(cases)} words")
        return 1
    used = set()
    failures = {}
    compared = 0
    for (word, address, fields, text), line in zip(cases, printed):
        at, shown, ours_text = line.split("\t", 2)
        if int(at, 16) != address or int(shown, 16) != word:
            print(f"line out of step: {line!r} for {word:08x} at {address:08x}")
            return 1
        if not ours_text:
            failures.setdefault(("(empty)", fields[0]), []).append(f"{word:08x}")
            continue
        if skip(fields[0]):
            continue
        ours = parse(ours_text)
        objdump = convert(fields)
        for d, pattern in enumerate(patterns):
            if ours is not None and ours != objdump and pattern.fullmatch(objdump[0]):
                ours, objdump = differences[d][1](ours, objdump)
                used.add(d)
        compared += 1
        if ours != objdump:
            key = (ours[0] if ours else "(unparsed)", fields[0])
            failures.setdefault(key, []).append(f"{word:08x}: ours {ours_text!r} {ours}, objdump {text!r} {objdump}")
    for (ours_name, objdump_name), examples in sorted(failures.items()):
        print(f"{ours_name} / objdump {objdump_name}: {len(examples)} words, e.g.")
        for example in examples[:3]:
            print("   ", example)
    print(f"{compared} words compared, {len(failures)} kinds of difference")
    return used, (1 if failures else 0)


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "--elf":
        cases = elf_cases(sys.argv[3])
        if len(cases) < 16:
            print(f"only {len(cases)} words of .text in {sys.argv[3]}")
            return 1
        result = compare(cases, print_elf(sys.argv[2], sys.argv[3], sys.argv[4:], cases))
        return result if isinstance(result, int) else result[1]
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    return check_case_file(sys.argv[1], sys.argv[2])


def check_case_file(tool, case_file, family="ee", **rules):
    """Compares every word of a case file; every row must still be needed by some seeded word.
    `rules` are compare()'s parse, convert, differences and skip."""
    cases = read_cases(case_file)
    if len(cases) < 1000:
        print(f"only {len(cases)} cases in {case_file}")
        return 1
    result = compare(cases, print_words(tool, cases, family), **rules)
    if isinstance(result, int):
        return result
    used, code = result
    differences = rules.get("differences", DIFFERENCES)
    stale = [differences[d][0] for d in range(len(differences)) if d not in used]
    for pattern in stale:
        print(f"stale difference: {pattern}")
    return 1 if code or stale else 0


if __name__ == "__main__":
    sys.exit(main())
