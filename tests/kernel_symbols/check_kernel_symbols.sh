#!/bin/sh
# check_kernel_symbols.sh NM OBJECT...
# check_kernel_symbols.sh --expect-rejected SYMBOL NM OBJECT...
#
# Reads the symbols of row-kernel objects compiled with instruction-set flags and fails on any
# that another file could share: a weak or unique definition (an inline function or variable of
# another header, whose copy compiled with these flags the linker may keep for the whole
# module), or any external definition but the file's installer, Install<Set>Kernels. Every
# offending symbol is named with its object.
#
# With --expect-rejected the check must fail and name SYMBOL: the test that shows the check
# catches a planted shared inline.
set -u
expect=
if [ "${1:-}" = "--expect-rejected" ]; then expect=$2; shift 2; fi
nm=$1; shift
[ $# -gt 0 ] || { echo "no objects to check"; exit 1; }
report=$(mktemp)
trap 'rm -f "$report"' EXIT
rc=0
for object in "$@"; do
  [ -s "$object" ] || { echo "missing object: $object"; rc=1; continue; }
  if ! symbols=$("$nm" -C --defined-only "$object"); then echo "$nm failed on $object"; rc=1; continue; fi
  # nm lines: [address] type name. Lower-case types are local, except the weak and unique ones.
  printf '%s\n' "$symbols" | awk -v object="$object" '
    NF >= 2 {
      if ($1 ~ /^[0-9a-fA-F]+$/ && NF >= 3) { type = $2; name = $0; sub(/^[^ ]+ [^ ]+ /, "", name) }
      else { type = $1; name = $0; sub(/^[^ ]+ /, "", name) }
      if (type ~ /^[WwVvui]$/) { printf "%s: weak or shared symbol (%s) %s\n", object, type, name; next }
      if (type ~ /^[A-Z]$/ && name !~ /^zorvane::kernels::Install[A-Za-z0-9]*Kernels\(/) {
        printf "%s: external symbol (%s) %s; a kernel file defines only its installer\n", object, type, name
      }
    }' >> "$report"
done
if [ -n "$expect" ]; then
  if [ $rc -eq 0 ] && [ -s "$report" ] && grep -qF "$expect" "$report"; then
    echo "rejected as it must be:"; cat "$report"; exit 0
  fi
  echo "the check did not reject $expect:"; cat "$report"; exit 1
fi
if [ -s "$report" ]; then
  cat "$report"
  echo "kernel files compiled with instruction-set flags must give every function internal linkage and"
  echo "call no inline function of the other headers (src/kernels/kept_columns.h)"
  rc=1
fi
[ $rc -eq 0 ] && echo "$# kernel objects: no weak or shared symbol, nothing external but the installers"
exit $rc
