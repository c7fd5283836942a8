#!/usr/bin/env python3
"""Sets the Windows DLL under Wine beside the shared library on the same processor.

Reads the --times output of bench_baseline from alternating runs (native, Wine, native, Wine,
...; the file names say which) and prints per row the median time per pixel of each and the
ratio DLL / shared library: the median of the pairs' ratios (one pair per native run and the Wine
run after it), with their lowest and highest.

    bench_wine.py native1.txt wine1.txt [native2.txt wine2.txt ...]
"""
import statistics
import sys


def read(path):
    rows = {}
    for line in open(path):
        if line.startswith("#"):
            continue
        parts = line.rstrip("\n").split("\t")
        if len(parts) < 2:
            continue
        if parts[1].startswith("FAILED"):
            rows[parts[0]] = None
            continue
        rows[parts[0]] = [float(t) for t in parts[1].split()[1:]]
    return rows


def main():
    paths = sys.argv[1:]
    pairs = [(read(paths[i]), read(paths[i + 1])) for i in range(0, len(paths) - 1, 2)]
    for label, path in (("shared library", paths[0]), ("DLL", paths[1])):
        for line in open(path):
            if line.startswith("# "):
                print(f"{label}: {line[2:].strip()}")
                break
    print()
    order = list(pairs[0][0])
    print(f"| {'renderer':<30} | {'shared ns/px':>12} | {'DLL ns/px':>9} | {'DLL / shared':>18} |")
    print(f"|{'-' * 32}|{'-' * 14}|{'-' * 11}|{'-' * 20}|")
    status = 0
    for row in order:
        native = [t for n, _ in pairs if n.get(row) for t in n[row]]
        wine = [t for _, w in pairs if w.get(row) for t in w[row]]
        ratios = [statistics.median(w[row]) / statistics.median(n[row]) for n, w in pairs if n.get(row) and w.get(row)]
        if not ratios:
            print(f"| {row:<30} | FAILED |")
            status = 1
            continue
        spread = f"{statistics.median(ratios):.2f} ({min(ratios):.2f}-{max(ratios):.2f})"
        print(f"| {row:<30} | {statistics.median(native):>12.3f} | {statistics.median(wine):>9.3f} | {spread:>18} |")
    return status


if __name__ == "__main__":
    sys.exit(main())
