#!/bin/sh
# shellcheck disable=SC2119  # the helpers take optional arguments
# The program as a user gets it (a release build, packaged and installed):
#   tests/e2e/deb_package.sh RELEASE_BUILD_DIR VERSION
# Installs the release build with `cmake --install` under a DESTDIR and a
# prefix, builds the Debian package with CPack into a temporary directory,
# checks its fields and contents, unpacks it into a temporary root (dpkg -x:
# nothing on the system changes) and runs the unpacked quire: --version,
# --help and a usage error on the command line, its manual page through
# groff, and its first screens on examples/ADDR.DB in tmux.
set -eu
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"

[ $# -eq 2 ] || { echo "usage: $0 RELEASE_BUILD_DIR VERSION" >&2; exit 2; }
build=$(cd "$1" && pwd)
version=$2
[ -f "$build/CPackConfig.cmake" ] || { echo "e2e: no CPack configuration in $build" >&2; exit 2; }
# The harness's temporary directory and tmux server; the binary it runs is
# the unpacked one, set below.
e2e_setup "$build/quire"

# --- make install: DESTDIR and the prefix ----------------------------------
DESTDIR=$E2E_TMP/destdir cmake --install "$build" --prefix /opt/quire > "$E2E_TMP/install.log" 2>&1 \
  || { cat "$E2E_TMP/install.log" >&2; fail "cmake --install failed"; }
cmp -s "$build/quire" "$E2E_TMP/destdir/opt/quire/bin/quire" || fail "bin/quire not installed under DESTDIR/prefix"
[ -s "$E2E_TMP/destdir/opt/quire/share/man/man1/quire.1.gz" ] || fail "share/man/man1/quire.1.gz not installed"
pass "cmake --install puts bin/quire and the manual page under DESTDIR and the prefix"

# --- the package -------------------------------------------------------------
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$E2E_TMP/package" > "$E2E_TMP/cpack.log" 2>&1 \
  || { cat "$E2E_TMP/cpack.log" >&2; fail "cpack failed"; }
set -- "$E2E_TMP"/package/*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  fail "cpack made no single .deb: $*"
fi
deb=$1

field() {
  dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = quire ] || fail "Package is \"$(field Package)\""
case $(field Version) in
  "$version" | "$version"-*) ;;
  *) fail "Version is \"$(field Version)\", not $version" ;;
esac
depends=$(field Depends)
for library in libtinfo libcups2; do
  case $depends in
    *"$library"*) ;;
    *) fail "Depends does not name $library: $depends" ;;
  esac
done
info=$(dpkg-deb -I "$deb")
case $info in
  *" Depends: $depends"*) ;;
  *) fail "dpkg-deb -I does not show the Depends line" ;;
esac
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/quire ./usr/share/man/man1/quire.1.gz; do
  printf '%s\n' "$contents" | grep -q " $path\$" || fail "the package holds no $path"
done
pass "$(basename "$deb"): quire $(field Version), Depends: $depends"

root=$E2E_TMP/root
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
E2E_BIN=$root/usr/bin/quire
[ -x "$E2E_BIN" ] || fail "no executable usr/bin/quire in the unpacked package"

# --- the command line ----------------------------------------------------------
out=$("$E2E_BIN" --version) || fail "quire --version exited with $?"
[ "$out" = "quire $version
Copyright (C) 2026 The quire authors
Licence MIT: <https://opensource.org/licenses/MIT>" ] || fail "quire --version printed \"$out\""
out=$("$E2E_BIN" --help) || fail "quire --help exited with $?"
case $out in
  "Usage: quire [FILE | DIRECTORY]"*"man quire-data.") ;;
  *) fail "quire --help printed \"$out\"" ;;
esac
status=0
"$E2E_BIN" --foo > "$E2E_TMP/usage.out" 2> "$E2E_TMP/usage.err" || status=$?
[ "$status" -eq 2 ] || fail "quire --foo exited with $status, not 2"
[ ! -s "$E2E_TMP/usage.out" ] || fail "quire --foo wrote to standard output"
[ "$(cat "$E2E_TMP/usage.err")" = "quire: unrecognized option '--foo'
Try 'quire --help' for more information." ] \
  || fail "quire --foo wrote \"$(cat "$E2E_TMP/usage.err")\" to standard error"
pass "the unpacked quire answers --version and --help, and --foo with 2"

# --- the manual page -----------------------------------------------------------
# groff with every warning on; the page must render without one.
warnings=$(gzip -dc "$root/usr/share/man/man1/quire.1.gz" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1) \
  || fail "groff failed on the manual page: $warnings"
[ -z "$warnings" ] || fail "groff warns on the manual page: $warnings"
page=$(gzip -dc "$root/usr/share/man/man1/quire.1.gz")
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS ENVIRONMENT "EXIT STATUS"; do
  printf '%s\n' "$page" | grep -q "^\.SH $section\$" || fail "the manual page has no $section section"
done
pass "the manual page renders without warnings"

# --- the program in a terminal ---------------------------------------------------
copy_sample
start_app
expect_start_up
pass "the unpacked quire starts: the data-file question, ADDR.DB listed"

send_keys Enter
expect_first_record
pass "Enter loads ADDR.DB and shows its first record"

leave_with_esc_esc
pass "Esc Esc exits with status 0, terminal modes restored"
