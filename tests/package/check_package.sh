#!/bin/sh
# The installed and packaged Zorvane, tested from outside the build:
#
#   check_package.sh install    BUILD WORK            cmake --install into WORK/prefix
#   check_package.sh cmake      SOURCE WORK REFERENCE a host built with find_package
#   check_package.sh pkg-config SOURCE WORK REFERENCE a host built with pkg-config
#   check_package.sh deb        BUILD WORK SOURCE REFERENCE
#                                                     the Debian packages, unpacked into WORK/root
#   check_package.sh zip        BUILD WORK SOURCE [REFERENCE]
#                                                     the Windows zip, its example host under Wine
#   check_package.sh wheel      BUILD WORK SOURCE     the self-contained wheel, alone in a fresh venv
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
    # The Debian packages: libzorvane0, libzorvane-dev, zorvane-tools and python3-zorvane, the
    # library in the multiarch directory. Each is unpacked into one scratch root, where hosts
    # built against the development package, the tools and the Python package run.
    build=$2 work=$3 source=$4 reference=$5
    rm -rf "$work" && mkdir -p "$work"
    (cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log")
    ma=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    arch=$(dpkg-architecture -qDEB_HOST_ARCH)
    lib=libzorvane$major
    deb_of() { ls "$work/$1_${version}_$2.deb" 2>/dev/null || fail "no package $1 in $work: $(ls "$work")"; }
    libdeb=$(deb_of $lib "$arch") devdeb=$(deb_of libzorvane-dev "$arch")
    toolsdeb=$(deb_of zorvane-tools "$arch") pydeb=$(deb_of python3-zorvane all)
    [ "$(ls "$work"/*.deb | wc -l)" = 4 ] || fail "other packages: $(ls "$work"/*.deb)"
    # Fields: sections, the dependencies between the packages, the library's own dependencies.
    field() { dpkg-deb -f "$1" "$2"; }
    [ "$(field "$libdeb" Section)" = libs ] || fail "$lib section: $(field "$libdeb" Section)"
    [ "$(field "$devdeb" Section)" = libdevel ] || fail "libzorvane-dev section: $(field "$devdeb" Section)"
    [ "$(field "$pydeb" Section)" = python ] || fail "python3-zorvane section: $(field "$pydeb" Section)"
    field "$libdeb" Depends | grep -q libstdc++6 || fail "no library dependencies: $(field "$libdeb" Depends)"
    field "$devdeb" Depends | grep -qF "$lib (= $version)" || fail "libzorvane-dev depends on $(field "$devdeb" Depends)"
    field "$toolsdeb" Depends | grep -qF "$lib (= $version)" || fail "zorvane-tools depends on $(field "$toolsdeb" Depends)"
    field "$pydeb" Depends | grep -qF "$lib (>= $version)" || fail "python3-zorvane depends on $(field "$pydeb" Depends)"
    field "$pydeb" Depends | grep -q python3-numpy || fail "python3-zorvane does not depend on NumPy"
    dpkg-deb -I "$libdeb" shlibs | grep -qx "libzorvane $major $lib (>= $version)" || fail "$lib shlibs: $(dpkg-deb -I "$libdeb" shlibs)"
    for deb in "$libdeb" "$devdeb" "$toolsdeb" "$pydeb"; do
        maintainer=$(field "$deb" Maintainer)
        case $maintainer in
            *@localhost*|*"<>"*|"") fail "maintainer nobody can write to: $maintainer" ;;
            *" <"*@*.*">") ;;
            *) fail "maintainer is not 'name <address>': $maintainer" ;;
        esac
        # Nothing outside /usr, nothing of the build tree.
        if dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/\|^\./$'; then fail "$deb: files outside /usr (above)"; fi
        if dpkg-deb -c "$deb" | grep -q "$build"; then fail "$deb holds build paths"; fi
    done
    # Each file in the package it belongs to.
    in_package() {
        deb=$1; shift
        for f in "$@"; do dpkg-deb -c "$deb" | awk '{print $6}' | grep -qx "\./$f" || fail "$(basename "$deb") lacks $f"; done
    }
    in_package "$libdeb" usr/lib/$ma/libzorvane.so.$major usr/lib/$ma/libzorvane.so.$version \
        usr/share/doc/$lib/copyright usr/share/doc/$lib/changelog.gz usr/share/doc/$lib/README.md
    in_package "$devdeb" usr/lib/$ma/libzorvane.so usr/include/zorvane/zorvane.h usr/include/zorvane/zorvane_c.h \
        usr/include/zorvane/zorvane.idl usr/share/doc/libzorvane-dev/html/index.html \
        usr/share/doc/libzorvane-dev/html/structzorvane_1_1INoiseColor.html \
        usr/lib/$ma/cmake/zorvane/zorvaneConfig.cmake usr/lib/$ma/cmake/zorvane/zorvaneTargets.cmake \
        usr/lib/$ma/pkgconfig/zorvane.pc usr/share/doc/libzorvane-dev/copyright usr/share/doc/libzorvane-dev/changelog.gz
    in_package "$toolsdeb" usr/bin/zorvane-render usr/bin/zorvane-regsvr usr/share/man/man1/zorvane-render.1.gz \
        usr/share/man/man1/zorvane-regsvr.1.gz usr/share/doc/zorvane-tools/copyright
    in_package "$pydeb" usr/lib/python3/dist-packages/zorvane/__init__.py usr/lib/python3/dist-packages/zorvane/_abi.py \
        usr/lib/python3/dist-packages/zorvane/_component.py usr/lib/python3/dist-packages/zorvane/_definitions.py \
        usr/lib/python3/dist-packages/zorvane/py.typed usr/share/doc/python3-zorvane/copyright \
        usr/share/zorvane/presets.txt usr/share/zorvane/palettes.txt usr/share/zorvane/defaults.txt
    if dpkg-deb -c "$libdeb" | awk '{print $6}' | grep -q 'libzorvane\.so$\|include/'; then fail "$lib holds development files"; fi
    if dpkg-deb -c "$devdeb" | awk '{print $6}' | grep -q 'libzorvane\.so\.'; then fail "libzorvane-dev holds the run-time library"; fi
    # lintian: no errors, and no warning but those docs/packaging.md explains: CPack's own
    # maintainer scripts call ldconfig (maintscript-calls-ldconfig).
    command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup installs it)"
    lintian --suppress-tags maintscript-calls-ldconfig "$libdeb" "$devdeb" "$toolsdeb" "$pydeb" >"$work/lintian.log" 2>&1 || true
    if grep -E '^[EW]: ' "$work/lintian.log"; then fail "lintian findings (above)"; fi
    grep -q maintscript-calls-ldconfig "$source/docs/packaging.md" || fail "docs/packaging.md does not explain maintscript-calls-ldconfig"

    r=$work/root
    for deb in "$libdeb" "$devdeb" "$toolsdeb" "$pydeb"; do dpkg-deb -x "$deb" "$r"; done
    libdir=$r/usr/lib/$ma
    c=$r/usr/share/doc/$lib/copyright
    grep -q '^License: Expat$' "$c" || fail "copyright names no licence"
    grep -q '^ Permission is hereby granted, free of charge' "$c" || fail "copyright lacks the licence text"
    cmp "$r/usr/share/doc/$lib/LICENSE" "$source/LICENSE" || fail "LICENSE differs from the source's"
    # Stripped: no symbol table and no debug sections in any binary.
    for f in usr/lib/$ma/libzorvane.so.$version usr/bin/zorvane-render usr/bin/zorvane-regsvr; do
        sections=$(readelf -S -W "$r/$f" | grep -E ' \.(symtab|debug_[a-z]+) ' || true)
        [ -z "$sections" ] || fail "$f is not stripped: $(echo "$sections" | awk '{print $2}' | tr '\n' ' ')"
    done
    readelf -d "$libdir/libzorvane.so.$version" | grep -q "SONAME.*\[libzorvane\.so\.$major\]" || fail "soname is not libzorvane.so.$major"
    grep -qx 'prefix=/usr' "$libdir/pkgconfig/zorvane.pc" || fail "zorvane.pc prefix is not /usr"
    grep -qx "libdir=\${prefix}/lib/$ma" "$libdir/pkgconfig/zorvane.pc" || fail "zorvane.pc libdir: $(grep libdir= "$libdir/pkgconfig/zorvane.pc")"
    grep -q "lib/$ma/libzorvane.so.$version" "$libdir"/cmake/zorvane/zorvaneTargets-*.cmake || fail "the CMake package does not name the multiarch library"
    zcat "$r/usr/share/man/man1/zorvane-render.1.gz" | grep -q '^\.TH ZORVANE-RENDER 1' || fail "man page"
    zcat "$r/usr/share/man/man1/zorvane-render.1.gz" | grep -q 'octaves' || fail "man page lacks the options"
    # Both kinds of host, built against the unpacked development package, render the reference
    # frame with the unpacked run-time library.
    hosts=$work/hosts
    mkdir -p "$hosts"
    c++ -std=c++17 -I"$r/usr/include" -o "$hosts/host" "$source/examples/host.cpp" -ldl
    "$hosts/host" "$hosts/frame.bmp" "$libdir/libzorvane.so.$major" >/dev/null || fail "the dlopen host failed"
    cmp "$hosts/frame.bmp" "$reference" || fail "the dlopen host's frame differs"
    c++ -std=c++17 -I"$r/usr/include" -o "$hosts/linked" "$source/examples/linked/host.cpp" -L"$libdir" -lzorvane
    readelf -d "$hosts/linked" | grep -q "NEEDED.*\[libzorvane\.so\.$major\]" || fail "the linked host does not need libzorvane.so.$major"
    run_linked "$hosts/linked" "$hosts/linked-run" LD_LIBRARY_PATH="$libdir"
    # The tools find the library by its soname (here through the library path; installed, the
    # loader's cache has the multiarch directory).
    store=$work/registry
    ZORVANE_REGISTRY_DIR=$store "$r/usr/bin/zorvane-regsvr" /s "$libdir/libzorvane.so.$major" || fail "zorvane-regsvr"
    ZORVANE_REGISTRY_DIR=$store "$r/usr/bin/zorvane-regsvr" /s /u "$libdir/libzorvane.so.$major" || fail "zorvane-regsvr /u"
    env -u ZORVANE_MODULE LD_LIBRARY_PATH="$libdir" "$r/usr/bin/zorvane-render" color -o "$work/frame.png" --frames 1 --size 32x16 >/dev/null ||
        fail "zorvane-render"
    [ -s "$work/frame.png" ] || fail "zorvane-render wrote nothing"
    # The Python package finds the library in the multiarch directory beside it.
    env -u ZORVANE_MODULE -u LD_LIBRARY_PATH PYTHONPATH="$r/usr/lib/python3/dist-packages" "${ZORVANE_PYTHON:-python3}" -c '
