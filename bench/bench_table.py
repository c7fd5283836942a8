#!/usr/bin/env python3
"""Turns the JSON output of bench_render into one table.

For every renderer and octave count: nanoseconds per pixel and megapixels per second with the
kernels the module's load selected; how many times faster that is than the portable kernels and
(where the selection is wider) than the AVX2 width; for a packed row, how many times faster it is
than the scalar row of the same renderer; for a row with a period, how its speed compares with
the same renderer without; and what it costs in warm memcpys and in plain stores of a frame of
the target's size. With repetitions the
medians are used. Then the threaded renderer: frames per second of N objects on N threads and
the scaling against one thread.
"""
import json
import re
import sys


def processor_model():
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def entries(data):
    """(name, items per second) of every result: the medians when there are repetitions."""
    results = data["benchmarks"]
    medians = [e for e in results if e.get("run_type") == "aggregate" and e.get("aggregate_name") == "median"]
    chosen = medians if medians else [e for e in results if e.get("run_type", "iteration") == "iteration"]
    for entry in results:
        if entry.get("error_occurred"):
            print(f"error: {entry['name']}: {entry.get('error_message', '')}", file=sys.stderr)
    for entry in chosen:
        if entry.get("error_occurred") or "items_per_second" not in entry:
            continue
        name = entry.get("run_name", entry["name"])
        if medians:
            name = re.sub(r"_median$", "", name)
        yield name, float(entry["items_per_second"])


def period_twin(name, octaves):
    """The row without a period that a row with one is measured against."""
    return (name[: -len(" period")], octaves)


def scalar_twin(name, octaves):
    """The scalar row a packed row is measured against."""
    base = name[: -len(" packed")]
    return (base, octaves) if octaves == 1 else (base + " octaves", octaves)


# The native row of each web bench row: the web build's objects take the packed arithmetic, as a
# native host's do by default (the 16-bit renderers have one arithmetic).
WEB_TWINS = {
    "colour 8-bit/1": ("colour 8-bit packed", 1),
    "colour 8-bit octaves/4": ("colour 8-bit packed", 4),
    "colour 32-bit octaves/4": ("colour 32-bit packed", 4),
    "colour 16-bit/1": ("colour 16-bit", 1),
    "warp 8-bit octaves/4": ("warp 8-bit packed", 4),
    "warp 32-bit octaves/4": ("warp 32-bit packed", 4),
}


def web_table(path, rates):
    print()
    print("the WebAssembly build under node (same core, after the native rounds): ns/pixel with the portable and "
          "the SIMD128 kernels, against the native library with the kernels its load selected (x native) and, where "
          "that is wider, with its AVX2 width (x AVX2)")
    print()
    print(f"| {'renderer (default arithmetic)':<30} | {'native':>7} | {'web portable':>12} | {'web SIMD128':>11} | "
          f"{'x native':>8} | {'AVX2':>6} | {'x AVX2':>6} |")
    print(f"|{'-' * 32}|{'-' * 9}|{'-' * 14}|{'-' * 13}|{'-' * 10}|{'-' * 8}|{'-' * 8}|")

    def ns(kind, twin):
        rate = rates.get((kind, twin)) if twin else None
        return 1e9 / rate if rate else None

    for line in open(path):
        parts = line.split()
        if len(parts) < 3:
            continue
        name, portable, simd = " ".join(parts[:-2]), float(parts[-2]), float(parts[-1])
        twin = WEB_TWINS.get(name)
        native_ns, avx2_ns = ns("selected", twin), ns("avx2", twin)
        cells = [f"{native_ns:.3f}" if native_ns else "-", f"{portable:.3f}", f"{simd:.3f}",
                 f"{simd / native_ns:.2f}" if native_ns else "-", f"{avx2_ns:.3f}" if avx2_ns else "-",
                 f"{simd / avx2_ns:.2f}" if avx2_ns else "-"]
        print(f"| {name:<30} | {cells[0]:>7} | {cells[1]:>12} | {cells[2]:>11} | {cells[3]:>8} | {cells[4]:>6} | "
              f"{cells[5]:>6} |")


