#!/bin/sh
# A build without the tests needs none of their tools:
#   tests/e2e/build_without_tests.sh SOURCE_DIR
# Configures the project with BUILD_TESTING=OFF and g++ where neither
# GoogleTest nor libvterm can be found (pkg-config sees only libtinfo), and
# expects it to succeed with no test target; the same with the tests on must
# fail, or the tools were not hidden after all.
set -eu

[ $# -eq 1 ] || { echo "usage: $0 SOURCE_DIR" >&2; exit 2; }
source=$(cd "$1" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quire-build.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

fail() {
  printf 'build: FAIL: %s\n' "$*" >&2
  exit 1
}

mkdir "$tmp/pkgconfig"
cp "$(pkg-config --variable=pcfiledir tinfo)/tinfo.pc" "$tmp/pkgconfig/" \
  || fail "no pkg-config file for libtinfo"

# configure DIR BUILD_TESTING: cmake with the test tools out of sight.
configure() {
  PKG_CONFIG_LIBDIR=$tmp/pkgconfig cmake -S "$source" -B "$tmp/$1" -G Ninja \
    -DCMAKE_CXX_COMPILER=g++ -DBUILD_TESTING="$2" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    > "$tmp/$1.log" 2>&1
}

configure without OFF || { cat "$tmp/without.log" >&2; fail "a configure without the tests failed"; }
grep -q 'build quire:' "$tmp/without/build.ninja" || fail "the build has no quire target"
if grep -q 'quire_tests' "$tmp/without/build.ninja"; then
  fail "a configure without the tests builds them"
fi
printf 'build: ok: %s\n' "BUILD_TESTING=OFF configures with g++, without GoogleTest or libvterm"

if configure with ON; then
  fail "a configure with the tests succeeded without GoogleTest and libvterm"
fi
printf 'build: ok: %s\n' "BUILD_TESTING=ON without them fails, as it should"
