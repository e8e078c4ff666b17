#!/usr/bin/env python3
"""Checks that the clipper's AVX loops pass no 32-byte value to a helper copy built for the plain instruction set.

The clipper builds each hot loop twice through runOnSimdPath (project/orvo_clip/CpuFeatures.h):
once inside cpu_features_detail::runAvx, compiled for AVX, and once for SSE2 (or as an entry
point of its own marked QUOR_ORVO_AVX_TARGET and named ...OnAvx, beside its SSE2 copy). A helper that the
compiler leaves out of line is built once, for the file's plain instruction set, and such a copy
takes and returns 32-byte vectors (and structs of them) in memory, while AVX code passes them in
ymm registers: the call reads garbage or crashes. GCC gives no warning for it (none at all for
a struct of vectors). This check reads the built objects and fails on each call from an AVX
path function (other than to another AVX path function)

  - to a function whose parameters, as its name shows them, carry a 32-byte vector type (the
    clipper's Quad, QuadMask, the vector_ops types), wherever it is defined;
  - to a helper defined in the same object as an inline, template or file-local function (a
    weak or local symbol: a header helper, a lambda, a member defined in its class, a static
    function) whose code returns its value through the caller's hidden pointer, as a 32-byte
    value does without AVX: it copies rdi to rax (the hidden pointer is also the return value)
    and its SSE stores through that pointer write 32 bytes or more. A helper that only returns
    its first pointer argument, or stores a scalar through it, copies rdi to rax as well and is
    not reported. Still taken for one: a helper returning a struct of 32 bytes or more of
    scalars in memory (which passes the same way on both instruction sets), and one that copies
    rdi to rax for another use and stores 32 bytes through them.

  - to such an inline, template or file-local helper whose code does packed arithmetic in the
    plain SSE encoding (addpd, mulps, cmpltpd, ...), where an AVX function's is VEX-encoded:
    whatever its interface, the AVX path then runs that work as SSE2 code, half as wide and
    with a register copy for most operations. Right, but slow, and nothing else shows it (a
    member template marked always_inline only where it is defined outside its class is left
    out of line so).

Calls with scalar and pointer interfaces (the C library, SLEEF, another file's entry points,
scalar helpers) pass the same way on both instruction sets and are allowed. Not seen: a file's
global function that returns a 32-byte value without naming one in its parameters (the
clipper's vector helpers are all inline, in headers or as lambdas).

Usage: check_simd_path_calls.py OBJECT_OR_ARCHIVE... [--expect-fault NAME]... [--expect-no-fault NAME]...
Exits 1 and prints each offending call when one is found, 0 when none is. With the --expect
options (the check's own test, on an object built to hold such calls) it exits 0 only when a
call to each --expect-fault NAME is reported and none to an --expect-no-fault NAME.
"""

import re
import subprocess
import sys

# The AVX path functions: runOnSimdPath's AVX copies, and the entry points a file builds for
# AVX itself (QUOR_ORVO_AVX_TARGET), each named ...OnAvx.
AVX_PATH = re.compile(r"cpu_features_detail::runAvx<|OnAvx\(")

# 32-byte values as they appear in demangled names.
VECTOR_TYPES = re.compile(r"\bQuad(Mask)?\b|__vector\((4|8)\)|\bV4d\b|\bV4l\b|\bV8f\b|\bV8i\b")

FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")
CALL = re.compile(r"^\s*[0-9a-f]+:\s+(call|jmp)\s+[0-9a-f]+\s*(<(.*)>)?\s*$")
RELOCATION = re.compile(r"^\s*[0-9a-f]+: R_X86_64_(PLT32|PC32)\s+(\S.*?)(-0x4)?$")
MEMBER = re.compile(r"^(.*):\s+file format ")


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True).stdout
    return dict(zip(names, out.split("\n")))


def read_objects(paths):
    """Yields (object name, disassembly lines) for each object in the files."""
    text = subprocess.run(["objdump", "-d", "-r", "-C", "--no-show-raw-insn", *paths],
                          capture_output=True, text=True, check=True).stdout
    name, lines = None, []

    for line in text.split("\n"):
        member = MEMBER.match(line)

        if member:
            if name is not None:
                yield name, lines
            name, lines = member.group(1), []
        else:
            lines.append(line)

    if name is not None:
        yield name, lines


def symbol_bindings(paths):
    """(object name, demangled function name) -> nm's type letter, for each defined function."""
    text = subprocess.run(["nm", "-A", "-C", "--defined-only", *paths], capture_output=True, text=True, check=True).stdout
    bindings = {}

    for line in text.split("\n"):
        match = re.match(r"^(.+?\.o):[0-9a-f]* ([A-Za-z]) (.*)$", line)

        if match and match.group(2) in "TtWwVvu":
            object_name = match.group(1).split(":")[-1].split("/")[-1]
            name = re.sub(r" \[clone [^\]]*\]", "", match.group(3))
            # A strong definition wins over a local clone of the same function.
            if bindings.get((object_name, name)) != "T":
                bindings[(object_name, name)] = match.group(2)

    return bindings


def section_symbol_name(symbol):
    """A call to a local function may name its section (.text.<mangled>): the function's name."""
    if symbol.startswith(".text."):
        return symbol[len(".text."):]
    return symbol


def parameters(name):
    """The parameter list of a demangled function name: its last parenthesised group."""
    end = name.rstrip().rfind(")")
    depth = 0

    for i in range(end, -1, -1):
        depth += 1 if name[i] == ")" else -1 if name[i] == "(" else 0

        if depth == 0:
            return name[i:end + 1]

    return ""


