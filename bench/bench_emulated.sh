#!/usr/bin/env bash
# The renderers' benchmarks of the aarch64 build, run under qemu-user (scripts/bench --aarch64).
# An emulated run says nothing of real ARM speed: qemu translates each instruction, and its
# cost per instruction is not the hardware's. What survives is the ratio of the selected
# (NEON) kernels to the portable ones forced through the kernel table in the same process,
# which emulation distorts less; only those ratios are printed. Extra arguments go to the
# benchmark program (e.g. --benchmark_filter=colour).
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in aarch64-linux-gnu-g++ qemu-aarch64; do
  command -v "$tool" >/dev/null || { echo "bench --aarch64: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
cmake --preset aarch64 >/dev/null
cmake --build build/aarch64 -j4 --target bench_render >/dev/null 2>&1 || true
if [ ! -x build/aarch64/bin/bench_render ]; then
  echo "bench --aarch64: no bench_render in build/aarch64 (it needs libbenchmark-dev:arm64, which scripts/setup installs)" >&2
  exit 1
fi
out=$(mktemp)
store=$(mktemp -d)
trap 'rm -rf "$out" "$store"' EXIT
ZORVANE_REGISTRY_DIR=$store scripts/aarch64-run build/aarch64/bin/bench_render \
  --benchmark_filter='^(selected|portable)/' --benchmark_min_time=0.2 \
  --benchmark_out="$out" --benchmark_out_format=json "$@" >&2
python3 bench/bench_ratios.py "$out"
