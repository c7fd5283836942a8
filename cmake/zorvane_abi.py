#!/usr/bin/env python3
"""The component's binary interface from its one definition, include/zorvane/zorvane.abi.

Reads the definition and writes what a machine can write from it:

    python/zorvane/_abi.py   Python's identifiers, slot tables, result and noise-type names, version
    web/zorvane_abi.js       the same for the JavaScript binding (web/zorvane.js imports it)
    zorvane_abi_calls.h      (build directory) every component interface's methods as C++ call
                             tables: the playground replay's dispatch and the fuzz target's calls
    zorvane_result_names.h   (build directory) every result code with its name, for C++

The two files in the tree are generated and kept: the interface test fails when they differ
from what this writes. The C++ header (zorvane.h) and the IDL are written by hand, as documents,
and tests/interfaces/check_interfaces.py holds them to the definition.

    zorvane_abi.py ROOT --write                 rewrite the generated files of the tree
    zorvane_abi.py ROOT --check                 exit 1, naming each, if a generated file differs
    zorvane_abi.py ROOT --cpp-calls FILE        write the C++ call tables
    zorvane_abi.py ROOT --cpp-results FILE      write the C++ result names
"""
import re
import sys
from pathlib import Path

DEFINITION = "include/zorvane/zorvane.abi"
PYTHON_ABI = "python/zorvane/_abi.py"
JAVASCRIPT_ABI = "web/zorvane_abi.js"

# The platform's interfaces; every other one is the component's.
PLATFORM_INTERFACES = ("IUnknown", "IClassFactory")

# The JavaScript binding's argument kinds by the definition's types (see web/zorvane.js).
JS_KINDS = {"i32": "i", "u32": "u", "i32*": "o", "u32*": "o", "const void*": "p", "void*": "t",
            "const Rect*": "r", "Rect*": "R", "REFIID": "g", "void**": "O", "IUnknown*": "p"}


class Unreadable(Exception):
    """A definition line that cannot be read."""


def split_params(text):
    params = []
    for part in (p.strip() for p in text.split(",")):
        if not part:
            continue
        match = re.fullmatch(r"(.+?[\s*&])(\w+)", part)
        if not match:
            raise Unreadable(f"cannot read the argument '{part}'")
        kind = " ".join(match.group(1).replace("*", " * ").split()).replace(" *", "*")
        params.append((kind, match.group(2)))
    return tuple(params)


def read_definition(path):
    """The definition as a dict: version, results {name: code} in order, clsid, rect (fields),
    codes [(key, value)], names {key: text} of the noise types, interfaces {name: {base, iid,
    methods}} in order, a method (name, result, ((type, name), ...))."""
    model = {"results": {}, "interfaces": {}, "version": None, "clsid": None, "rect": None, "codes": None,
             "names": None}
    current = None
    for number, raw in enumerate(Path(path).read_text().splitlines(), start=1):
        line = raw.split("#", 1)[0].rstrip()
        if not line.strip():
            continue
        where = f"{Path(path).name}:{number}"
        if raw[0].isspace():
            match = re.fullmatch(r"\s+(HRESULT|i32|u32)\s+(\w+)\((.*)\)", line)
            if current is None or not match:
                raise Unreadable(f"{where}: cannot read the method '{line.strip()}'")
            current["methods"].append((match.group(2), match.group(1), split_params(match.group(3))))
            continue
        word, _, rest = line.partition(" ")
        fields = rest.split()
        current = None
        if word == "version" and re.fullmatch(r"\d+\.\d+\.\d+", rest.strip()):
            model["version"] = rest.strip()
        elif word == "result" and len(fields) == 2:
            model["results"][fields[0]] = int(fields[1], 16)
        elif word == "class" and len(fields) == 2:
            model["clsid"] = fields[1].upper()
        elif word == "struct" and fields and fields[0] == "Rect":
            model["rect"] = fields[1:]
        elif word == "enum" and fields and fields[0] == "NoiseTypeCode":
            model["codes"] = [(key, int(value)) for key, value in (pair.split("=") for pair in fields[1:])]
        elif word == "names" and fields and fields[0] == "NoiseTypeCode":
            model["names"] = dict(pair.split("=", 1) for pair in fields[1:])
        elif word == "interface":
            match = re.fullmatch(r"(\w+)(?:\s*:\s*(\w+))?\s+([0-9A-Fa-f-]{36})", rest.strip())
            if not match:
                raise Unreadable(f"{where}: cannot read the interface line '{line}'")
            current = {"base": match.group(2), "iid": match.group(3).upper(), "methods": []}
            model["interfaces"][match.group(1)] = current
        else:
            raise Unreadable(f"{where}: cannot read '{line}'")
    for key in ("version", "clsid", "rect", "codes", "names"):
        if model[key] is None:
            raise Unreadable(f"{Path(path).name}: no {key} line")
    keys = [key for key, _ in model["codes"]]
    if sorted(model["names"]) != sorted(keys):
        raise Unreadable(f"{Path(path).name}: the names of NoiseTypeCode name {sorted(model['names'])}, "
                         f"the enum has {sorted(keys)}")
    return model


