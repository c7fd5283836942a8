#!/usr/bin/env python3
"""Holds every hand-written copy of the component's binary interface to its one definition.

The definition is include/zorvane/zorvane.abi: the version, the result codes and their names,
the identifiers and each interface's methods in slot order with argument types and names. The
copies are the C++ header (include/zorvane/zorvane.h), the C header (zorvane_c.h: its method
tables, every slot), the IDL (include/zorvane/zorvane.idl),
Python's tables (python/zorvane/_abi.py and the package's __version__) and the JavaScript
binding (web/zorvane.js: its result names, identifiers and slot tables, whose argument kinds
stand for the types; it names no arguments). Each must say what the definition says; every
difference is printed with the file, the interface and the slot.

    check_interfaces.py ROOT                    compare, exit 1 on any difference
    check_interfaces.py ROOT --emit-cpp FILE    also write the definition's tables as C++ for
                                                the type-library test
"""
import importlib.util
import re
import sys
from pathlib import Path

DEFINITION = "include/zorvane/zorvane.abi"
HEADER = "include/zorvane/zorvane.h"
C_HEADER = "include/zorvane/zorvane_c.h"
IDL = "include/zorvane/zorvane.idl"
PYTHON_ABI = "python/zorvane/_abi.py"
PYTHON_PACKAGE = "python/zorvane"
JAVASCRIPT = "web/zorvane.js"

# The component's own interfaces; IUnknown and IClassFactory are the platform's.
COMPONENT_INTERFACES = ("INoise", "INoiseColor", "INoiseWarp", "INoise2", "INoiseColor2", "INoiseWarp2")

# Argument and result types in the definition's spelling: i32, u32, i32*, u32*, void*, const void*, Rect*, ...
HEADER_TYPES = {"std::int32_t": "i32", "std::uint32_t": "u32", "ZorvaneULong": "u32", "ZorvaneBool": "i32"}
C_TYPES = {"int32_t": "i32", "uint32_t": "u32", "ZorvaneULong": "u32", "ZorvaneRect": "Rect"}
IDL_TYPES = {"unsigned long": "u32", "long": "i32"}

# The JavaScript binding's argument kinds (web/zorvane.js) by the definition's types.
JS_KINDS = {"i32": "i", "u32": "u", "i32*": "o", "u32*": "o", "const void*": "p", "void*": "t",
            "const Rect*": "r", "Rect*": "R", "REFIID": "g", "void**": "O", "IUnknown*": "p"}


class Unreadable(Exception):
    """A copy whose tables the checker cannot find or read."""


def canonical(text, table):
    text = " ".join(text.replace("*", " * ").split()).replace(" *", "*")
    stars = len(text) - len(text.rstrip("*"))
    base = text.rstrip("*").strip()
    const = base.startswith("const ")
    if const:
        base = base[len("const "):]
    base = table.get(base, base)
    return ("const " if const else "") + base + "*" * stars


def split_params(text, table, strip_attributes=False):
    params = []
    for part in (p.strip() for p in text.split(",")):
        if not part or part == "void":
            continue
        if strip_attributes:
            part = re.sub(r"\[[^\]]*\]", "", part).strip()
        match = re.fullmatch(r"(.+?[\s*&])(\w+)", part)
        if not match:
            raise Unreadable(f"cannot read the argument '{part}'")
        params.append((canonical(match.group(1), table), match.group(2)))
    return tuple(params)


def guid_text(d1, d2, d3, rest):
    rest = [int(b, 16) for b in rest]
    return "%08X-%04X-%04X-%02X%02X-%s" % (int(d1, 16), int(d2, 16), int(d3, 16), rest[0], rest[1],
                                           "".join("%02X" % b for b in rest[2:]))


def strip_comments(text):
    return re.sub(r"//[^\n]*", "", re.sub(r"/\*.*?\*/", "", text, flags=re.S))


# ---- The definition ----------------------------------------------------------------------------

