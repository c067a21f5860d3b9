#!/usr/bin/python3
"""The debugger's expressions, evaluated independently of the C++ evaluator.

Two evaluators live here. `evaluate` follows the evaluator's rules step by step: the tokenizer,
the operator-stack compiler into a postfix list and the postfix runner, over the fixture machine
below. `Tree` is a random expression tree with a value of its own, computed from the tree; it
prints itself with the fewest brackets the priorities need and random spacing. Every generated
tree must print to a text whose `evaluate` equals the tree's value, so the two check each other.

  expression_oracle.py --generate CASES      writes the case file: the hand-written edge cases and
                                             seeded random trees, "text<TAB>0x%016x" or
                                             "text<TAB>error<TAB>message" a line
  expression_oracle.py --check RUNEEPROGRAM CASES
                                             builds the fixture program, runs RunEEProgram over it
                                             with --eval-file and compares every line with CASES;
                                             it also checks that CASES is what this script computes
"""
import ctypes
import os
import random
import re
import struct
import subprocess
import sys
import tempfile

MASK = (1 << 64) - 1

# ---------------------------------------------------------------------------------------------
# The fixture machine: registers set on RunEEProgram's command line, a few instructions that move
# values into HI, LO and two FPU registers, then the instruction the run stops at (by its
# instruction limit), and a data segment with symbols.

TEXT = 0x00100000
DATA = 0x00101000
GPR_NAMES = ["zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
             "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"]
GPR = {n: (0x0101010101010101 * n) ^ 0x00000000A5A5A5A5 for n in range(32)}
GPR.update({
    0: 0,
    2: 0x3FC00000,            # v0 -> f1 (1.5)
    3: 0xC0000000,            # v1 -> f2 (-2.0)
    4: 0x10,                  # a0
    5: MASK,                  # a1
    6: 0x8000000000000000,    # a2
    7: 0x123456789ABCDEF0,    # a3
    8: 7,                     # t0
    9: 0x55,                  # t1
    16: DATA,                 # s0: the table
    24: 0xFEDCBA9876543210,   # t8 -> HI
    25: 0x0000000100000002,   # t9 -> LO
    28: DATA + 0x20,          # gp
    29: DATA + 0x10,          # sp
    30: 0x1F,                 # fp
    31: TEXT + 8,             # ra
})
HI = GPR[24]
LO = GPR[25]
FPR = {n: 0 for n in range(32)}
FPR[1] = GPR[2]
FPR[2] = GPR[3]
# The program: four moves, then the load the run stops before.
PROGRAM = [
    "mthi $24",
    "mtlo $25",
    "mtc1 $2, $f1",
    "mtc1 $3, $f2",
]
STOP_INSTRUCTION = "lw $9, 8($16)"
# The words the assembler makes of them, then of the stop instruction and the BREAK after it.
TEXT_WORDS = [0x03000011, 0x03200013, 0x44820800, 0x44831000, 0x8E090008, 0x0000000D]
PC = TEXT + 4 * len(PROGRAM)
LOAD_TARGET = DATA + 8
TABLE = bytes((i * 0x1D + 0x07) & 0xFF for i in range(32))
DEAD = 0x0123456789ABCDEF
VEC_B = 0xCAFEF00D
SYMBOLS = {"_start": TEXT, "main": PC, "table": DATA, "dead": DATA + 0x20, "vec.b": DATA + 0x28, "a0": DATA + 0x2C}


def fixture_source():
    lines = ["  .set noreorder", "  .set noat", "  .text", "  .globl _start", "  .type _start, @function", "_start:"]
    lines += ["  " + line for line in PROGRAM]
    lines += ["  .globl main", "  .type main, @function", "main:", "  " + STOP_INSTRUCTION, "  break",
              "  .size main, 8", "  .size _start, main - _start", "  .data"]
    lines += ["  .globl table", "  .type table, @object", "  .size table, 32", "table:"]
    lines += ["  .byte " + ", ".join("0x%02x" % b for b in TABLE[i:i + 8]) for i in range(0, 32, 8)]
    lines += ["  .globl dead", "  .type dead, @object", "  .size dead, 8", "dead:", "  .dword 0x%016x" % DEAD]
    lines += ["  .globl vec.b", "  .type vec.b, @object", "  .size vec.b, 4", "vec.b:", "  .word 0x%08x" % VEC_B]
    lines += ["  .globl a0", "  .type a0, @object", "  .size a0, 4", "a0:", "  .word 0"]
    return "\n".join(lines) + "\n"


