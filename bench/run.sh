#!/bin/sh
# Runs every benchmark of bench/*.cpp that is built in BUILD_DIR, one after
# the other, each under a header. Exits non-zero when a benchmark fails, or
# when none is built.
#
# Usage: bench/run.sh BUILD_DIR
set -u

if [ "$#" -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build_dir=$1
bench_dir=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd) || exit 2

if [ ! -d "$build_dir" ]; then
  echo "$0: no build directory $build_dir" >&2
  exit 2
fi

ran=0
failed=0
for source in "$bench_dir"/*.cpp; do
  [ -e "$source" ] || continue
  name=$(basename -- "$source" .cpp)
  program=$build_dir/$name
  if [ ! -x "$program" ]; then
    echo "== $name: not built in $build_dir, skipped"
    echo
    continue
  fi
  echo "== $name"
  if "$program"; then
    ran=$((ran + 1))
  else
    status=$?
    echo "== $name FAILED (exit status $status)" >&2
    failed=$((failed + 1))
  fi
  echo
done

if [ "$failed" -ne 0 ]; then
  echo "$failed benchmark(s) failed" >&2
  exit 1
fi
if [ "$ran" -eq 0 ]; then
  echo "$0: no benchmark built in $build_dir (build the 'benchmarks' target)" >&2
  exit 1
fi