def read_definition(path):
    """The definition as {version, results, clsid, rect, codes, interfaces}; interfaces by name,
    each {base, iid, methods}, a method (name, result, ((type, name), ...))."""
    model = {"results": {}, "interfaces": {}, "version": None, "clsid": None, "rect": None, "codes": None}
    current = None
    for number, raw in enumerate(path.read_text().splitlines(), start=1):
        line = raw.split("#", 1)[0].rstrip()
        if not line.strip():
            continue
        where = f"{path.name}:{number}"
        if raw[0].isspace():
            match = re.fullmatch(r"\s+(HRESULT|i32|u32)\s+(\w+)\((.*)\)", line)
            if current is None or not match:
                raise Unreadable(f"{where}: cannot read the method '{line.strip()}'")
            current["methods"].append((match.group(2), match.group(1), split_params(match.group(3), {})))
            continue
        word, _, rest = line.partition(" ")
        current = None
        if word == "version" and re.fullmatch(r"\d+\.\d+\.\d+", rest.strip()):
            model["version"] = rest.strip()
        elif word == "result" and len(rest.split()) == 2:
            name, value = rest.split()
            model["results"][name] = int(value, 16)
        elif word == "class" and len(rest.split()) == 2:
            model["clsid"] = rest.split()[1].upper()
        elif word == "struct" and rest.split()[0] == "Rect":
            model["rect"] = rest.split()[1:]
        elif word == "enum" and rest.split()[0] == "NoiseTypeCode":
            model["codes"] = [(key, int(value)) for key, value in (pair.split("=") for pair in rest.split()[1:])]
        elif word == "interface":
            match = re.fullmatch(r"(\w+)(?:\s*:\s*(\w+))?\s+([0-9A-Fa-f-]{36})", rest.strip())
            if not match:
                raise Unreadable(f"{where}: cannot read the interface line '{line}'")
            current = {"base": match.group(2), "iid": match.group(3).upper(), "methods": []}
            model["interfaces"][match.group(1)] = current
        else:
            raise Unreadable(f"{where}: cannot read '{line}'")
    for key in ("version", "clsid", "rect", "codes"):
        if model[key] is None:
            raise Unreadable(f"{path.name}: no {key} line")
    return model


def slots(definition, name):
    """Every method of an interface in slot order, its bases' first."""
    iface = definition["interfaces"][name]
    inherited = slots(definition, iface["base"]) if iface["base"] else []
    return inherited + iface["methods"]


# ---- The copies --------------------------------------------------------------------------------

def read_header(path):
    text = strip_comments(path.read_text())
    guids = {}
    for m in re.finditer(r"inline constexpr GUID (\w+) = \{0x(\w+), 0x(\w+), 0x(\w+), \{([^}]*)\}\};", text):
        guids[m.group(1)] = guid_text(m.group(2), m.group(3), m.group(4), [b.strip() for b in m.group(5).split(",")])
    interfaces = {}
    for m in re.finditer(r"struct (I\w+)(?: : (\w+))? \{(.*?)\n\};", text, re.S):
        methods = []
        for mm in re.finditer(r"virtual\s+(.+?)\s+(?:ZORVANE_CALL\s+)?(\w+)\((.*?)\)\s*=\s*0;", m.group(3), re.S):
            methods.append((mm.group(2), canonical(mm.group(1), HEADER_TYPES), split_params(mm.group(3), HEADER_TYPES)))
        interfaces[m.group(1)] = {"base": m.group(2), "methods": methods, "iid": guids.get("IID_" + m.group(1))}
    results = {name: int(value, 0) for name, value in
               re.findall(r"#define (\w+) \(\(HRESULT\)(0x[0-9A-Fa-f]+|\d+)u?\)", text)}
    rect = re.search(r"struct Rect \{(.*?)\};", text, re.S)
    enum = re.search(r"enum NoiseTypeCode : std::int32_t \{(.*?)\};", text, re.S)
    if not rect or not enum:
        raise Unreadable("cannot find struct Rect or enum NoiseTypeCode")
    return {"interfaces": interfaces, "clsid": guids.get("CLSID_Zorvane"), "results": results,
            "rect": re.findall(r"std::int32_t (\w+);", rect.group(1)),
            "codes": [(n, int(v)) for n, v in re.findall(r"(\w+) = (\d+)", enum.group(1))]}