def memory_bytes():
    """The program's and the data segment's bytes by address."""
    data = TABLE + struct.pack("<Q", DEAD) + struct.pack("<I", VEC_B) + bytes(4)
    text = b"".join(struct.pack("<I", word) for word in TEXT_WORDS)
    memory = {DATA + i: b for i, b in enumerate(data)}
    memory.update({TEXT + i: b for i, b in enumerate(text)})
    return memory


MEMORY = memory_bytes()


def address_valid(address):
    # Only the program and its data are readable in the fixture; everything this oracle reads
    # outside them is an address the debug interface refuses (the kernel area below 0x80000, or
    # segment 3).
    return address in MEMORY


def read_memory(address, size):
    if not all(address_valid(address + i) for i in range(size)):
        return (1 << (8 * size)) - 1
    return sum(MEMORY[address + i] << (8 * i) for i in range(size))


# ---------------------------------------------------------------------------------------------
# Numbers.

class Fail(Exception):
    def __init__(self, message):
        super().__init__(message)
        self.message = message


def to_f32(value):
    """A double rounded to single precision (as the C++ conversion rounds), as a Python float."""
    return ctypes.c_float(value).value


def f32_bits(value):
    return struct.unpack("<I", struct.pack("<f", to_f32(value)))[0]


def u64_to_f32(value):
    """An unsigned 64-bit integer converted numerically to single precision, rounded once."""
    if value < (1 << 24):
        return float(value)
    shift = value.bit_length() - 24
    mantissa, rest = value >> shift, value & ((1 << shift) - 1)
    half = 1 << (shift - 1)
    if rest > half or (rest == half and mantissa & 1):
        mantissa += 1
    return float(mantissa << shift)


def truncate(value):
    """A float result as the evaluator's 64-bit integer: truncated toward zero; negative values
    through signed 64 bits; NaN and what neither 64-bit form holds give 0x8000000000000000."""
    if value != value or value >= 2.0 ** 64 or value < -(2.0 ** 63):
        return 0x8000000000000000
    return int(value) & MASK


def parse_integer(text, base=16):
    """The tokenizer's number reader; None when the text is no number."""
    if text.startswith("$"):
        return digits(text[1:], 16)
    if len(text) >= 2 and text[0] == "0" and text[1] in "xX":
        return digits(text[2:], 16)
    if len(text) >= 2 and text[0] == "0" and text[1] in "oO":
        return digits(text[2:], 8)
    last = text[-1:].lower()
    if last == "b" and base != 16:
        return digits(text[:-1], 2)
    if last == "h":
        return digits(text[:-1], 16)
    if last == "o":
        return digits(text[:-1], 8)
    if base not in (2, 8, 10, 16):
        return None
    return digits(text, base)


def digits(text, base):
    allowed = "0123456789abcdef"[:base]
    value = 0
    for c in text.lower():
        if c not in allowed:
            return None
        value = (value * base + allowed.index(c)) & MASK
    return value


# ---------------------------------------------------------------------------------------------
# The evaluator's rules: tokens, the compiler and the runner.

# (text, priority, arguments, unary sign)
OPERATORS = [
    ("(", 25, 0, False), (")", 25, 0, False), ("[", 4, 0, False), ("]", 4, 0, False), (",", 5, 2, False),
    ("+", 22, 1, True), ("-", 22, 1, True), ("~", 22, 1, False), ("!", 22, 1, False),
    ("*", 21, 2, False), ("/", 21, 2, False), ("%", 21, 2, False), ("+", 20, 2, False), ("-", 20, 2, False),
    ("<<", 19, 2, False), (">>", 19, 2, False), (">=", 18, 2, False), (">", 18, 2, False),
    ("<=", 18, 2, False), ("<", 18, 2, False), ("==", 17, 2, False), ("!=", 17, 2, False),
    ("&", 16, 2, False), ("^", 15, 2, False), ("|", 14, 2, False), ("&&", 13, 2, False), ("||", 12, 2, False),
    ("?", 10, 0, False), (":", 11, 3, False),
]
MEMORY_READ = 30
PRIORITY = {row: op[1] for row, op in enumerate(OPERATORS)}
PRIORITY[29] = 0
PRIORITY[MEMORY_READ] = 0
ARGUMENTS = {row: op[2] for row, op in enumerate(OPERATORS)}
ARGUMENTS[29] = 0
ARGUMENTS[MEMORY_READ] = 1
TOKEN_CHARS = set("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz$.@_")
VALUE = "value"
FLOAT_REFERENCE = 0x4000


