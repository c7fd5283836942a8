#!/usr/bin/env python3
"""Keeps the three descriptions of the component's interfaces in step.

The C++ header (include/zorvane/zorvane.h) is the reference. The IDL description
(include/zorvane/zorvane.idl) and the Python bindings' slot tables (python/zorvane/_abi.py)
must name the same identifiers, the same interfaces with the same methods in the same slot
order, with the same argument names and 32-bit argument types.

    check_interfaces.py ROOT                    compare, exit 1 on any difference
    check_interfaces.py ROOT --emit-cpp FILE    also write the header's tables as C++ for the
                                                type-library test
"""
import importlib.util
import re
import sys
from pathlib import Path

# Argument and result types in one spelling: i32, u32, i32*, u32*, void*, const void*, Rect*, ...
HEADER_TYPES = {"std::int32_t": "i32", "std::uint32_t": "u32", "HRESULT": "HRESULT"}
IDL_TYPES = {"unsigned long": "u32", "long": "i32", "HRESULT": "HRESULT"}


def canonical(text, table):
    text = " ".join(text.split())
    pointer = text.endswith("*")
    base = text.rstrip("*").strip()
    const = base.startswith("const ")
    if const:
        base = base[len("const "):]
    base = table.get(base, base)
    return ("const " if const else "") + base + ("*" if pointer else "")


def split_params(text, table, strip_attributes=False):
    params = []
    for part in (p.strip() for p in text.split(",")):
        if not part:
            continue
        if strip_attributes:
            part = re.sub(r"\[[^\]]*\]", "", part).strip()
        match = re.fullmatch(r"(.+?[\s*&])(\w+)", part)
        if not match:
            raise ValueError(f"cannot read the argument '{part}'")
        params.append((canonical(match.group(1), table), match.group(2)))
    return params


def guid_text(d1, d2, d3, rest):
    rest = [int(b, 16) for b in rest]
    return "%08X-%04X-%04X-%02X%02X-%s" % (int(d1, 16), int(d2, 16), int(d3, 16), rest[0], rest[1],
                                           "".join("%02X" % b for b in rest[2:]))


def read_header(path):
    text = path.read_text()
    guids = {}
    for m in re.finditer(r"inline constexpr GUID (\w+) = \{0x(\w+), 0x(\w+), 0x(\w+), \{([^}]*)\}\};", text):
        guids[m.group(1)] = guid_text(m.group(2), m.group(3), m.group(4), [b.strip() for b in m.group(5).split(",")])
    interfaces = []
    for m in re.finditer(r"struct (I\w+) : (\w+) \{(.*?)\n\};", text, re.S):
        if m.group(1) == "IClassFactory":
            continue
        methods = []
        for mm in re.finditer(r"virtual\s+(.+?)\s+ZORVANE_CALL\s+(\w+)\((.*?)\)\s*=\s*0;", m.group(3), re.S):
            methods.append((mm.group(2), canonical(mm.group(1), HEADER_TYPES), split_params(mm.group(3), HEADER_TYPES)))
        interfaces.append({"name": m.group(1), "base": m.group(2), "methods": methods,
                           "iid": guids.get("IID_" + m.group(1))})
    rect = re.search(r"struct Rect \{(.*?)\};", text, re.S).group(1)
    rect_fields = re.findall(r"std::int32_t (\w+);", rect)
    enum = re.search(r"enum NoiseTypeCode : std::int32_t \{(.*?)\};", text, re.S).group(1)
    codes = [(n, int(v)) for n, v in re.findall(r"(\w+) = (\d+)", enum)]
    return {"interfaces": interfaces, "clsid": guids.get("CLSID_Zorvane"), "rect": rect_fields, "codes": codes}


def read_idl(path):
    text = re.sub(r"/\*.*?\*/", "", path.read_text(), flags=re.S)
    interfaces = []
    for m in re.finditer(r"\[([^\]]*)\]\s*interface\s+(\w+)\s*:\s*(\w+)\s*\{(.*?)\n\}", text, re.S):
        uuid = re.search(r"uuid\(([^)]*)\)", m.group(1))
        methods = []
        for mm in re.finditer(r"(HRESULT|unsigned long|long)\s+(\w+)\((.*?)\);", m.group(4), re.S):
            methods.append((mm.group(2), canonical(mm.group(1), IDL_TYPES),
                            split_params(mm.group(3), IDL_TYPES, strip_attributes=True)))
        interfaces.append({"name": m.group(2), "base": m.group(3), "methods": methods,
                           "iid": uuid.group(1).upper() if uuid else None})
    coclass = re.search(r"uuid\(([^)]*)\)[^\]]*\]\s*coclass\s+Zorvane\b", text, re.S)
    rect = re.search(r"typedef struct Rect \{(.*?)\} Rect;", text, re.S).group(1)
    enum = re.search(r"typedef enum NoiseTypeCode \{(.*?)\} NoiseTypeCode;", text, re.S).group(1)
    return {"interfaces": interfaces, "clsid": coclass.group(1).upper() if coclass else None,
            "rect": re.findall(r"long (\w+);", rect),
            "codes": [(n, int(v)) for n, v in re.findall(r"(\w+) = (\d+)", enum)]}


