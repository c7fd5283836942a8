#!/bin/sh
# The installed and packaged Zorvane, tested from outside the build:
#
#   check_package.sh install    BUILD WORK            cmake --install into WORK/prefix
#   check_package.sh cmake      SOURCE WORK REFERENCE a host built with find_package
#   check_package.sh pkg-config SOURCE WORK REFERENCE a host built with pkg-config
#   check_package.sh deb        BUILD WORK SOURCE REFERENCE
#                                                     the Debian package, unpacked into WORK/root
#   check_package.sh zip        BUILD WORK            the Windows zip
#
# REFERENCE is the frame that the in-tree example host rendered; every host built here, the one
# that loads the library at run time (examples/host.cpp) and the one that links it
# (examples/linked/host.cpp), must render the same pixels.
# ZORVANE_VERSION is the component's version (the build's PROJECT_VERSION), ZORVANE_PYTHON the
# Python (with NumPy) that tries the unpacked Python package.
set -eu
mode=$1
here=$(cd "$(dirname "$0")" && pwd)
version=${ZORVANE_VERSION:?ZORVANE_VERSION must give the component version}
major=${version%%.*}
fail() { printf 'check_package: %s\n' "$*" >&2; exit 1; }
has() { [ -e "$1" ] || [ -L "$1" ] || fail "missing: $1"; }
# same_frame DIR: the linked host's frame.pgm in DIR has the reference's pixels.
same_frame() { "${ZORVANE_PYTHON:-python3}" "$here/same_frame.py" "$1/frame.pgm" "$reference" || fail "linked host in $1: wrong frame"; }
# run_linked HOST DIR [ENV...]: runs the linked host in DIR, which must write frame.pgm.
run_linked() {
    host=$1 dir=$2; shift 2
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && env "$@" "$host" >/dev/null) || fail "linked host $host failed"
    same_frame "$dir"
}

case $mode in
install)
    build=$2 work=$3
    rm -rf "$work" && mkdir -p "$work"
    cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
    p=$work/prefix
    for f in lib/libzorvane.so lib/libzorvane.so.$major lib/libzorvane.so.$version include/zorvane/zorvane.h \
             include/zorvane/zorvane.idl lib/cmake/zorvane/zorvaneConfig.cmake lib/pkgconfig/zorvane.pc \
             bin/zorvane-render bin/zorvane-regsvr share/man/man1/zorvane-render.1.gz \
             share/man/man1/zorvane-regsvr.1.gz lib/python3/dist-packages/zorvane/__init__.py; do
        has "$p/$f"
    done
    [ "$(readlink "$p/lib/libzorvane.so")" = libzorvane.so.$major ] || fail "libzorvane.so is not a link to libzorvane.so.$major"
    [ "$(readlink "$p/lib/libzorvane.so.$major")" = libzorvane.so.$version ] || fail "libzorvane.so.$major is not a link to the library"
    readelf -d "$p/lib/libzorvane.so.$version" | grep -q "SONAME.*\[libzorvane\.so\.$major\]" || fail "soname is not libzorvane.so.$major"
    grep -qx "prefix=$p" "$p/lib/pkgconfig/zorvane.pc" || fail "zorvane.pc does not name the install prefix"
    ;;
