#!/usr/bin/env python3
"""Prints the speed of the selected kernels relative to the portable ones from the JSON output
of bench_render, for a run under an emulator (bench/bench_emulated.sh).

Under emulation the times themselves mean nothing for the real processor, so no time is
printed: for every renderer and octave count, how many times faster the kernels the emulated
processor selects are than the portable kernels forced through the kernel table in the same
process, and the median of those ratios.
"""
import json
import statistics
import sys


def main():
    data = json.load(open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin)
    selected, portable, order = {}, {}, []
    for entry in data["benchmarks"]:
        if entry.get("error_occurred"):
            print(f"error: {entry['name']}: {entry.get('error_message', '')}", file=sys.stderr)
            continue
        if entry.get("run_type", "iteration") != "iteration":
            continue
        kind, name, octaves = entry["name"].split("/")[:3]
        if kind not in ("selected", "portable"):
            continue
        key = (name, int(octaves))
        (selected if kind == "selected" else portable)[key] = float(entry["items_per_second"])
        if key not in order:
            order.append(key)

    print("EMULATED: aarch64 under qemu-user on an x86-64 machine. The times say nothing of real ARM")
    print("speed and are not shown; only the ratio of the selected kernels to the portable ones in the")
    print("same emulated process (which emulation distorts less). Frames of 256 x 256, one thread.")
    print()
    header = f"| {'renderer':<28} | {'octaves':>7} | {'selected / portable':>19} |"
    print(header)
    print("|" + "|".join("-" * len(c) for c in header.split("|")[1:-1]) + "|")
    ratios = []
    for name, octaves in order:
        s, p = selected.get((name, octaves)), portable.get((name, octaves))
        if s is None or p is None:
            continue
        ratios.append(s / p)
        print(f"| {name:<28} | {octaves:>7} | {s / p:>18.2f}x |")
    if ratios:
        print()
        print(f"median ratio: {statistics.median(ratios):.2f}x over {len(ratios)} rows")


if __name__ == "__main__":
    main()
