#!/usr/bin/env python3
"""man_page.py TOOL SOURCE OUTPUT VERSION

Writes the man page SOURCE (roff) compressed to OUTPUT, with @VERSION@ filled in and every
line `.\\" help: ARGS` replaced by what `TOOL ARGS` prints, turned into a list: each option (or
command) a tagged paragraph with its description, range and default, which man then fills to
the reader's width. The help's banner, usage and example lines are left out (the page has its
own synopsis and examples), so the options listed are always the tool's own.
"""
import gzip
import re
import shlex
import subprocess
import sys


def escape(text):
    """Plain text as roff: backslashes, hyphens that are minus signs, no leading control character."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text.startswith((".", "'")) else text


# "  -o,--output TEXT REQUIRED   Output: ..." or "  color     animated ...": an entry's first line,
# its name part and its description separated by two spaces or more.
ENTRY = re.compile(r"^  (\S.*?)(?:\s{2,}(\S.*))?$")
CONTINUATION = re.compile(r"^\s{4,}(\S.*)$")


def entries(help_text):
    """(name part, description) of every option or command line of the help."""
    found = []
    for line in help_text.splitlines():
        continued = CONTINUATION.match(line)
        if continued and found:
            name, description = found[-1]
            found[-1] = (name, (description + " " + continued.group(1)).strip())
            continue
        entry = ENTRY.match(line)
        if entry:
            found.append((entry.group(1), entry.group(2) or ""))
    return found


def option_item(name, description):
    """One option: names in bold, its value in italics, then its choices, range and default."""
    words = name.split(" ", 1)
    names = [escape(n) for n in words[0].split(",")]
    value = words[1] if len(words) > 1 else ""
    notes = []
    required = value.endswith(" REQUIRED")
    if required:
        value = value[: -len(" REQUIRED")]
    default = None
    if "=" in value:
        value, default = value.split("=", 1)
    repeat = re.search(r"\] x (\d+)$", default or "")
    if repeat and default:
        default = default[: repeat.start() + 1].strip("[]")
        notes.append("%s values" % repeat.group(1))
    kind, _, constraint = value.partition(":")
    tag = ", ".join("\\fB%s\\fR" % n for n in names)
    if kind:
        tag += " \\fI%s\\fR" % escape(kind)
    if constraint.startswith("{"):
        notes.append("one of " + ", ".join(constraint.strip("{}").split(",")))
    elif constraint:
        span = re.match(r"INT in \[(-?\d+) - (-?\d+)\]", constraint)
        note = "%s to %s" % span.groups() if span else constraint
        if note not in description:
            notes.append(note)
    if required:
        notes.append("required")
    if default:
        notes.append("default " + default)
    text = description.rstrip()
    if notes and text.endswith(")"):
        # Into the description's own closing remark: "(1 or more; default 4)".
        text = text[:-1] + "; " + "; ".join(notes) + ")"
    elif notes:
        text += " (%s)" % "; ".join(notes) if text else "; ".join(notes)
    return ".TP\n%s\n%s\n" % (tag, escape(text))


def command_item(name, description):
    text = re.sub(r"\s*\(\S+ \S+ --help\)$", "", description)
    return ".TP\n\\fB%s\\fR\n%s\n" % (escape(name), escape(text))


def help_list(help_text):
    items = []
    for name, description in entries(help_text):
        if name.startswith("-"):
            items.append(option_item(name, description))
        elif re.match(r"^[a-z][a-z0-9-]*$", name):
            items.append(command_item(name, description))
    if not items:
        raise ValueError("no options or commands in the help text")
    return "".join(items)


def main(tool, source, output, version):
    page = []
    with open(source, encoding="utf-8") as f:
        for line in f:
            if line.startswith('.\\" help:'):
                args = shlex.split(line.split(":", 1)[1])
                run = subprocess.run([tool] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                if run.returncode != 0:
                    sys.exit(f"{tool} {' '.join(args)} failed ({run.returncode})")
                page.append(help_list(run.stdout))
            else:
                page.append(line.replace("@VERSION@", version))
    # mtime 0: the same sources give the same bytes.
    with open(output, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0) as out:
        out.write("".join(page).encode("utf-8"))


if __name__ == "__main__":
    main(*sys.argv[1:5])