import sys, zorvane
root, libdir = sys.argv[1], sys.argv[2]
assert zorvane.__file__.startswith(root), zorvane.__file__
assert zorvane.module_path().startswith(libdir), zorvane.module_path()
assert zorvane.color(size=(8, 4), frames=3).shape == (4, 8)
' "$r" "$libdir" || fail "the Python package"
    ;;
wheel)
    # A fresh virtual environment (Debian's NumPy visible, nothing of Zorvane), the wheel installed
    # offline, run from outside the tree with no ZORVANE_MODULE and no library path: it renders
    # the frame that the build's library renders, with the library inside the package.
    build=$2 work=$3 source=$4
    wheel=$(ls "$build"/wheel/zorvane-$version-py3-none-*.whl) || fail "no wheel in $build/wheel"
    rm -rf "$work" && mkdir -p "$work"
    py=${ZORVANE_PYTHON:-python3}
    "$py" -m venv --system-site-packages "$work/env" || fail "python3 -m venv failed"
    "$work/env/bin/pip" install --no-index --disable-pip-version-check --quiet "$wheel" >"$work/pip.log" 2>&1 ||
        fail "pip install of the wheel failed: $(cat "$work/pip.log")"
    render='
import hashlib, sys, zorvane
frames = zorvane.color(size=(64, 48), frames=range(3), seed=5, octaves=4, amplitude=7)
print(zorvane.__file__)
print(zorvane.module_path())
print(frames.shape, hashlib.sha256(frames.tobytes()).hexdigest())
'
    (cd "$work" && env -u ZORVANE_MODULE -u LD_LIBRARY_PATH -u PYTHONPATH "$work/env/bin/python" -c "$render") \
        >"$work/wheel.out" 2>&1 || fail "the installed wheel does not render: $(cat "$work/wheel.out")"
    site=$("$work/env/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])')
    platsite=$("$work/env/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["platlib"])')
    package_file=$(sed -n 1p "$work/wheel.out") library=$(sed -n 2p "$work/wheel.out")
    case $package_file in "$site"/zorvane/*|"$platsite"/zorvane/*) ;; *) fail "zorvane imported from $package_file, not the venv" ;; esac
    case $library in "$site"/zorvane/libzorvane.so.$major|"$platsite"/zorvane/libzorvane.so.$major) ;;
        *) fail "the library in use is $library, not the wheel's" ;; esac
    expected=$(cd "$work" && env PYTHONPATH="$source/python" ZORVANE_MODULE="$build/lib/libzorvane.so.$major" "$py" -c "$render" | sed -n 3p)
    [ "$(sed -n 3p "$work/wheel.out")" = "$expected" ] || fail "the wheel's frames differ: $(sed -n 3p "$work/wheel.out"), build: $expected"
    # Uninstalling removes every file it installed (the wheel's RECORD is whole).
    "$work/env/bin/pip" uninstall --yes --quiet zorvane >>"$work/pip.log" 2>&1 || fail "pip uninstall failed"
    leftover=$(ls -d "$site"/zorvane* "$platsite"/zorvane* 2>/dev/null || true)
    [ -z "$leftover" ] || fail "left after uninstall: $leftover"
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
    build=$2 work=$3 source=$4 reference=${5:-}
    rm -rf "$work" && mkdir -p "$work"
    (cd "$build" && cpack -G ZIP -B "$work" >"$work/cpack.log")
    zip=$work/zorvane-$version-win32.zip
    has "$zip"
    (cd "$work" && cmake -E tar xf "$zip")
    z=$work/zorvane-$version-win32
    for f in bin/zorvane.dll bin/zorvane.tlb include/zorvane/zorvane.h include/zorvane/zorvane_c.h \
             include/zorvane/zorvane.idl share/zorvane/presets.txt share/zorvane/defaults.txt README.md LICENSE \
             python/zorvane/__init__.py python/zorvane/_abi.py python/zorvane/_component.py python/zorvane/py.typed; do
        has "$z/$f"
    done
    cmp "$z/bin/zorvane.tlb" "$build/bin/zorvane.tlb"
    cmp "$z/bin/zorvane.dll" "$build/bin/zorvane.dll"
    # The developer's files: the import library, the example host's source and program.
    for f in lib/libzorvane.dll.a examples/linked/host.cpp bin/linked-host.exe; do has "$z/$f"; done
    cmp "$z/examples/linked/host.cpp" "$source/examples/linked/host.cpp" || fail "the example's source differs"
    "${ZORVANE_CROSS_NM:-i686-w64-mingw32-nm}" "$z/lib/libzorvane.dll.a" | grep -q ' T _DllGetClassObject@12$' ||
        fail "the import library does not define DllGetClassObject"
    # The example imports DllGetClassObject from zorvane.dll (not from a system DLL that exports
    # one of the same name).
    "${ZORVANE_CROSS_OBJDUMP:-i686-w64-mingw32-objdump}" -p "$z/bin/linked-host.exe" >"$work/imports.txt"
    awk '/DLL Name:/ {dll = $3} /DllGetClassObject/ {print dll}' "$work/imports.txt" | grep -qx zorvane.dll ||
        fail "linked-host.exe does not import DllGetClassObject from zorvane.dll: $(grep -i 'DLL Name\|DllGet' "$work/imports.txt" | tr '\n' ' ')"
    # The example host as the zip has it, under Wine from the zip's bin/ (no registration: it
    # links the DLL), renders the frame that the native example host renders.
    run=$work/run
    rm -rf "$run" && mkdir -p "$run"
    (cd "$run" && "$source/scripts/wine-run" "$z/bin/linked-host.exe" >"$run/out.txt") ||
        fail "linked-host.exe failed under Wine: $(cat "$run/out.txt")"
    grep -q 'wrote frame.pgm' "$run/out.txt" || fail "linked-host.exe said: $(cat "$run/out.txt")"
    [ -z "$reference" ] || same_frame "$run"
    # A host built against the zip as its README says (the MinGW-w64 compiler of the build),
    # beside the zip's DLL, renders the same frame.
    cxx=${ZORVANE_CROSS_CXX:-i686-w64-mingw32-g++}
    (cd "$z" && "$cxx" -std=c++17 -Iinclude examples/linked/host.cpp lib/libzorvane.dll.a -luuid -static -o bin/own-host.exe) ||
        fail "building a host against the zip failed"
    grep -qF 'examples/linked/host.cpp lib/libzorvane.dll.a -luuid -static -o host.exe' "$z/README.md" ||
        fail "the README's build command is not the one tested here"
    rm -rf "$run" && mkdir -p "$run"
    (cd "$run" && "$source/scripts/wine-run" "$z/bin/own-host.exe" >"$run/out.txt") || fail "own-host.exe failed under Wine: $(cat "$run/out.txt")"
    [ -z "$reference" ] || same_frame "$run"
    rm -f "$z/bin/own-host.exe"
    # Its README section names the files it uses.
    for f in lib/libzorvane.dll.a bin/linked-host.exe examples/linked/host.cpp; do
        grep -qF "$f" "$z/README.md" || fail "the README does not mention $f"
    done
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
echo ok