def reference(name):
    lower = name.lower()
    for n in range(32):
        if lower == "r%d" % n or lower == GPR_NAMES[n]:
            return n
        if lower == "f%d" % n:
            return FLOAT_REFERENCE + n
    return {"pc": 32, "hi": 33, "lo": 34, "target": 0x800, "store": 0x1000, "load": 0x2000}.get(lower)


def reference_value(code):
    if code < 32:
        return GPR[code]
    if code >= FLOAT_REFERENCE:
        return FPR[code - FLOAT_REFERENCE]
    # The stop instruction is a load from s0 + 8.
    return {32: PC, 33: HI, 34: LO, 0x800: LOAD_TARGET, 0x1000: 0, 0x2000: LOAD_TARGET}[code]


def compile_expression(text):
    out = []
    stack = []
    last = None
    i = 0
    while i < len(text):
        c = text[i]
        if c in " \t":
            i += 1
            continue
        if c.isascii() and (c.isalnum() or c in "_@"):
            start = i
            while i < len(text) and text[i] in TOKEN_CHARS:
                i += 1
                if i - start > 255:
                    raise Fail("Token too long.")
            token = text[start:i]
            if c.isdigit():
                if token.count(".") == 1 and all(ch.isdigit() or ch == "." for ch in token):
                    out.append(("float", f32_bits(float(token))))
                else:
                    value = parse_integer(token)
                    if value is None:
                        raise Fail('Invalid number "%s".' % token)
                    out.append(("int", value))
            else:
                code = reference(token)
                if code is not None:
                    out.append(("ref", code))
                elif token in SYMBOLS:
                    out.append(("int", SYMBOLS[token]))
                elif parse_integer(token) is not None:
                    out.append(("int", parse_integer(token)))
                else:
                    raise Fail('Invalid symbol "%s".' % token)
            last = VALUE
            continue
        best = None
        for row, op in enumerate(OPERATORS):
            if op[3] and (last == VALUE or last == 1):
                continue
            if text.startswith(op[0], i) and (best is None or len(op[0]) > len(OPERATORS[best][0])):
                best = row
        if best is None:
            raise Fail('Invalid operator at "%s".' % text[i:])
        i += len(OPERATORS[best][0])
        if best in (0, 2):
            # An opening bracket counts as an operator for the sign after it, also where it
            # follows a value: "5(-3)" is two numbers, not 5 - 3.
            stack.append(best)
            last = best
        elif best == 1:
            while True:
                if not stack:
                    raise Fail("Closing parenthesis without opening one.")
                top = stack.pop()
                if top == 0:
                    break
                out.append(("op", top))
            last = 1
        elif best == 3:
            while True:
                if not stack:
                    raise Fail("Closing bracket without opening one.")
                top = stack.pop()
                if top == 2:
                    break
                out.append(("op", top))
            out.append(("op", MEMORY_READ))
            last = VALUE
        else:
            while stack and stack[-1] not in (0, 2) and PRIORITY[stack[-1]] >= PRIORITY[best]:
                out.append(("op", stack.pop()))
            stack.append(best)
            last = best
    while stack:
        top = stack.pop()
        if top == 0:
            raise Fail("Parenthesis not closed.")
        out.append(("op", top))
    return out


def memory_value(address, size):
    size = ctypes.c_int32(size & 0xFFFFFFFF).value
    address &= 0xFFFFFFFF
    if size not in (1, 2, 4, 8):
        raise Fail("Invalid memory access size %d." % size)
    if address % size:
        raise Fail("Invalid memory access (unaligned).")
    return read_memory(address, size)


