#!/usr/bin/env python3
"""Prints the speed of the selected kernels relative to the portable ones from the JSON output
of bench_render, for a run under an emulator (bench/bench_emulated.sh).

Under emulation the times themselves mean nothing for the real processor, so no time is
printed: for every renderer and octave count, how many times faster the kernels the emulated
processor selects are than the portable kernels forced through the kernel table in the same
process (the medians when there are repetitions), and the median of those ratios.
"""
import json
import statistics
import sys

from bench_table import entries


def main():
    data = json.load(open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin)
    rates, order = {}, []
    for name, rate in entries(data):
        parts = name.split("/")
        if parts[0] not in ("selected", "portable") or len(parts) < 3:
            continue
        key = (parts[1], int(parts[2]))
        rates[(parts[0], key)] = rate
        if key not in order:
            order.append(key)
    context = data.get("context", {})
    if context.get("rows"):
        listed = [(r.rsplit("/", 1)[0], int(r.rsplit("/", 1)[1])) for r in context["rows"].split(";")]
        order = [key for key in listed if key in order] + [key for key in order if key not in listed]
    selected = context.get("kernels", "?")

    print(f"EMULATED: aarch64 under qemu-user on an x86-64 machine; kernels selected: {selected}.")
    print("The times say nothing of real ARM speed and are not shown: only the ratio of the selected")
    print("kernels to the portable ones in the same emulated process. That ratio is distorted too: qemu")
    print("emulates many vector instructions (table lookups, widening multiplies, division) by calling")
    print("helper functions, so vector code looks slower than on an ARM processor. Frames of 256 x 256,")
    print("one thread.")
    print()
    header = f"| {'renderer':<28} | {'octaves':>7} | {selected + ' / portable':>19} |"
    print(header)
    print("|" + "|".join("-" * len(c) for c in header.split("|")[1:-1]) + "|")
    ratios = []
    for key in order:
        s, p = rates.get(("selected", key)), rates.get(("portable", key))
        if s is None or p is None:
            continue
        ratios.append(s / p)
        name, octaves = key
        print(f"| {name:<28} | {octaves:>7} | {s / p:>18.2f}x |")
    if ratios:
        print()
        print(f"median of the ratios: {statistics.median(ratios):.2f}x over {len(ratios)} rows")


if __name__ == "__main__":
    main()