def slots(definition, name):
    """Every method of an interface in slot order, its bases' first."""
    iface = definition["interfaces"][name]
    inherited = slots(definition, iface["base"]) if iface["base"] else []
    return inherited + iface["methods"]


def component_interfaces(definition):
    return [name for name in definition["interfaces"] if name not in PLATFORM_INTERFACES]


def noise_types(definition):
    """(text, value) of every noise type, in the enum's order."""
    return [(definition["names"][key], value) for key, value in definition["codes"]]


def guid_parts(text):
    d1, d2, d3, d4, d5 = text.split("-")
    rest = [int(d4[i:i + 2], 16) for i in (0, 2)] + [int(d5[i:i + 2], 16) for i in range(0, 12, 2)]
    return int(d1, 16), int(d2, 16), int(d3, 16), rest


# ---- Python ------------------------------------------------------------------------------------

def py_tuple(items):
    items = [f'"{item}"' for item in items]
    return "(" + ", ".join(items) + ("," if len(items) == 1 else "") + ")"


def python_abi(d):
    out = ['"""The component\'s binary interface: version, identifiers, result codes, noise types and',
           "the slot tables.", "",
           f"Generated from {DEFINITION} by cmake/zorvane_abi.py: edit the definition, not this file.",
           "Each interface is a table of methods after the three IUnknown slots, its base's first.",
           "Argument types are written as i32 / u32 (32-bit signed / unsigned), their pointers, void*,",
           "const void* and Rect*; a method returns an HRESULT or a 32-bit value.",
           '"""', "from collections import namedtuple", "",
           'Method = namedtuple("Method", "name result types params")', "",
           f'VERSION = "{d["version"]}"', "", f'CLSID = "{d["clsid"]}"', "IIDS = {"]
    for name in component_interfaces(d):
        out.append(f'    "{name}": "{d["interfaces"][name]["iid"]}",')
    out += ["}", f'IID_IUNKNOWN = "{d["interfaces"]["IUnknown"]["iid"]}"',
            f'IID_ICLASSFACTORY = "{d["interfaces"]["IClassFactory"]["iid"]}"', "", "INTERFACES = {"]
    for name in component_interfaces(d):
        out.append(f'    "{name}": [')
        for method, result, params in slots(d, name)[3:]:
            out.append(f'        Method("{method}", "{result}", {py_tuple(t for t, _ in params)}, '
                       f'{py_tuple(n for _, n in params)}),')
        out.append("    ],")
    out += ["}", "", "# Result codes by value (as unsigned 32-bit numbers).", "HRESULT_NAMES = {"]
    for name, code in d["results"].items():
        out.append(f'    0x{code:08X}: "{name}",')
    out += ["}", "", "# The noise types by the names the tools and bindings give them.", "NOISE_TYPES = {"]
    for text, value in noise_types(d):
        out.append(f'    "{text}": {value},')
    out.append("}")
    return "\n".join(out) + "\n"