def run_postfix(tokens):
    stack = []
    is_float = False
    i = 0
    while i < len(tokens):
        kind, value = tokens[i]
        i += 1
        if kind == "int":
            stack.append(value)
            continue
        if kind == "float":
            stack.append(value)
            is_float = True
            continue
        if kind == "ref":
            if value & 0x14000:
                is_float = True
            stack.append(reference_value(value))
            continue
        row = value
        if len(stack) < ARGUMENTS[row]:
            raise Fail("Not enough arguments.")
        a0 = a1 = a2 = 0
        if row in (5, 6, 7, 8, MEMORY_READ):
            a0 = stack.pop()
        elif ARGUMENTS[row] == 2:
            a0, a1 = stack.pop(), stack.pop()
        elif row == 28:
            a0, a1, a2 = stack.pop(), stack.pop(), stack.pop()
        f0, f1 = u64_to_f32(a0), u64_to_f32(a1)
        next_row = tokens[i][1] if i < len(tokens) and tokens[i][0] == "op" else None
        if row == 4:
            if next_row != MEMORY_READ:
                raise Fail("Invalid memsize operator.")
            stack.append(memory_value(a1, a0))
            i += 1
        elif row == MEMORY_READ:
            stack.append(memory_value(a0, 4))
        elif row == 5:
            stack.append(a0)
        elif row == 6:
            stack.append(truncate(-f0) if is_float else (-a0) & MASK)
        elif row == 7:
            stack.append(~a0 & MASK)
        elif row == 8:
            stack.append(1 if a0 == 0 else 0)
        elif row in (9, 12, 13):
            if is_float:
                exact = {9: f1 * f0, 12: f1 + f0, 13: f1 - f0}[row]
                stack.append(truncate(to_f32(exact)))
            else:
                stack.append({9: a1 * a0, 12: a1 + a0, 13: a1 - a0}[row] & MASK)
        elif row == 10:
            if a0 == 0:
                raise Fail("Division by zero.")
            stack.append(truncate(to_f32(f1 / f0)) if is_float else a1 // a0)
        elif row == 11:
            if a0 == 0:
                raise Fail("Modulo by zero.")
            stack.append(a1 % a0)
        elif row == 14:
            stack.append((a1 << (a0 & 63)) & MASK)
        elif row == 15:
            stack.append(a1 >> (a0 & 63))
        elif 16 <= row <= 21:
            x, y = (f1, f0) if is_float else (a1, a0)
            result = {16: x >= y, 17: x > y, 18: x <= y, 19: x < y, 20: x == y, 21: x != y}[row]
            stack.append(1 if result else 0)
        elif row in (22, 23, 24, 25, 26):
            stack.append({22: a1 & a0, 23: a1 ^ a0, 24: a1 | a0, 25: int(a1 != 0 and a0 != 0),
                          26: int(a1 != 0 or a0 != 0)}[row])
        elif row == 28:
            if next_row != 27:
                raise Fail("Invalid tertiary operator.")
            stack.append(a1 if a2 != 0 else a0)
            i += 1
        elif row == 27:
            raise Fail("")
        # Rows 0-3 and 29 do nothing. The float flag, once set, stays: the rows that clear it do
        # so only when it is clear.
    if len(stack) != 1:
        raise Fail("Invalid expression (Too many constants?)")
    return stack[0]


def evaluate(text):
    """ "0x%016x" of the value, or "error<TAB>message"."""
    try:
        return "0x%016x" % run_postfix(compile_expression(text))
    except Fail as failure:
        return "error\t" + failure.message


# ---------------------------------------------------------------------------------------------
# Random trees with values of their own.

BINARY = {"*": 21, "/": 21, "%": 21, "+": 20, "-": 20, "<<": 19, ">>": 19, ">=": 18, ">": 18, "<=": 18,
          "<": 18, "==": 17, "!=": 17, "&": 16, "^": 15, "|": 14, "&&": 13, "||": 12}
TERNARY_PRIORITY = 10
ATOM_PRIORITY = 30


class TreeError(Exception):
    pass


class Tree:
    """A node: ("num", value, text) | ("unary", op, child) | ("bin", op, left, right) |
    ("cond", test, yes, no) | ("mem", address, size or None)."""

    def __init__(self, *node):
        self.node = node

    def value(self):
        n = self.node
        if n[0] == "num":
            return n[1]
        if n[0] == "unary":
            v = n[2].value()
            return {"-": (-v) & MASK, "+": v, "~": ~v & MASK, "!": int(v == 0)}[n[1]]
        if n[0] == "cond":
            test, yes, no = n[1].value(), n[2].value(), n[3].value()
            return yes if test else no
        if n[0] == "mem":
            address = n[1].value()
            size = n[2].value() if n[2] is not None else 4
            if ctypes.c_int32(size & 0xFFFFFFFF).value not in (1, 2, 4, 8):
                raise TreeError("Invalid memory access size %d." % ctypes.c_int32(size & 0xFFFFFFFF).value)
            if (address & 0xFFFFFFFF) % size:
                raise TreeError("Invalid memory access (unaligned).")
            return read_memory(address & 0xFFFFFFFF, size)
        op, a, b = n[1], n[2].value(), n[3].value()
        if op in ("/", "%") and b == 0:
            raise TreeError("Division by zero." if op == "/" else "Modulo by zero.")
        return {"*": lambda: a * b, "/": lambda: a // b, "%": lambda: a % b, "+": lambda: a + b,
                "-": lambda: a - b, "<<": lambda: a << (b & 63), ">>": lambda: a >> (b & 63),
                ">=": lambda: a >= b, ">": lambda: a > b, "<=": lambda: a <= b, "<": lambda: a < b,
                "==": lambda: a == b, "!=": lambda: a != b, "&": lambda: a & b, "^": lambda: a ^ b,
                "|": lambda: a | b, "&&": lambda: a != 0 and b != 0, "||": lambda: a != 0 or b != 0}[op]() & MASK

    def priority(self):
        kind = self.node[0]
        if kind == "bin":
            return BINARY[self.node[1]]
        if kind == "unary":
            return 22
        if kind == "cond":
            return TERNARY_PRIORITY
        return ATOM_PRIORITY

    def text(self, rng):
        """The fewest brackets: a left operand needs them below the operator's priority, a right
        one at or below it (all operators group to the left), a unary operand unless it is an
        atom (a unary sign after another pops it first), the branches of ?: when they are ?:."""
        n = self.node
        space = lambda: rng.choice(["", "", " ", "  "])
        wrap = lambda tree, need: ("(" + space() + tree.text(rng) + space() + ")") if need else tree.text(rng)
        if n[0] == "num":
            return n[2]
        if n[0] == "unary":
            return n[1] + space() + wrap(n[2], n[2].priority() != ATOM_PRIORITY)
        if n[0] == "mem":
            inner = n[1].text(rng)
            if n[2] is not None:
                inner += space() + "," + space() + n[2].text(rng)
            return "[" + space() + inner + space() + "]"
        if n[0] == "cond":
            test = wrap(n[1], n[1].priority() < TERNARY_PRIORITY)
            yes = wrap(n[2], n[2].priority() == TERNARY_PRIORITY)
            no = wrap(n[3], n[3].priority() == TERNARY_PRIORITY)
            return test + space() + "?" + space() + yes + space() + ":" + space() + no
        p = BINARY[n[1]]
        left = wrap(n[2], n[2].priority() < p)
        right = wrap(n[3], n[3].priority() <= p)
        return left + space() + n[1] + space() + right


def random_number(rng):
    """An integer atom in one of the number forms, a register or a symbol."""
    value = rng.choice([rng.randrange(16), rng.randrange(1 << 16), rng.randrange(1 << 32), rng.randrange(1 << 64),
                        MASK, 0x8000000000000000])
    form = rng.randrange(12)
    if form == 0:
        return Tree("num", value, "0x%x" % value)
    if form == 1:
        return Tree("num", value, "0X%X" % value)
    if form == 2:
        return Tree("num", value, ("%x" % value) if value < 10 or not ("%x" % value)[0].isalpha() else "0%x" % value)
    if form == 3:
        return Tree("num", value, "0%xh" % value)
    if form == 4:
        return Tree("num", value, "0o%o" % value)
    if form == 5:
        return Tree("num", value, "%oo" % value)
    if form == 6:
        name = rng.choice(GPR_NAMES)
        n = GPR_NAMES.index(name)
        return Tree("num", GPR[n], rng.choice([name, name.upper(), "r%d" % n, "R%d" % n]))
    if form == 7:
        name = rng.choice(["hi", "lo", "pc"])
        return Tree("num", {"hi": HI, "lo": LO, "pc": PC}[name], rng.choice([name, name.upper()]))
    if form == 8:
        name = rng.choice(["_start", "main", "table", "dead", "vec.b"])
        return Tree("num", SYMBOLS[name], name)
    if form == 9:
        word = rng.choice(["abc", "beef", "fade", "cab", "ffh", "ach", "Ee", "bAd"])
        return Tree("num", parse_integer(word), word)
    if form == 10:
        digit = rng.randrange(8)
        return Tree("num", digit, "%d" % digit)
    return Tree("num", value, "%x" % value if ("%x" % value)[0].isdigit() else "0%x" % value)


def random_tree(rng, depth):
    if depth == 0 or rng.random() < 0.2:
        return random_number(rng)
    kind = rng.random()
    if kind < 0.55:
        op = rng.choice(list(BINARY))
        right = random_tree(rng, depth - 1)
        if op in ("/", "%") and rng.random() < 0.9:
            right = Tree("bin", "|", right, Tree("num", 1, "1"))
        return Tree("bin", op, random_tree(rng, depth - 1), right)
    if kind < 0.7:
        return Tree("unary", rng.choice("-+~!"), random_tree(rng, depth - 1))
    if kind < 0.82:
        return Tree("cond", random_tree(rng, depth - 1), random_tree(rng, depth - 1), random_tree(rng, depth - 1))
    # A memory read inside the table, aligned, or a read the address or the size makes fail.
    size = rng.choice([None, 1, 2, 4, 8])
    width = size or 4
    offset = rng.randrange(0, 32 // width) * width
    base = rng.choice(["s0", "table", "0x%x" % DATA])
    address = Tree("bin", "+", Tree("num", DATA, base), Tree("num", offset, "0x%x" % offset))
    if rng.random() < 0.1:
        address = Tree("bin", "+", address, Tree("num", 1, "1"))
    size_tree = None
    if size is not None:
        size_tree = Tree("num", size, "%d" % size) if rng.random() < 0.9 else Tree("num", 3, "3")
    return Tree("mem", address, size_tree)


def tree_case(rng, depth):
    tree = random_tree(rng, depth)
    text = tree.text(rng)
    try:
        expected = "0x%016x" % tree.value()
    except TreeError as failure:
        # The tree fails at the first failing read or division the runner reaches; only trees
        # with a single failing spot keep their message comparable, so others are not used.
        expected = "error\t" + str(failure)
    return text, expected


# ---------------------------------------------------------------------------------------------
# The hand-written cases: each rule once, with its texts.

EDGE_CASES = [
    # Numbers: base 16 by default, the prefix and suffix forms, wrapping, and what is no number.
    "10", "0x10", "0X10", "10h", "10H", "0o10", "0O10", "10o", "10O", "99", "0", "0x", "0o", "0h", "h", "o",
    "0b101", "101b", "0b", "1b", "0xffffffffffffffff", "0x10000000000000000", "0xfffffffffffffffffff",
    "0x1g", "18o", "0o8", "1_000", "1@", "1$", "0x1.5", "1.5.5", "1.5e3", "1.5h", "$10", "$", ".5",
    "1" * 255, "1" * 256, "a" * 255, "a" * 256,
    # Names: registers in either case, FPU registers, the special names, symbols, hexadecimal words.
    "abc", "ABC", "beef", "x", "@", "_", "a$", "zero", "at", "a0", "A0", "r4", "R4", "r04", "r31", "R31", "ra",
    "RA", "sp", "fp", "s8", "gp", "k0", "t9", "r32", "pc", "PC", "Pc", "hi", "HI", "lo", "Lo", "target",
    "TARGET", "load", "store", "f0", "f1", "F2", "f00", "f01", "f31", "f32", "main", "MAIN", "_start",
    "table", "dead", "vec.b", "vec.c",
    # Float tokens: bit patterns; float mode converts operands numerically.
    "1.5", "1.", "0.1", "00.5", "1" * 60 + ".0", "0.0", "1.5 == 1.5", "1.5 != 1.5", "1.0 + 0", "1.5 + 2",
    "1.5 * 2", "1.5 - 2", "2 - 1.5", "-1.5", "+1.5", "~1.5", "!1.5", "1.5 << 1", "1.5 >> 1", "1.5 % 7",
    "1.5 / 2", "1 / 0.5", "1 / 0.0", "5 % 0.0", "1.5 == 0x3FC00001", "1.5 < 2", "1.5 > 2", "1.5 >= 0x3FC00000",
    "(1.5 == 1.5) + 1", "2 * 3 + 1.5", "1.5 & 0xFFFF0000", "1.5 && 0", "1.5 ? 2 : 3",
    "f1", "f1 + 0", "f2 + 0", "-f1", "f1 == 0x3FC00000", "f2 > f1", "f1 * 0", "0.0 - 5", "0.0 - 1.5",
    "1.5 * 0xD000000000000000", "1.5 + 0xC000000000000000", "0.0 + 0xFFFFFFFFFFFFFFFF",
    "1.5 - 0xFFFFFFFFFFFFFFFF", "-(1.5 - 0x3FC00001)", "1.5 * 1.5 * 1.5 * 1.5 * 1.5",
    "0.0 + 0x8000000000000000", "0.0 - 0x7FFFFFFFFFFFFFFF", "0.0 - 0x8000000000000000",
    "0.0 - 0x8000008000000000", "0.0 + 0x1000001", "0.0 + 0x1000003", "0.0 + 0xFFFFFF7FFFFFFFFF",
    "(0.0 + 1) - 2", "1.5 ? 0.0 : 1", "3 / (1.5 - 1.5 + 2)",
    # Operators: priorities, grouping to the left, unary forms.
    "1-2", "-1", "+5", "- 5", "--5", "- -5", "-(-5)", "~~5", "!!5", "-~5", "!0", "!7", "~0", "2*-3", "-2*3",
    "2+3*4", "(2+3)*4", "2*3+4", "10-4-3", "10/4/2", "100/7%3", "1<<4<<1", "1<<65", "0x80>>4>>1",
    "1 << 63 >> 63", "5 > 3 > 0", "3 < 5 == 1", "1 == 1 == 1", "2 == 2 != 0", "6 & 3 | 8 ^ 1",
    "1 | 2 ^ 3 & 4", "1 && 2 || 0", "0 || 0 && 1", "0 && 1 || 1", "3 + 4 << 1", "1 < 2 + 3", "7 & 3 == 3",
    "5 - -3", "5 --3", "5 - - 3", "5(-3)", "5[-3]", "5 (3)", "(5)(-3)", "a0 - (1)", "1 + + 2", "1 ++ 2", "5 >= 5", "5 <= 4",
    "0xFFFFFFFFFFFFFFFF + 1", "0xFFFFFFFFFFFFFFFF * 0xFFFFFFFFFFFFFFFF", "0 - 1", "0xFFFFFFFF * 0xFFFFFFFF",
    "0x100000000 / 2", "0xFFFFFFFFFFFFFFFF / 0x100000000", "0xFFFFFFFFFFFFFFFF % 0x100000001",
    "7 / 2", "7 % 2", "5/0", "5%0", "5/(3-3)", "0/0", "5%(1-1)",
    # ?: binds loosely and groups to the left; a lone ? fails without a message.
    "1?2:3", "0?2:3", "1?2", "0?2", "1:2", "1?2:3?4:5", "0?2:3?4:5", "1?(0?4:5):6", "0 ? 1 : 0 ? 2 : 3",
    "1 + 1 ? 2 + 2 : 3", "1 ? 2 : 3 : 4", "?", ":", "1 ? : 2", "(1?2:3)+1", "1?2:3+1", "1 ? 2 ? 3 : 4 : 5",
    # Brackets, sizes and the memory reads behind them.
    "[table]", "[s0]", "[0x%x]" % DATA, "[table,1]", "[table,2]", "[table,4]", "[table,8]", "[table+1,1]",
    "[table+2,2]", "[table+4,4]", "[table+8,8]", "[table+1,2]", "[table+2,4]", "[table+4,8]", "[table+1]",
    "[table,3]", "[table,0]", "[table,16]", "[table,-1]", "[table,0x100000004]", "[table+0x100000000]",
    "[table+0x100000000,8]", "[dead,8]", "[vec.b]", "[sp]", "[gp,8]", "[0x10]", "[0x10,8]", "[0x30000000]",
    "[0x30000000,1]", "[pc]", "[pc+4]", "[_start,8]", "[main]", "[target]", "[load]", "[[s0+0x2c]+0x%x,1]" % DATA, "[table]+1", "[table]*[table]",
    "-[table]", "[table,1]+[table+1,1]", "[ table , 2 ]", "[table,1,2]", "[,4]", "[table,]", "[1,2",
    "[table", "1,2", "(1,2)", "table,4", "[table)", "(table]", "[(table])", "[(table]", "([table)]", "[]", "()",
    "(1", "1)", "1]", "((1)", "(1))", "[[1]", "1 2", "1 (2)", "", " ", "\t", "1\t+\t2", "  7  ", "1 + ",
    "* 1", "1 +* 2", "1 ** 2", "1 # 2", "1 = 2", "1 & & 2", "1 =! 2", "1 !== 2", "1 <> 2", "a0 £ 1",
    "1 ? 2 : ", "(", ")", "[", "]", ",", "~", "!", "-", "+",
    # Registers and symbols together.
    "a0 == 0x10", "r4 == 0x10 && [sp+8] != 0", "a1 + 1", "a2 >> 63", "a3 & 0xFFFF", "hi ^ lo", "ra - pc",
    "main - _start", "dead + 8 == vec.b", "table + 0x20 == dead", "target == load", "store",
    "a0 + A0 + r4 + R4", "zero + at", "fp * 2", "sp - 0x10 == table",
]


def deep_cases():
    cases = ["(" * 1000 + "1" + ")" * 1000, "(" * 1000 + "1" + ")" * 999, "(" * 999 + "1" + ")" * 1000,
             "[" * 50 + "table" + "]" * 50, " + ".join(["1"] * 2000), "-(" * 500 + "1" + ")" * 500,
             "1?" * 300 + "2" + ":3" * 300, "~(" * 301 + "0" + ")" * 301]
    return cases


def generate(path):
    rng = random.Random(0x5EED)
    lines = []
    texts = EDGE_CASES + deep_cases()
    for text in texts:
        lines.append(text + "\t" + evaluate(text))
    seen = set(texts)
    while len(lines) < len(texts) + 3000:
        text, expected = tree_case(rng, rng.choice([1, 2, 3, 4, 6]))
        if text in seen or "\t" in text:
            continue
        got = evaluate(text)
        if expected.startswith("error") and got != expected:
            # More than one spot failed; the runner reports the first it reaches.
            continue
        if got != expected:
            sys.exit("oracle disagrees with itself on %r: tree %s, rules %s" % (text, expected, got))
        seen.add(text)
        lines.append(text + "\t" + expected)
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


LINE = re.compile(r"^(.*)\t(0x[0-9a-f]{16}|error\t[^\t]*)$", re.S)


def read_cases(path):
    cases = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f.read().split("\n")[:-1], 1):
            match = LINE.match(line)
            if not match:
                sys.exit("%s:%d: not a case line" % (path, number))
            cases.append((match.group(1), match.group(2)))
    return cases


def check(tool, cases_path):
    cases = read_cases(cases_path)
    stale = [(text, want) for text, want in cases if evaluate(text) != want]
    for text, want in stale[:10]:
        print("case file differs from the rules: %r: file %s, rules %s" % (text, want, evaluate(text)))
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "fixture.s")
        with open(source, "w") as f:
            f.write(fixture_source())
        obj, elf = os.path.join(work, "fixture.o"), os.path.join(work, "fixture.elf")
        subprocess.run(["mipsel-linux-gnu-as", "-march=r5900", "-o", obj, source], check=True)
        subprocess.run(["mipsel-linux-gnu-ld", "-Ttext=0x%x" % TEXT, "-Tdata=0x%x" % DATA, "-e", "_start",
                        "-o", elf, obj], check=True)
        texts = os.path.join(work, "texts.txt")
        with open(texts, "w", encoding="utf-8") as f:
            f.write("".join(text + "\n" for text, _ in cases))
        command = [tool, "--elf", elf, "--symbols", elf, "--limit", str(len(PROGRAM)), "--console-only",
                   "--eval-file", texts]
        for n in range(1, 32):
            command += ["--reg", "%s=0x%x" % (GPR_NAMES[n], GPR[n])]
        result = subprocess.run(command, capture_output=True, check=False)
        output = result.stdout.decode("utf-8", "replace").split("\n")
        if result.returncode != 0 or len(output) != len(cases) + 1:
            sys.exit("RunEEProgram failed (status %d, %d lines for %d cases): %s" %
                     (result.returncode, len(output) - 1, len(cases), result.stderr.decode()[-2000:]))
    differences = [(text, want, got) for (text, want), got in zip(cases, output) if got != text + "\t" + want]
    for text, want, got in differences[:40]:
        shown = text if len(text) < 80 else text[:60] + "...(%d characters)" % len(text)
        print("%r\n  oracle    %s\n  evaluator %s" % (shown, want, got[len(text) + 1:] if got.startswith(text) else got))
    print("%d cases, %d differ, %d stale" % (len(cases), len(differences), len(stale)))
    return 1 if differences or stale else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--generate":
        generate(sys.argv[2])
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "--check":
        return check(sys.argv[2], sys.argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
