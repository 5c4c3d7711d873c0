#!/bin/sh
# Shows the tools at work on the assembled samples.
# Usage: demo.sh ZUNAK ZUNLIS SAMPLE_DIRECTORY
set -eu

if [ "$#" -ne 3 ]; then
  echo "Usage: demo.sh ZUNAK ZUNLIS SAMPLE_DIRECTORY" >&2
  exit 1
fi
zunak=$1
zunlis=$2
# Both tools take program names without ".obj" and look for the files in the
# current directory.
cd "$3"

echo "== A single run: factorial computes 6! and hands it back with RET"
echo "\$ Zunak factorial"
"$zunak" factorial
echo

echo "== A ten-round match: the bomber against the sitter, a one-word target"
echo "\$ Zunak bomber sitter 10"
"$zunak" bomber sitter 10
echo

echo "== The listing of the bomber, with its labels"
echo "\$ Zunlis bomber"
"$zunlis" bomber
