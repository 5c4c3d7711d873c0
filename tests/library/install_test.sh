#!/usr/bin/env bash
# Installs the build into a fresh prefix and uses libzun as other programs
# would: the headers are only the public ones; the C++ example builds through
# find_package(Zun) and through pkg-config and plays as Zuntour plays; the
# zun module imports from the prefix with Debian's python3, without any
# library path set.
# Usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR ZUNTOUR PYTHON
set -euo pipefail
cmake=$1 build=$2 source=$3 zuntour=$4 python=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

fail() {
  echo "FAIL: $*"
  exit 1
}

[ "$(cd "$prefix/include" && find . -type f | sort | tr '\n' ' ')" = \
  "./zun/error.h ./zun/export.h ./zun/play.h ./zun/settings.h ./zun/warrior.h ./zun/zun.h " ] ||
  fail "the installed headers are not exactly the public ones: $(cd "$prefix/include" && find . -type f)"
library=$(find "$prefix" -name 'libzun.so.1' -print -quit)
[ -n "$library" ] || fail "libzun.so.1 is not installed"
[ -L "$library" ] && [ -f "$(dirname "$library")/libzun.so.1.0.0" ] || fail "libzun.so.1 is not a link to the versioned library"
readelf -d "$library" | grep -q 'SONAME.*\[libzun.so.1\]' || fail "libzun has no soname libzun.so.1"
if nm -D --defined-only "$library" | c++filt | grep -E ' [TW] ' | grep -v -E ' (zun::|std::|operator)' | grep -q .; then
  fail "libzun exports more than its interface: $(nm -D --defined-only "$library" | c++filt | grep -E ' [TW] ' | grep -v ' zun::' | head -3)"
fi
libdir=$(dirname "$library")
[ -f "$libdir/cmake/Zun/ZunConfig.cmake" ] || fail "no CMake package"
[ -f "$libdir/pkgconfig/zun.pc" ] || fail "no pkg-config file"

sample=$source/examples
expected=$("$zuntour" --quiet --hill 94nop --seed 1 --rounds 100 "$sample/94/paper.red" "$sample/94/stone.red" | head -n 4)

# Through the CMake package.
"$cmake" -S "$source/examples/cpp" -B "$work/duel" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
"$cmake" --build "$work/duel" >/dev/null
"$work/duel/duel" "$sample/94/paper.red" "$sample/94/stone.red" >"$work/cmake.txt"
[ "$(head -n 4 "$work/cmake.txt")" = "$expected" ] || fail "the example built with find_package plays otherwise than Zuntour"
grep -q '^round 0: ' "$work/cmake.txt" || fail "the example prints no rounds"

# Through pkg-config, with the library found at run time from its rpath.
PKG_CONFIG_PATH=$libdir/pkgconfig
export PKG_CONFIG_PATH
g++ -std=c++17 -o "$work/duel-pc" "$source/examples/cpp/duel.cpp" $(pkg-config --cflags --libs zun) -Wl,-rpath,"$libdir"
[ "$("$work/duel-pc" "$sample/94/paper.red" "$sample/94/stone.red" | head -n 4)" = "$expected" ] ||
  fail "the example built with pkg-config plays otherwise than Zuntour"

# The module, from the prefix's dist-packages.
module=$(find "$prefix" -name 'zun.cpython-*.so' -print -quit)
[ -n "$module" ] || fail "the zun module is not installed"
(cd "$work" && PYTHONPATH=$(dirname "$module") "$python" -c '
import sys, zun
assert zun.__file__.startswith(sys.argv[1]), zun.__file__
a = zun.load(sys.argv[2] + "/94/paper.red", "94nop")
b = zun.load(sys.argv[2] + "/94/stone.red", "94nop")
print(zun.play(a, b, 100, seed=1).table(), end="")
' "$prefix" "$sample") >"$work/python.txt" || fail "the installed module does not import and play"
[ "$(head -n 4 "$work/python.txt")" = "$expected" ] || fail "the installed module plays otherwise than Zuntour"
echo "installed: $(cd "$prefix" && find . -name 'libzun*' -o -name 'zun.cpython*' | sort | tr '\n' ' ')"