def main():
    args = sys.argv[1:]
    web = threaded = None
    if "--web" in args:
        at = args.index("--web")
        web = args[at + 1]
        del args[at:at + 2]
    if "--threads" in args:
        at = args.index("--threads")
        threaded = args[at + 1]
        del args[at:at + 2]
    data = json.load(open(args[0]) if args else sys.stdin)
    rates, floors, threads = {}, {}, {}
    order = []
    results = list(entries(data))
    if threaded:
        results += list(entries(json.load(open(threaded))))
    for name, rate in results:
        parts = name.split("/")
        kind = parts[0]
        if kind in ("memcpy", "store"):
            floors[(kind, int(parts[1]))] = rate
        elif kind == "threads":
            count = int(re.search(r"threads:(\d+)", name).group(1))
            threads[count] = (f"{parts[1]}, {parts[2]} octaves", rate)
        else:
            key = (parts[1], int(parts[2]))
            rates[(kind, key)] = rate
            if key not in order:
                order.append(key)

    context = data.get("context", {})
    if context.get("rows"):
        listed = [(r.rsplit("/", 1)[0], int(r.rsplit("/", 1)[1])) for r in context["rows"].split(";")]
        order = [key for key in listed if key in order] + [key for key in order if key not in listed]
    print(f"processor: {context.get('processor') or processor_model()}, {context.get('num_cpus', '?')} cpus at "
          f"{context.get('mhz_per_cpu', '?')} MHz; kernels selected: {context.get('kernels', '?')}")
    print("frames of 256 x 256, one core; x portable / x AVX2 = times faster than the portable kernels and the AVX2 "
          "width of the same kernels; x scalar = a packed row against the scalar row of its renderer; x no period = "
          "a row with a period (64 x 64 x 32) against the same renderer without; x memcpy / x store = cost in warm "
          "memcpys / plain stores of the target frame")
    print()
    columns = ["renderer", "octaves", "ns/pixel", "Mpixel/s", "x portable", "x AVX2", "x scalar",
               "x no period", "x memcpy", "x store"]
    widths = [35, 7, 8, 8, 10, 6, 8, 11, 8, 7]
    print("| " + " | ".join(f"{c:<{w}}" if i == 0 else f"{c:>{w}}" for i, (c, w) in enumerate(zip(columns, widths))) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")

    def ratio(a, b):
        return f"{a / b:.2f}" if a and b else "-"

    for name, octaves in order:
        r = rates.get(("selected", (name, octaves)))
        if r is None:
            continue
        bits = 32 if "32-bit" in name else 16 if "16-bit" in name else 8
        twin = rates.get(("selected", scalar_twin(name, octaves))) if name.endswith(" packed") else None
        unperiodic = rates.get(("selected", period_twin(name, octaves))) if name.endswith(" period") else None
        cells = [name, str(octaves), f"{1e9 / r:.3f}", f"{r / 1e6:.1f}",
                 ratio(r, rates.get(("portable", (name, octaves)))),
                 ratio(r, rates.get(("avx2", (name, octaves)))),
                 ratio(r, twin),
                 ratio(r, unperiodic),
                 ratio(floors.get(("memcpy", bits)), r),
                 ratio(floors.get(("store", bits)), r)]
        print("| " + " | ".join(f"{c:<{w}}" if i == 0 else f"{c:>{w}}" for i, (c, w) in enumerate(zip(cells, widths))) + " |")
    if floors:
        print()
        print("floors: " + ", ".join(f"{kind} {bits}-bit {1e9 / rate:.3f} ns/pixel"
                                     for (kind, bits), rate in sorted(floors.items())))
    if threads:
        print()
        print("objects on N threads, unpinned:")
        header = f"| {'threads (one object each)':<36} | {'N':>2} | {'Mpixel/s':>8} | {'scaling':>7} | {'scaling / N':>11} |"
        print(header)
        print("|" + "|".join("-" * (len(c)) for c in header.split("|")[1:-1]) + "|")
        one = threads.get(1, (None, None))[1]
        for count in sorted(threads):
            what, r = threads[count]
            scaling = r / one if one else float("nan")
            print(f"| {what:<36} | {count:>2} | {r / 1e6:>8.1f} | {scaling:>7.2f} | {scaling / count:>11.2f} |")
    if web:
        web_table(web, rates)


if __name__ == "__main__":
    main()
