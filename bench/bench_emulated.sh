#!/usr/bin/env bash
# The renderers' benchmarks of the aarch64 build, run under qemu-user (scripts/bench --aarch64).
# An emulated run says nothing of real ARM speed: qemu translates each instruction, and its
# cost per instruction is not the hardware's. Only the ratio of the selected (NEON) kernels to
# the portable ones forced through the kernel table in the same process is printed, and even
# that is distorted (bench/bench_ratios.py says how). Extra arguments go to the benchmark
# program (e.g. --benchmark_filter=colour).
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in aarch64-linux-gnu-g++ qemu-aarch64; do
  command -v "$tool" >/dev/null || { echo "bench --aarch64: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
dpkg-query -W -f='${Status}' libbenchmark-dev:arm64 2>/dev/null | grep -q 'install ok installed' ||
  { echo "bench --aarch64: libbenchmark-dev:arm64 is missing (scripts/setup installs it)" >&2; exit 1; }
cmake --preset aarch64 >/dev/null
# A failed build stops here, so that no earlier bench_render is measured in its place.
cmake --build build/aarch64 -j4 --target bench_render >/dev/null
out=$(mktemp)
store=$(mktemp -d)
trap 'rm -rf "$out" "$store"' EXIT
# As scripts/bench does: one core, the rounds of all rows interleaved, the medians reported.
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "${ZORVANE_BENCH_CPU:-2}"); fi
ZORVANE_REGISTRY_DIR=$store "${pin[@]}" scripts/aarch64-run build/aarch64/bin/bench_render \
  --benchmark_filter='^(selected|portable)/' --benchmark_min_time="${ZORVANE_BENCH_MIN_TIME:-0.1}" \
  --benchmark_repetitions="${ZORVANE_BENCH_REPETITIONS:-3}" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_out="$out" --benchmark_out_format=json "$@" >&2
"${ZORVANE_PYTHON:-python3}" bench/bench_ratios.py "$out"
