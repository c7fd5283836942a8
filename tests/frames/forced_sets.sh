#!/bin/sh
# forced_sets.sh [EMULATOR] FRAME_CHECKSUMS
# Runs frame_checksums once with the portable kernels forced through ZORVANE_KERNELS and once
# with each other kernel set forced, and compares their frames: every set must give the portable
# kernels' bytes. A set the processor or the build lacks is refused by the module's load (a
# warning on stderr); it is then skipped, and said so.
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# run_forced COMMAND...: the command with the set in $forced forced.
forced=""
run_forced() { ZORVANE_REGISTRY_DIR=$dir ZORVANE_KERNELS=$forced "$@" > "$dir/$forced.txt" 2> "$dir/$forced.err"; }
forced=portable; run_forced "$@" || { echo "frame_checksums failed with the portable kernels:"; cat "$dir/portable.err"; grep FAILED "$dir/portable.txt"; exit 1; }
if [ -s "$dir/portable.err" ]; then echo "forcing the portable kernels warned:"; cat "$dir/portable.err"; exit 1; fi
lines=$(wc -l < "$dir/portable.txt")
[ "$lines" -gt 0 ] || { echo "frame_checksums printed no frames"; exit 1; }
rc=0
compared=""
for set in mmx sse2 avx2 avx512 neon simd128; do
  forced=$set; run_forced "$@"; status=$?
  if grep -q refused "$dir/$set.err"; then
    echo "skipped $set: $(sed 's/^zorvane: //' "$dir/$set.err")"
    continue
  fi
  if [ $status -ne 0 ]; then echo "frame_checksums failed with $set forced:"; cat "$dir/$set.err"; grep FAILED "$dir/$set.txt"; rc=1; continue; fi
  if ! diff "$dir/portable.txt" "$dir/$set.txt" > "$dir/diff.txt"; then
    echo "frames that differ with $set forced (< portable, > $set):"
    cat "$dir/diff.txt"
    rc=1
  fi
  compared="$compared $set"
done
[ $rc -eq 0 ] && echo "$lines frames and point sets equal to the portable kernels' with each of:$compared"
exit $rc