def read_c_header(path):
    """The C header: one method table per interface (every slot, the base's included), each
    method a pointer whose first argument is the object."""
    text = strip_comments(path.read_text())
    guids = {}
    for m in re.finditer(r"static const GUID (\w+) ZORVANE_C_UNUSED = \{0x(\w+), 0x(\w+), 0x(\w+), \{([^}]*)\}\};", text):
        guids[m.group(1)] = guid_text(m.group(2), m.group(3), m.group(4), [b.strip() for b in m.group(5).split(",")])
    interfaces = {}
    for m in re.finditer(r"typedef struct (I\w+)Vtbl \{(.*?)\} \1Vtbl;", text, re.S):
        name, methods = m.group(1), []
        for mm in re.finditer(r"(\w+)\s*\(ZORVANE_C_CALL\s*\*\s*(\w+)\)\((.*?)\);", m.group(2), re.S):
            params = [p.strip() for p in mm.group(3).split(",")]
            if not params or params[0] != f"{name}* self":
                raise Unreadable(f"{name}::{mm.group(2)} does not take '{name}* self' first")
            methods.append((mm.group(2), canonical(mm.group(1), C_TYPES), split_params(",".join(params[1:]), C_TYPES)))
        if not re.search(r"struct %s \{\s*const %sVtbl\* lpVtbl;\s*\};" % (name, name), text):
            raise Unreadable(f"struct {name} is not one 'const {name}Vtbl* lpVtbl'")
        interfaces[name] = {"methods": methods, "iid": guids.get("IID_" + name)}
    results = {name: int(value, 0) for name, value in
               re.findall(r"#define (\w+) \(\(HRESULT\)(0x[0-9A-Fa-f]+|\d+)u?\)", text)}
    rect = re.search(r"typedef struct ZorvaneRect \{(.*?)\} ZorvaneRect;", text, re.S)
    enum = re.search(r"enum NoiseTypeCode \{(.*?)\};", text, re.S)
    if not rect or not enum:
        raise Unreadable("cannot find struct ZorvaneRect or enum NoiseTypeCode")
    return {"interfaces": interfaces, "clsid": guids.get("CLSID_Zorvane"), "results": results,
            "rect": re.findall(r"int32_t (\w+);", rect.group(1)),
            "codes": [(n, int(v)) for n, v in re.findall(r"(\w+) = (\d+)", enum.group(1))]}


def read_idl(path):
    text = strip_comments(path.read_text())
    interfaces = {}
    for m in re.finditer(r"\[([^\]]*)\]\s*interface\s+(\w+)\s*:\s*(\w+)\s*\{(.*?)\n\}", text, re.S):
        uuid = re.search(r"uuid\(([^)]*)\)", m.group(1))
        methods = []
        for mm in re.finditer(r"(HRESULT|unsigned long|long)\s+(\w+)\((.*?)\);", m.group(4), re.S):
            methods.append((mm.group(2), canonical(mm.group(1), IDL_TYPES),
                            split_params(mm.group(3), IDL_TYPES, strip_attributes=True)))
        interfaces[m.group(2)] = {"base": m.group(3), "methods": methods,
                                  "iid": uuid.group(1).upper() if uuid else None}
    coclass = re.search(r"uuid\(([^)]*)\)[^\]]*\]\s*coclass\s+Zorvane\b", text, re.S)
    rect = re.search(r"typedef struct Rect \{(.*?)\} Rect;", text, re.S)
    enum = re.search(r"typedef enum NoiseTypeCode \{(.*?)\} NoiseTypeCode;", text, re.S)
    if not rect or not enum:
        raise Unreadable("cannot find struct Rect or enum NoiseTypeCode")
    return {"interfaces": interfaces, "clsid": coclass.group(1).upper() if coclass else None,
            "rect": re.findall(r"long (\w+);", rect.group(1)),
            "codes": [(n, int(v)) for n, v in re.findall(r"(\w+) = (\d+)", enum.group(1))]}