cmake)
    source=$2 work=$3 reference=$4
    p=$work/prefix out=$work/cmake
    rm -rf "$out"
    cmake -S "$source/tests/package/consumer" -B "$out" -DCMAKE_PREFIX_PATH="$p" -DEXPECTED_PREFIX="$p" \
          -DHOST_SOURCE="$source/examples/host.cpp" -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON >"$work/cmake.log"
    cmake --build "$out" >>"$work/cmake.log"
    module=$(cat "$out/module-path.txt")
    case $module in "$p"/*) ;; *) fail "zorvane::zorvane is $module, not in $p" ;; esac
    grep -q -- "-I$p/include\|-isystem $p/include" "$out/CMakeFiles/host.dir/flags.make" ||
        fail "the host was not compiled with the installed header"
    "$out/host" "$out/frame.bmp" "$module" >/dev/null
    cmp "$out/frame.bmp" "$reference"
    # The linked host, as a project of its own; CMake's build-tree run path finds the library.
    linked=$work/cmake-linked
    rm -rf "$linked"
    cmake -S "$source/examples/linked" -B "$linked" -DCMAKE_PREFIX_PATH="$p" \
          -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON >>"$work/cmake.log"
    cmake --build "$linked" >>"$work/cmake.log"
    ldd "$linked/host" | grep -q "libzorvane.so.0 => $p/lib/libzorvane.so.0" ||
        fail "the linked host does not load the installed library: $(ldd "$linked/host" | grep zorvane)"
    run_linked "$linked/host" "$linked/run" -u LD_LIBRARY_PATH
    ;;
pkg-config)
    source=$2 work=$3 reference=$4
    p=$work/prefix out=$work/pkg-config
    rm -rf "$out" && mkdir -p "$out"
    export PKG_CONFIG_PATH="$p/lib/pkgconfig"
    [ "$(pkg-config --modversion zorvane)" = $version ] || fail "pkg-config reports version $(pkg-config --modversion zorvane)"
    libdir=$(pkg-config --variable=libdir zorvane)
    [ "$libdir" = "$p/lib" ] || fail "libdir is $libdir"
    # shellcheck disable=SC2046
    c++ -std=c++17 -o "$out/host" "$source/examples/host.cpp" $(pkg-config --cflags --libs zorvane) -ldl
    # No library argument: the host opens libzorvane.so from the library path.
    LD_LIBRARY_PATH="$libdir" "$out/host" "$out/frame.bmp" >/dev/null
    cmp "$out/frame.bmp" "$reference"
    # shellcheck disable=SC2046
    c++ -std=c++17 -o "$out/linked" "$source/examples/linked/host.cpp" $(pkg-config --cflags --libs zorvane)
    run_linked "$out/linked" "$out/linked-run" LD_LIBRARY_PATH="$libdir"
    ;;
deb)
    build=$2 work=$3 source=$4 reference=$5
    rm -rf "$work" && mkdir -p "$work"
    (cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log")
    deb=$(ls "$work"/zorvane_${version}_*.deb) || fail "no package in $work"
    [ "$(dpkg-deb -f "$deb" Package)" = zorvane ] || fail "package name"
    dpkg-deb -f "$deb" Depends | grep -q libstdc++6 || fail "no library dependencies: $(dpkg-deb -f "$deb" Depends)"
    r=$work/root
    dpkg-deb -x "$deb" "$r"
    for f in usr/lib/libzorvane.so usr/lib/libzorvane.so.$major usr/lib/libzorvane.so.$version \
             usr/include/zorvane/zorvane.h usr/include/zorvane/zorvane_c.h usr/include/zorvane/zorvane.idl \
             usr/lib/cmake/zorvane/zorvaneConfig.cmake usr/lib/cmake/zorvane/zorvaneTargets.cmake \
             usr/lib/pkgconfig/zorvane.pc usr/bin/zorvane-render usr/bin/zorvane-regsvr \
             usr/share/man/man1/zorvane-render.1.gz usr/share/man/man1/zorvane-regsvr.1.gz \
             usr/share/doc/zorvane/README.md usr/share/doc/zorvane/LICENSE usr/share/doc/zorvane/copyright \
             usr/share/doc/zorvane/changelog.gz usr/share/doc/zorvane/html/index.html \
             usr/share/doc/zorvane/html/structzorvane_1_1INoiseColor.html \
             usr/lib/python3/dist-packages/zorvane/__init__.py \
             usr/lib/python3/dist-packages/zorvane/_abi.py usr/lib/python3/dist-packages/zorvane/_component.py \
             usr/lib/python3/dist-packages/zorvane/py.typed; do
        has "$r/$f"
    done
    maintainer=$(dpkg-deb -f "$deb" Maintainer)
    case $maintainer in
        *@localhost*|*"<>"*|"") fail "maintainer nobody can write to: $maintainer" ;;
        *" <"*@*.*">") ;;
        *) fail "maintainer is not 'name <address>': $maintainer" ;;
    esac
    # The licence text of LICENSE, in the copyright file's format.
    grep -q '^License: Expat$' "$r/usr/share/doc/zorvane/copyright" || fail "copyright names no licence"
    grep -q '^ Permission is hereby granted, free of charge' "$r/usr/share/doc/zorvane/copyright" ||
        fail "copyright lacks the licence text"
    cmp "$r/usr/share/doc/zorvane/LICENSE" "$source/LICENSE" || fail "LICENSE differs from the source's"
    # Stripped: no symbol table and no debug sections in any binary.
    for f in usr/lib/libzorvane.so.$version usr/bin/zorvane-render usr/bin/zorvane-regsvr; do
        sections=$(readelf -S -W "$r/$f" | grep -E ' \.(symtab|debug_[a-z]+) ' || true)
        [ -z "$sections" ] || fail "$f is not stripped: $(echo "$sections" | awk '{print $2}' | tr '\n' ' ')"
    done
    # Both kinds of host, built against the unpacked tree, render the reference frame.
    hosts=$work/hosts
    mkdir -p "$hosts"
    c++ -std=c++17 -I"$r/usr/include" -o "$hosts/host" "$source/examples/host.cpp" -ldl
    "$hosts/host" "$hosts/frame.bmp" "$r/usr/lib/libzorvane.so.0" >/dev/null || fail "the dlopen host failed"
    cmp "$hosts/frame.bmp" "$reference" || fail "the dlopen host's frame differs"
    c++ -std=c++17 -I"$r/usr/include" -o "$hosts/linked" "$source/examples/linked/host.cpp" -L"$r/usr/lib" -lzorvane
    run_linked "$hosts/linked" "$hosts/linked-run" LD_LIBRARY_PATH="$r/usr/lib"
    # lintian: no errors; the warnings left are those of one package holding the library, its
    # development files and the tools (link-to-shared-library-in-wrong-package,
    # package-name-doesnt-match-sonames), of lib/ rather than the multiarch directory
    # (pkg-config-unavailable-for-cross-compilation) and of CPack's own maintainer scripts
    # (maintscript-calls-ldconfig).
    command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup installs it)"
    lintian --suppress-tags link-to-shared-library-in-wrong-package,package-name-doesnt-match-sonames,pkg-config-unavailable-for-cross-compilation,maintscript-calls-ldconfig \
        "$deb" >"$work/lintian.log" 2>&1 || true
    if grep -E '^[EW]: ' "$work/lintian.log"; then fail "lintian findings (above)"; fi
    # Nothing outside /usr, nothing of the build tree.
    [ "$(ls "$r")" = usr ] || fail "files outside /usr: $(ls "$r")"
    if dpkg-deb -c "$deb" | grep -q "$build"; then fail "the package holds build paths"; fi
    grep -qx 'prefix=/usr' "$r/usr/lib/pkgconfig/zorvane.pc" || fail "zorvane.pc prefix is not /usr"
    zcat "$r/usr/share/man/man1/zorvane-render.1.gz" | grep -q '^\.TH ZORVANE-RENDER 1' || fail "man page"
    zcat "$r/usr/share/man/man1/zorvane-render.1.gz" | grep -q 'octaves' || fail "man page lacks the options"
    # The unpacked tools and Python package run and find the unpacked library.
    store=$work/registry
    ZORVANE_REGISTRY_DIR=$store "$r/usr/bin/zorvane-regsvr" /s "$r/usr/lib/libzorvane.so.$major" || fail "zorvane-regsvr"
    ZORVANE_REGISTRY_DIR=$store "$r/usr/bin/zorvane-regsvr" /s /u "$r/usr/lib/libzorvane.so.$major" || fail "zorvane-regsvr /u"
    "$r/usr/bin/zorvane-render" color -o "$work/frame.png" --frames 1 --size 32x16 >/dev/null || fail "zorvane-render"
    [ -s "$work/frame.png" ] || fail "zorvane-render wrote nothing"
    env -u ZORVANE_MODULE PYTHONPATH="$r/usr/lib/python3/dist-packages" "${ZORVANE_PYTHON:-python3}" -c '
import sys, zorvane
root = sys.argv[1]
assert zorvane.__file__.startswith(root), zorvane.__file__
assert zorvane.module_path().startswith(root), zorvane.module_path()
assert zorvane.color(size=(8, 4), frames=3).shape == (4, 8)
' "$r" || fail "the Python package"
    ;;
man)
    # The man pages as man formats them for an 80-column terminal: no groff warning, no line
    # wider than 80 columns, every option of the tool's help an entry of a list.
    build=$2
    for page in "$build"/man/*.1.gz; do
        text=$(zcat "$page" | groff -man -Tutf8 -rLL=80n -ww -P-cbou 2>"$build/man/groff.log") ||
            fail "groff failed on $page"
        [ ! -s "$build/man/groff.log" ] || fail "groff warnings on $page: $(cat "$build/man/groff.log")"
        printf '%s\n' "$text" | /usr/bin/python3 -c '
import sys
for number, line in enumerate(sys.stdin.read().splitlines(), start=1):
    if len(line) > 80:
        sys.exit("%s: line %d is %d columns: %s" % (sys.argv[1], number, len(line), line))
' "$page" || fail "a man page is wider than 80 columns"
    done
    render=$build/man/zorvane-render.1.gz
    [ "$(zcat "$render" | grep -c '^\.TP')" -ge 40 ] || fail "zorvane-render.1 lists no options"
    for entry in '\fB\-\-octaves\fR' '\fB\-\-key\-color\fR' '\fB\-\-table16\fR' '\fB\-\-frame\-start\fR'; do
        zcat "$render" | grep -qF -- "$entry" || fail "zorvane-render.1 has no entry $entry"
    done
    if zcat "$render" | grep -q '^usage:\|^Options:\|^zorvane-render 0'; then
        fail "zorvane-render.1 holds the raw --help text"
    fi
    ;;
zip)
    build=$2 work=$3
    rm -rf "$work" && mkdir -p "$work"
    (cd "$build" && cpack -G ZIP -B "$work" >"$work/cpack.log")
    zip=$work/zorvane-$version-win32.zip
    has "$zip"
    (cd "$work" && cmake -E tar xf "$zip")
    z=$work/zorvane-$version-win32
    for f in bin/zorvane.dll bin/zorvane.tlb include/zorvane/zorvane.h include/zorvane/zorvane.idl README.md LICENSE \
             python/zorvane/__init__.py python/zorvane/_abi.py python/zorvane/_component.py python/zorvane/py.typed; do
        has "$z/$f"
    done
    cmp "$z/bin/zorvane.tlb" "$build/bin/zorvane.tlb"
    cmp "$z/bin/zorvane.dll" "$build/bin/zorvane.dll"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
echo ok
