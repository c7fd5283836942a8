#!/bin/sh
# zorvane-regsvr against the built library in a private store: register, unregister, and
# unregister again (the class is gone, so it fails and says why).
set -eu
tool=$1
lib=$2
store=$(mktemp -d)
trap 'rm -rf "$store"' EXIT
export ZORVANE_REGISTRY_DIR="$store"
"$tool" "$lib" | grep -q succeeded
ls "$store/HKEY_CLASSES_ROOT/CLSID/{A4002537-C66A-45EA-B9D9-8B1205D1DAE3}/InprocServer32" | grep -q value
"$tool" /u "$lib" | grep -q succeeded
[ ! -d "$store/HKEY_CLASSES_ROOT/CLSID/{A4002537-C66A-45EA-B9D9-8B1205D1DAE3}" ]
if "$tool" --unregister "$lib" 2>"$store/err"; then exit 1; fi
grep -q '0x80040201' "$store/err"
if "$tool" /u "$store/missing.so" 2>/dev/null; then exit 1; fi
echo ok