def read_python(abi_path, package_dir):
    module_spec = importlib.util.spec_from_file_location("zorvane_abi_under_check", abi_path)
    abi = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(abi)
    interfaces = {}
    for name, methods in abi.INTERFACES.items():
        # Each table holds every slot after IUnknown's three, its bases' methods included.
        interfaces[name] = {"iid": abi.IIDS.get(name),
                            "methods": [(m.name, m.result, tuple(zip(m.types, m.params))) for m in methods]}
    interfaces["IUnknown"] = {"iid": abi.IID_IUNKNOWN}
    interfaces["IClassFactory"] = {"iid": abi.IID_ICLASSFACTORY}
    versions = set()
    for source in sorted(package_dir.glob("*.py")):
        versions.update(re.findall(r"^__version__\s*=\s*[\"']([^\"']*)[\"']", source.read_text(), re.M))
    if len(versions) != 1:
        raise Unreadable(f"{len(versions)} different __version__ strings in {package_dir}, not one")
    return {"interfaces": interfaces, "clsid": abi.CLSID, "version": versions.pop(),
            "results": {name: code for code, name in abi.HRESULT_NAMES.items()},
            "noise type values": sorted(abi.NOISE_TYPES.values())}


def js_block(text, start):
    """The text of the bracketed block that opens at text[start]."""
    depth = 0
    for i in range(start, len(text)):
        depth += {"[": 1, "{": 1, "]": -1, "}": -1}.get(text[i], 0)
        if depth == 0:
            return text[start + 1:i]
    raise Unreadable("unbalanced brackets")


def js_const_block(text, name):
    m = re.search(r"(?:export\s+)?const\s+" + name + r"\s*=\s*(?:new Map\()?", text)
    if not m:
        raise Unreadable(f"cannot find the constant {name}")
    return js_block(text, m.end())


def js_methods(block, lists):
    """The ["Method", "kinds"] rows of a slot list in order, with ...NAME spreads resolved."""
    rows = []
    for m in re.finditer(r"\.\.\.(\w+)|\[\s*\"(\w+)\"\s*,\s*\"(\w*)\"\s*\]", block):
        if m.group(1):
            if m.group(1) not in lists:
                raise Unreadable(f"cannot resolve ...{m.group(1)}")
            rows += lists[m.group(1)]
        else:
            rows.append((m.group(2), m.group(3)))
    return rows


