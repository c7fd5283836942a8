#!/usr/bin/env python3
"""Turns the JSON output of bench_render into one table.

For every renderer and octave count: nanoseconds per pixel and megapixels per second with the
kernels the processor selects, how many times faster that is than the portable kernels forced
through the kernel table, and how many memcpys of the same frame it costs. Then the threaded
renderer: frames per second of N objects on N threads and the scaling against one thread.
"""
import json
import re
import sys


def rate(entry):
    return float(entry["items_per_second"])


def processor_model():
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def main():
    data = json.load(open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin)
    selected, portable, copies, threads = {}, {}, {}, {}
    order = []
    for entry in data["benchmarks"]:
        if entry.get("error_occurred"):
            print(f"error: {entry['name']}: {entry.get('error_message', '')}", file=sys.stderr)
            continue
        if entry.get("run_type", "iteration") != "iteration":
            continue
        parts = entry["name"].split("/")
        kind = parts[0]
        if kind in ("selected", "portable"):
            key = (parts[1], int(parts[2]))
            (selected if kind == "selected" else portable)[key] = rate(entry)
            if key not in order:
                order.append(key)
        elif kind == "memcpy":
            copies[int(parts[1])] = rate(entry)
        elif kind == "threads":
            count = int(re.search(r"threads:(\d+)", entry["name"]).group(1))
            threads[count] = (f"{parts[1]}, {parts[2]} octaves", rate(entry))

    context = data.get("context", {})
    print(f"machine: {processor_model()}, {context.get('num_cpus', '?')} cpus at {context.get('mhz_per_cpu', '?')} MHz")
    print("frames of 256 x 256, one core; x portable = times faster than the portable kernels, "
          "x memcpy = cost in memcpys of the target frame")
    print()
    header = f"| {'renderer':<28} | {'octaves':>7} | {'ns/pixel':>8} | {'Mpixel/s':>8} | {'x portable':>10} | {'x memcpy':>8} |"
    print(header)
    print("|" + "|".join("-" * (len(c)) for c in header.split("|")[1:-1]) + "|")
    for name, octaves in order:
        r = selected.get((name, octaves))
        if r is None:
            continue
        p = portable.get((name, octaves))
        bits = 32 if "32-bit" in name else 16 if "16-bit" in name else 8
        c = copies.get(bits)
        speedup = f"{r / p:.1f}" if p else "-"
        versus_copy = f"{c / r:.1f}" if c else "-"
        print(f"| {name:<28} | {octaves:>7} | {1e9 / r:>8.3f} | {r / 1e6:>8.1f} | {speedup:>10} | {versus_copy:>8} |")
    if threads:
        print()
        header = f"| {'threads (one object each)':<36} | {'N':>2} | {'Mpixel/s':>8} | {'scaling':>7} | {'scaling / N':>11} |"
        print(header)
        print("|" + "|".join("-" * (len(c)) for c in header.split("|")[1:-1]) + "|")
        one = threads.get(1, (None, None))[1]
        for count in sorted(threads):
            what, r = threads[count]
            scaling = r / one if one else float("nan")
            print(f"| {what:<36} | {count:>2} | {r / 1e6:>8.1f} | {scaling:>7.2f} | {scaling / count:>11.2f} |")


if __name__ == "__main__":
    main()
