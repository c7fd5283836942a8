#!/usr/bin/env python3
"""Fails on an interface method of a public header without its reference comment.

Every `virtual ... Method(...) = 0;` and every exported function of the header must follow a
block of `///` lines that describes it, gives each of its parameters by name (`@param name`,
no name that is not a parameter) and says what it returns (`@retval CODE` for each result, or
`@return`). Each fault is printed with the line, the interface and the method.

    check_header_docs.py HEADER...
"""
import re
import sys
from pathlib import Path

DECLARATION = re.compile(r"^\s*(?:virtual\s+)?(?P<result>[\w:]+)\s+(?:ZORVANE_\w+\s+)?(?P<name>\w+)\((?P<params>[^)]*)\)"
                         r"\s*(?:=\s*0\s*)?;", re.S)


def parameter_names(text):
    names = []
    for part in (p.strip() for p in text.split(",")):
        if part and part != "void":
            names.append(re.search(r"(\w+)\s*$", part).group(1))
    return names


def faults(path):
    lines = path.read_text().splitlines()
    found, interface = [], None
    i = 0
    while i < len(lines):
        line = lines[i]
        opened = re.match(r"\s*struct (\w+)(?:\s*:\s*\w+)?\s*\{", line)
        if opened:
            interface = opened.group(1)
        is_method = re.match(r"\s*virtual\s", line)
        is_export = re.match(r"\s*ZORVANE_IMPORT\s+HRESULT\s+\w+\(", line)
        if not (is_method or is_export):
            i += 1
            continue
        start = i
        text = line
        while ";" not in text and i + 1 < len(lines):
            i += 1
            text += " " + lines[i].strip()
        declaration = DECLARATION.match(text.replace("ZORVANE_IMPORT", ""))
        i += 1
        if not declaration:
            found.append(f"{path.name}:{start + 1}: cannot read the declaration '{text.strip()}'")
            continue
        name = declaration.group("name")
        where = f"{path.name}:{start + 1}: {interface + '::' if is_method and interface else ''}{name}"
        comment = []
        j = start - 1
        while j >= 0 and lines[j].strip().startswith("///"):
            comment.insert(0, lines[j].strip()[3:].strip())
            j -= 1
        if not comment:
            found.append(f"{where} has no /// comment")
            continue
        body = " ".join(comment)
        described = [c for c in comment if c and not c.startswith("@")]
        if not described:
            found.append(f"{where}: the comment does not say what the method does")
        params = parameter_names(declaration.group("params"))
        documented = re.findall(r"@param\s+(\w+)", body)
        for p in params:
            if p not in documented:
                found.append(f"{where}: parameter '{p}' has no @param")
        for p in documented:
            if p not in params:
                found.append(f"{where}: @param '{p}' names no parameter")
        if "@retval" not in body and "@return" not in body:
            found.append(f"{where}: no @retval or @return")
        if declaration.group("result") == "HRESULT" and "@retval" not in body:
            found.append(f"{where}: returns an HRESULT but names no result code (@retval)")
    return found


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    problems = []
    for name in argv[1:]:
        problems += faults(Path(name))
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} fault(s) in the header's reference comments")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