def read_javascript(path):
    text = strip_comments(path.read_text())
    results = {name: int(code, 16) for code, name in
               re.findall(r"\[\s*0x([0-9A-Fa-f]+)\s*,\s*\"(\w+)\"\s*\]", js_const_block(text, "HRESULT_NAMES"))}
    tails = {name: js_block(text, m.end() - 1).split(",")
             for m in re.finditer(r"const\s+(\w+)\s*=\s*\[", text) for name in [m.group(1)]
             if re.fullmatch(r"[\s0-9a-fA-Fx,]*", js_block(text, m.end() - 1))}
    guids = {}
    for m in re.finditer(r"(\w+)\s*:\s*\[\s*0x(\w+)\s*,\s*0x(\w+)\s*,\s*0x(\w+)\s*,\s*(\[[^\]]*\]|\w+)\s*\]",
                         js_const_block(text, "GUIDS")):
        tail = m.group(5)
        rest = tail.strip("[]").split(",") if tail.startswith("[") else tails.get(tail)
        if rest is None:
            raise Unreadable(f"cannot resolve the GUID tail {tail}")
        guids[m.group(1)] = guid_text(m.group(2), m.group(3), m.group(4), [b.strip() for b in rest])
    lists = {}
    for m in re.finditer(r"const\s+(\w+)\s*=\s*\[", text):
        block = js_block(text, m.end() - 1)
        if re.search(r"\[\s*\"\w+\"\s*,\s*\"\w*\"\s*\]", block):
            lists[m.group(1)] = js_methods(block, lists)
    tables = js_const_block(text, "INTERFACES")
    interfaces = {}
    for m in re.finditer(r"(\w+)\s*:\s*(\w+|\[)", tables):
        if m.group(2) != "[":
            interfaces[m.group(1)] = {"methods": lists.get(m.group(2), []), "iid": guids.get(m.group(1))}
            continue
        start = m.end() - 1
        interfaces[m.group(1)] = {"methods": js_methods(js_block(tables, start), lists), "iid": guids.get(m.group(1))}
    # The calls that return a value rather than an HRESULT, by interface and slot.
    value_slots = {name: [int(n) for n in re.findall(r"\d+", slots_text)] for name, slots_text in
                   re.findall(r"(\w+)\s*:\s*\[([\d\s,]*)\]", js_const_block(text, "VALUE_SLOTS"))}
    return {"interfaces": interfaces, "clsid": guids.get("CLSID_Zorvane"), "results": results,
            "value slots": value_slots}


# ---- Comparison --------------------------------------------------------------------------------

def format_method(method):
    if len(method) == 2:
        return f"{method[0]}({method[1]})"
    name, result, params = method
    return f"{result} {name}(" + ", ".join(f"{t} {n}" for t, n in params) + ")"


def compare_methods(label, got, want, first_slot):
    problems = []
    if len(got) != len(want):
        problems.append(f"{label}: {len(got)} methods, the definition has {len(want)}")
    for slot, (g, w) in enumerate(zip(got, want), start=first_slot):
        if tuple(g) != tuple(w):
            problems.append(f"{label} slot {slot}: {format_method(g)}; the definition has {format_method(w)}")
    return problems


def compare(definition, copy, what, names, full_slots=False, after_unknown=False, js=False):
    """Problems of one copy: the interfaces `names` (with methods where the copy has them), and
    every other table the copy has. A copy's methods are each interface's own (the default),
    every slot (full_slots) or every slot after IUnknown's three (after_unknown)."""
    problems = []
    if "clsid" in copy and copy["clsid"] != definition["clsid"]:
        problems.append(f"{what}: class identifier {copy['clsid']}, the definition has {definition['clsid']}")
    for name in names:
        want = definition["interfaces"][name]
        got = copy["interfaces"].get(name)
        label = f"{what}: {name}"
        if got is None:
            problems.append(f"{label}: missing")
            continue
        if got.get("iid") != want["iid"]:
            problems.append(f"{label}: identifier {got.get('iid')}, the definition has {want['iid']}")
        if "base" in got and got["base"] != want["base"]:
            problems.append(f"{label}: derives from {got['base']}, the definition from {want['base']}")
        if "methods" not in got:
            continue
        unknown = len(slots(definition, "IUnknown"))
        if full_slots:
            expected, first = slots(definition, name), 0
        elif after_unknown:
            expected, first = slots(definition, name)[unknown:], unknown
        else:
            expected = want["methods"]
            first = len(slots(definition, want["base"])) if want["base"] else 0
        if js:
            expected = [(m, "".join(JS_KINDS.get(t, "?" + t) for t, _ in params)) for m, _, params in expected]
        problems += compare_methods(label, got["methods"], expected, first)
    if "results" in copy and copy["results"] != definition["results"]:
        problems += compare_results(what, copy["results"], definition["results"])
    for key in ("rect", "codes", "version"):
        if key in copy and copy[key] != definition[key]:
            problems.append(f"{what}: {key} {copy[key]}, the definition has {definition[key]}")
    if "noise type values" in copy:
        values = sorted(v for _, v in definition["codes"])
        if copy["noise type values"] != values:
            problems.append(f"{what}: noise type values {copy['noise type values']}, the definition has {values}")
    if "value slots" in copy:
        for name in names:
            methods = slots(definition, name)
            values = [slot for slot, (_, result, _) in enumerate(methods) if result != "HRESULT" and slot >= 3]
            got = copy["value slots"].get(name, [])
            if got != values:
                problems.append(f"{what}: {name} returns values from slots {got}, the definition from slots {values}")
    return problems