HIDDEN_POINTER_COPY = re.compile(r"\smov\s+%rdi,%rax$")
# An SSE register stored through rdi or rax (the destination, last in AT&T syntax), and the
# bytes each kind of store writes.
SSE_STORE = re.compile(r"\s(movups|movaps|movupd|movapd|movdqu|movdqa|movsd|movq|movlpd|movhpd|movlps|movhps|movss|movd)"
                       r"\s+%xmm\d+,(-?0x[0-9a-f]+|-?\d+)?\((%rdi|%rax)\)$")
STORE_BYTES = {"movss": 4, "movd": 4, "movsd": 8, "movq": 8, "movlpd": 8, "movhpd": 8, "movlps": 8, "movhps": 8}


# Packed arithmetic in the plain SSE encoding, where an AVX function's is VEX-encoded (v...).
# Not the bitwise ones, which scalar code uses too (a sign flipped or cleared by xorpd, andpd).
LEGACY_PACKED = re.compile(r"^\s*[0-9a-f]+:\s+(add|sub|mul|div|max|min|sqrt|cmp[a-z]*)p[sd]\s")


class ReturnShape:
    """What a function's code shows of how it returns: whether it copies rdi to rax, and the
    bytes at each offset its SSE stores through rdi or rax write."""

    def __init__(self):
        self.copies_pointer = False
        self.stored = {}  # offset -> bytes
        self.plain_packed = 0  # packed arithmetic instructions in the plain SSE encoding

    def read(self, line):
        if LEGACY_PACKED.match(line):
            self.plain_packed += 1

        if HIDDEN_POINTER_COPY.search(line):
            self.copies_pointer = True

        store = SSE_STORE.search(line)

        if store:
            offset = int(store.group(2) or "0", 0)
            self.stored[offset] = max(self.stored.get(offset, 0), STORE_BYTES.get(store.group(1), 16))

    def returns_wide_value_in_memory(self):
        """A 32-byte value (or a struct of them) returned through the hidden pointer: the
        pointer comes back in rax and SSE stores through it write 32 bytes or more."""
        return self.copies_pointer and sum(self.stored.values()) >= 32


def offending_calls(object_name, lines, bindings):
    resolved = []  # (caller, callee)
    shapes = {}  # function -> ReturnShape (clones of one function together)
    caller = None

    for i, line in enumerate(lines):
        function = FUNCTION.match(line)

        if function:
            caller = re.sub(r" \[clone [^\]]*\]", "", function.group(1))
            continue

        if caller is not None:
            shapes.setdefault(caller, ReturnShape()).read(line)

        call = CALL.match(line)

        if not call or caller is None or not AVX_PATH.search(caller):
            continue

        # A call to another section carries a relocation on the next line; one the assembler
        # resolved within its section shows only the name it reaches.
        relocation = RELOCATION.match(lines[i + 1]) if i + 1 < len(lines) else None

        if relocation:
            resolved.append((caller, section_symbol_name(relocation.group(2))))
        else:
            resolved.append((caller, re.sub(r"\+0x[0-9a-f]+$", "", call.group(3) or "")))

    returns_in_memory = {name for name, shape in shapes.items() if shape.returns_wide_value_in_memory()}
    plain_vector_code = {name for name, shape in shapes.items() if shape.plain_packed > 0}
    mangled = sorted({c for _, c in resolved if c.startswith("_Z")})
    names = demangle(mangled)
    faults = []
    member = object_name.split("/")[-1]

    for who, callee in resolved:
        callee = re.sub(r"\.(isra|constprop|part|cold)\.\d+", "", names.get(callee, callee))
        callee = re.sub(r" \[clone [^\]]*\]", "", callee)

        if AVX_PATH.search(callee) or callee == "" or callee == who:
            continue

        binding = bindings.get((member, callee))

        if VECTOR_TYPES.search(parameters(callee)):
            faults.append((object_name, who, callee, "takes a 32-byte vector"))
        elif binding is not None and binding != "T" and callee in returns_in_memory:
            faults.append((object_name, who, callee, "an inline or local helper that returns its value in memory, left out of line"))
        elif binding is not None and binding != "T" and callee in plain_vector_code:
            faults.append((object_name, who, callee, "an inline or local helper left out of line, its vector code built without AVX"))

    return faults


def main(argv):
    expected, forbidden, paths = [], [], []
    i = 0

    while i < len(argv):
        if argv[i] in ("--expect-fault", "--expect-no-fault") and i + 1 < len(argv):
            (expected if argv[i] == "--expect-fault" else forbidden).append(argv[i + 1])
            i += 2
        else:
            paths.append(argv[i])
            i += 1

    if not paths:
        print(__doc__)
        return 2

    faults = []
    objects = 0

    bindings = symbol_bindings(paths)

    for name, lines in read_objects(paths):
        objects += 1
        faults += offending_calls(name, lines, bindings)

    for object_name, who, callee, why in faults:
        print(f"{object_name}: the AVX path {who[:160]}\n    calls {callee[:200]}\n    ({why})")

    print(f"{objects} objects checked, {len(faults)} offending calls")

    if expected or forbidden:
        ok = True

        for name in expected:
            found = any(name in callee for _, _, callee, _ in faults)
            print(f"a call to {name}: {'reported, as expected' if found else 'NOT reported'}")
            ok = ok and found

        for name in forbidden:
            found = any(name in callee for _, _, callee, _ in faults)
            print(f"a call to {name}: {'REPORTED' if found else 'not reported, as expected'}")
            ok = ok and not found

        return 0 if ok else 1

    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