# ---- JavaScript --------------------------------------------------------------------------------

def javascript_abi(d):
    out = ["// The component's binary interface for the JavaScript binding (web/zorvane.js): version,",
           "// result names, identifiers, slot tables, the slots that return a value, the noise types.",
           f"// Generated from {DEFINITION} by cmake/zorvane_abi.py: edit the definition, not this file.",
           "//",
           "// Argument kinds: i int32, u uint32, p address of an input buffer (or null), t address of the",
           "// target buffer that the call writes, o an out int32 / uint32, r an in Rect (four numbers),",
           "// R an out Rect, g an interface identifier (by name), O the out interface pointer of a",
           "// QueryInterface or CreateInstance (no argument: it is the call's result).", "",
           f'export const VERSION = "{d["version"]}";', "", "export const RESULTS = {"]
    for name, code in d["results"].items():
        out.append(f"  {name}: 0x{code:08x} | 0,")
    out += ["};", "", "export const HRESULT_NAMES = new Map(["]
    for name, code in d["results"].items():
        out.append(f'  [0x{code:08x}, "{name}"],')
    out += ["]);", "", "// GUIDs as [Data1, Data2, Data3, Data4].", "export const GUIDS = {"]

    def guid(text):
        d1, d2, d3, rest = guid_parts(text)
        return f"[0x{d1:08x}, 0x{d2:04x}, 0x{d3:04x}, [" + ", ".join(f"0x{b:02x}" for b in rest) + "]]"
    out.append(f"  CLSID_Zorvane: {guid(d['clsid'])},")
    for name, iface in d["interfaces"].items():
        out.append(f"  {name}: {guid(iface['iid'])},")
    out += ["};", "", "// Every interface's slots in order, with the kinds of their arguments.", "export const INTERFACES = {"]
    for name in d["interfaces"]:
        out.append(f"  {name}: [")
        for method, _, params in slots(d, name):
            kinds = "".join(JS_KINDS[t] for t, _ in params)
            out.append(f'    ["{method}", "{kinds}"],')
        out.append("  ],")
    out += ["};", "", "// The slots that return a value rather than an HRESULT (AddRef and Release aside).",
            "export const VALUE_SLOTS = {"]
    for name in component_interfaces(d):
        values = [slot for slot, (_, result, _) in enumerate(slots(d, name)) if result != "HRESULT" and slot >= 3]
        if values:
            out.append(f"  {name}: [{', '.join(map(str, values))}],")
    out += ["};", "", "// The noise types by the names the tools and bindings give them.", "export const NOISE_TYPES = {"]
    for text, value in noise_types(d):
        key = text if re.fullmatch(r"[A-Za-z_]\w*", text) else f'"{text}"'
        out.append(f"  {key}: {value},")
    out.append("};")
    return "\n".join(out) + "\n"


# ---- C++ ---------------------------------------------------------------------------------------

# What a call table's argument source gives for each type: inputs by their position among the
# inputs, outputs from the source's own storage.
CPP_SOURCE = {"i32": "s.Int({k})", "u32": "s.Uint({k})", "void*": "s.TargetBuffer({k})", "const void*": "s.InputBuffer({k})",
              "const Rect*": "s.InRect({k})", "i32*": "s.OutInt()", "u32*": "s.OutUint()", "Rect*": "s.OutRect()"}
CPP_INPUTS = {"i32", "u32", "void*", "const void*", "const Rect*"}