def compare_results(what, got, want):
    problems = []
    for name in sorted(set(got) | set(want)):
        if name not in got:
            problems.append(f"{what}: result {name} (0x{want[name]:08X}) missing")
        elif name not in want:
            problems.append(f"{what}: result {name} (0x{got[name]:08X}) is not in the definition")
        elif got[name] != want[name]:
            problems.append(f"{what}: result {name} is 0x{got[name]:08X}, the definition has 0x{want[name]:08X}")
    return problems


def check(root):
    """Every difference between the definition and its copies under `root`, as text lines."""
    root = Path(root)
    definition = read_definition(root / DEFINITION)
    every = tuple(definition["interfaces"])
    copies = [
        (HEADER, lambda: read_header(root / HEADER), {"names": every}),
        (C_HEADER, lambda: read_c_header(root / C_HEADER), {"names": every, "full_slots": True}),
        (IDL, lambda: read_idl(root / IDL), {"names": COMPONENT_INTERFACES}),
        (PYTHON_PACKAGE, lambda: read_python(root / PYTHON_ABI, root / PYTHON_PACKAGE),
         {"names": every, "after_unknown": True}),
        (JAVASCRIPT, lambda: read_javascript(root / JAVASCRIPT), {"names": every, "full_slots": True, "js": True}),
    ]
    problems = []
    for what, read, options in copies:
        try:
            copy = read()
        except (Unreadable, OSError, SyntaxError, AttributeError) as e:
            problems.append(f"{what}: cannot read it: {e}")
            continue
        problems += compare(definition, copy, what, **options)
    return definition, problems


def emit_cpp(definition, path):
    lines = [f"// Generated from {DEFINITION} by tests/interfaces/check_interfaces.py.", ""]
    for name in COMPONENT_INTERFACES:
        lines.append(f"static const ExpectedMethod k{name}Methods[] = {{")
        for method, result, params in definition["interfaces"][name]["methods"]:
            names = ", ".join(f'L"{n}"' for _, n in params) or "nullptr"
            lines.append(f'    {{L"{method}", {"true" if result == "HRESULT" else "false"}, {len(params)}, {{{names}}}}},')
        lines.append("};")
    lines.append("static const ExpectedInterface kInterfaces[] = {")
    for name in COMPONENT_INTERFACES:
        iface = definition["interfaces"][name]
        n = len(iface["methods"])
        base = iface["base"]
        base_iid = "IID_IUnknown" if base == "IUnknown" else f"zorvane::IID_{base}"
        first = len(slots(definition, base))
        lines.append(f'    {{L"{name}", zorvane::IID_{name}, k{name}Methods, {n}, {base_iid}, {first}}},')
    lines.append("};")
    path.write_text("\n".join(lines) + "\n")


def main(argv):
    root = Path(argv[1])
    try:
        definition, problems = check(root)
    except Unreadable as e:
        print(f"{DEFINITION}: {e}", file=sys.stderr)
        return 1
    for problem in problems:
        print(problem, file=sys.stderr)
    if len(argv) > 3 and argv[2] == "--emit-cpp":
        emit_cpp(definition, Path(argv[3]))
    if problems:
        return 1
    print(f"header, C header, IDL, Python and JavaScript agree with {DEFINITION} (version {definition['version']}, "
          f"{len(definition['results'])} result names): " +
          ", ".join(f"{n} ({len(definition['interfaces'][n]['methods'])} methods)" for n in COMPONENT_INTERFACES))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