def read_python(path):
    module_spec = importlib.util.spec_from_file_location("zorvane_abi", path)
    abi = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(abi)
    interfaces = []
    for name, methods in abi.INTERFACES.items():
        interfaces.append({"name": name, "base": "IUnknown", "iid": abi.IIDS[name],
                           "methods": [(m.name, m.result, list(zip(m.types, m.params))) for m in methods]})
    return {"interfaces": interfaces, "clsid": abi.CLSID}


def compare(reference, other, what):
    problems = []
    if reference["clsid"] != other["clsid"]:
        problems.append(f"{what}: class identifier {other['clsid']}, the header has {reference['clsid']}")
    ref = {i["name"]: i for i in reference["interfaces"]}
    names = [i["name"] for i in other["interfaces"]]
    if sorted(names) != sorted(ref):
        problems.append(f"{what}: interfaces {names}, the header has {list(ref)}")
    for iface in other["interfaces"]:
        want = ref.get(iface["name"])
        if want is None:
            continue
        label = f"{what}: {iface['name']}"
        if iface["iid"] != want["iid"]:
            problems.append(f"{label}: identifier {iface['iid']}, the header has {want['iid']}")
        if iface["base"] != want["base"]:
            problems.append(f"{label}: derives from {iface['base']}, the header from {want['base']}")
        if len(iface["methods"]) != len(want["methods"]):
            problems.append(f"{label}: {len(iface['methods'])} methods, the header has {len(want['methods'])}")
        for slot, (got, exp) in enumerate(zip(iface["methods"], want["methods"]), start=3):
            if got != exp:
                problems.append(f"{label} slot {slot}: {format_method(got)}; the header has {format_method(exp)}")
    for key in ("rect", "codes"):
        if key in other and other[key] != reference[key]:
            problems.append(f"{what}: {key} {other[key]}, the header has {reference[key]}")
    return problems


def format_method(method):
    name, result, params = method
    return f"{result} {name}(" + ", ".join(f"{t} {n}" for t, n in params) + ")"


def emit_cpp(header, path):
    lines = ["// Generated from include/zorvane/zorvane.h by tests/interfaces/check_interfaces.py.", ""]
    for iface in header["interfaces"]:
        lines.append(f"static const ExpectedMethod k{iface['name']}Methods[] = {{")
        for name, result, params in iface["methods"]:
            names = ", ".join(f'L"{n}"' for _, n in params) or "nullptr"
            lines.append(f'    {{L"{name}", {"true" if result == "HRESULT" else "false"}, {len(params)}, {{{names}}}}},')
        lines.append("};")
    lines.append("static const ExpectedInterface kInterfaces[] = {")
    for iface in header["interfaces"]:
        n = len(iface["methods"])
        lines.append(f'    {{L"{iface["name"]}", zorvane::IID_{iface["name"]}, k{iface["name"]}Methods, {n}}},')
    lines.append("};")
    path.write_text("\n".join(lines) + "\n")


def main(argv):
    root = Path(argv[1])
    header = read_header(root / "include/zorvane/zorvane.h")
    if len(header["interfaces"]) != 3 or not all(i["iid"] for i in header["interfaces"]) or not header["clsid"]:
        print("cannot read the interfaces and identifiers of the header", file=sys.stderr)
        return 1
    problems = compare(header, read_idl(root / "include/zorvane/zorvane.idl"), "zorvane.idl")
    problems += compare(header, read_python(root / "python/zorvane/_abi.py"), "python/zorvane/_abi.py")
    for problem in problems:
        print(problem, file=sys.stderr)
    if len(argv) > 3 and argv[2] == "--emit-cpp":
        emit_cpp(header, Path(argv[3]))
    if problems:
        return 1
    print("header, IDL and Python slot tables agree: " +
          ", ".join(f"{i['name']} ({len(i['methods'])} methods)" for i in header["interfaces"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