def cpp_calls(d):
    out = [f"// Generated from {DEFINITION} by cmake/zorvane_abi.py: every component interface's",
           "// methods as a call table. Calls<I>::Call(object, method, source) calls method `method` (its",
           "// place among the interface's methods after IUnknown's, the base's first) with arguments",
           "// from `source`: s.Int(k), s.Uint(k), s.InputBuffer(k), s.TargetBuffer(k) and s.InRect(k) give input k",
           "// (inputs counted in order, outputs skipped), s.OutInt(), s.OutUint() and s.OutRect() the",
           "// address of an output; the arguments are taken in order. It returns the call's result as",
           "// 32 bits. ZORVANE_ABI_INTERFACES(X) names every component interface.",
           "#pragma once", "", "#include <cstdint>", "", '#include "zorvane/zorvane.h"', "",
           "namespace zorvane::abi {", "", "template <class I>", "struct Calls;", ""]
    for name in component_interfaces(d):
        methods = slots(d, name)[3:]
        out += ["template <>", f"struct Calls<{name}> {{", f"    static constexpr const char* kName = \"{name}\";",
                f"    static const GUID& Iid() {{ return IID_{name}; }}",
                f"    static constexpr int kMethods = {len(methods)};",
                "    static constexpr const char* kMethodNames[kMethods] = {"]
        out += [f'        "{m}",' for m, _, _ in methods]
        out += ["    };", "    static constexpr bool kReturnsHresult[kMethods] = {"]
        out += [f"        {'true' if r == 'HRESULT' else 'false'}," for _, r, _ in methods]
        out += ["    };", "    template <class Source>",
                f"    static std::uint32_t Call({name}* o, int method, Source& s)", "    {",
                "        switch (method) {"]
        for index, (method, result, params) in enumerate(methods):
            out.append(f"        case {index}: {{")
            k = 0
            names = []
            for position, (kind, _) in enumerate(params):
                expression = CPP_SOURCE[kind].format(k=k)
                if kind in CPP_INPUTS:
                    k += 1
                out.append(f"            auto a{position} = {expression};")
                names.append(f"a{position}")
            out.append(f"            return static_cast<std::uint32_t>(o->{method}({', '.join(names)}));")
            out.append("        }")
        out += ["        default: return 0;", "        }", "    }", "};", ""]
    out.append("#define ZORVANE_ABI_INTERFACES(X) " + " ".join(f"X({n})" for n in component_interfaces(d)))
    out += ["", "} // namespace zorvane::abi", ""]
    return "\n".join(out)


def cpp_results(d):
    entries = "".join(f'    {{0x{code:08X}u, "{name}"}},\n' for name, code in d["results"].items())
    return (f"// Generated from {DEFINITION} by cmake/zorvane_abi.py: every result code with its name.\n"
            "#pragma once\n\n#include <cstdint>\n\nnamespace zorvane {\n\nstruct ResultName {\n"
            "    std::uint32_t code;\n    const char* name;\n};\n\n"
            f"inline constexpr ResultName kResultNames[] = {{\n{entries}}};\n\n}} // namespace zorvane\n")


# ---- The command line --------------------------------------------------------------------------

GENERATED = {PYTHON_ABI: python_abi, JAVASCRIPT_ABI: javascript_abi}


def stale(root):
    """The generated files of the tree that differ from what the definition gives, with a reason."""
    root = Path(root)
    definition = read_definition(root / DEFINITION)
    problems = []
    for relative, make in GENERATED.items():
        path = root / relative
        if not path.exists():
            problems.append(f"{relative}: missing (cmake/zorvane_abi.py . --write makes it)")
        elif path.read_text() != make(definition):
            problems.append(f"{relative}: differs from what {DEFINITION} gives (cmake/zorvane_abi.py . --write)")
    return problems


def write_if_changed(path, text):
    path = Path(path)
    if not path.exists() or path.read_text() != text:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    root, what = Path(argv[1]), argv[2]
    try:
        definition = read_definition(root / DEFINITION)
        if what == "--write":
            for relative, make in GENERATED.items():
                write_if_changed(root / relative, make(definition))
        elif what == "--check":
            problems = stale(root)
            for problem in problems:
                print(problem, file=sys.stderr)
            return 1 if problems else 0
        elif what == "--cpp-calls" and len(argv) == 4:
            write_if_changed(argv[3], cpp_calls(definition))
        elif what == "--cpp-results" and len(argv) == 4:
            write_if_changed(argv[3], cpp_results(definition))
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except Unreadable as e:
        print(f"{DEFINITION}: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
