#!/usr/bin/env python3
"""man_page.py TOOL SOURCE OUTPUT VERSION

Writes the man page SOURCE (roff) compressed to OUTPUT, with @VERSION@ filled in and every
line `.\\" help: ARGS` replaced by what `TOOL ARGS` prints, as a literal block.
"""
import gzip
import shlex
import subprocess
import sys


def literal(text):
    lines = []
    for line in text.rstrip("\n").split("\n"):
        line = line.replace("\\", "\\e").replace("-", "\\-")
        if line.startswith((".", "'")):
            line = "\\&" + line
        lines.append(line)
    return ".nf\n" + "\n".join(lines) + "\n.fi\n"


def main(tool, source, output, version):
    page = []
    with open(source, encoding="utf-8") as f:
        for line in f:
            if line.startswith('.\\" help:'):
                args = shlex.split(line.split(":", 1)[1])
                run = subprocess.run([tool] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                if run.returncode != 0:
                    sys.exit(f"{tool} {' '.join(args)} failed ({run.returncode})")
                page.append(literal(run.stdout))
            else:
                page.append(line.replace("@VERSION@", version))
    # mtime 0: the same sources give the same bytes.
    with open(output, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0) as out:
        out.write("".join(page).encode("utf-8"))


if __name__ == "__main__":
    main(*sys.argv[1:5])
