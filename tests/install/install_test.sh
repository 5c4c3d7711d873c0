#!/usr/bin/env bash
# Installs the build into a fresh directory and checks that every installed
# program answers --version with its name and the project's version, has a
# manual page (when pages are built) and a bash completion, and that the
# README and the assembled samples are there.
# Usage: install_test.sh CMAKE BUILD_DIR VERSION MANPAGES(ON|OFF)
set -euo pipefail
cmake=$1 build=$2 version=$3 manpages=$4

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

programs=$(find "$prefix/bin" -maxdepth 1 -type f -printf '%f\n' | sort)
[ -n "$programs" ] || fail "no program installed"
for tool in $programs; do
  answer=$("$prefix/bin/$tool" --version) || fail "$tool --version exits with an error"
  [ "$answer" = "$tool $version" ] || fail "$tool --version prints '$answer', not '$tool $version'"
  [ -f "$prefix/share/bash-completion/completions/$tool" ] || fail "$tool has no bash completion"
  if [ "$manpages" = ON ]; then
    [ -s "$prefix/share/man/man1/$tool.1" ] || fail "$tool has no manual page"
  fi
done
for tool in Zunasm Zunak Zunlis; do
  [ -x "$prefix/bin/$tool" ] || fail "$tool is not installed"
done

docs=$prefix/share/doc/zun
[ -f "$docs/README.md" ] || fail "the README is not installed"
for sample in factorial bomber; do
  for suffix in red obj map; do
    [ -f "$docs/examples/$sample.$suffix" ] || fail "the sample $sample.$suffix is not installed"
  done
done

if ((failures > 0)); then
  exit 1
fi
echo "installed: $(echo $programs)"
