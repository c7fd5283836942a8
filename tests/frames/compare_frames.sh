#!/bin/sh
# compare_frames.sh NATIVE_PROGRAM CROSS_COMMAND...
# Runs frame_checksums of the build for this machine and the cross-built one (through its
# emulator) and compares their lines: the same set-ups must give the same frames. Names every
# set-up and frame that differs.
set -u
native=$1; shift
if [ ! -x "$native" ]; then
  echo "no frame_checksums at $native: build the native preset first (cmake --preset native && cmake --build build/native)"
  exit 1
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ZORVANE_REGISTRY_DIR=$dir "$native" > "$dir/native.txt"; native_rc=$?
ZORVANE_REGISTRY_DIR=$dir "$@" > "$dir/cross.txt"; cross_rc=$?
rc=0
[ $native_rc -eq 0 ] || { echo "the native program failed (exit $native_rc):"; grep FAILED "$dir/native.txt"; rc=1; }
[ $cross_rc -eq 0 ] || { echo "the cross-built program failed (exit $cross_rc):"; grep FAILED "$dir/cross.txt"; rc=1; }
lines=$(wc -l < "$dir/native.txt")
if [ "$lines" -eq 0 ]; then echo "the native program printed no frames"; rc=1; fi
if ! diff "$dir/native.txt" "$dir/cross.txt" > "$dir/diff.txt"; then
  echo "frames that differ (< native, > cross-built):"
  cat "$dir/diff.txt"
  rc=1
fi
[ $rc -eq 0 ] && echo "$lines frames and point sets equal"
exit $rc
