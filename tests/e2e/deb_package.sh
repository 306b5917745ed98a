#!/bin/sh
# shellcheck disable=SC2119  # the helpers take optional arguments
# The program as a user gets it (a release build, packaged and installed):
#   tests/e2e/deb_package.sh RELEASE_BUILD_DIR VERSION
# Installs the release build with `cmake --install` under a DESTDIR and a
# prefix, builds the Debian package with CPack into a temporary directory,
# checks its fields and contents (and with lintian, when it is installed),
# unpacks it into a temporary root (dpkg -x: nothing on the system changes)
# and runs the unpacked quire: --version, --help and a usage error on the
# command line, its manual pages through groff, its first screens on
# examples/ADDR.DB in tmux, and F8 where libcups cannot be loaded.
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
installed=$E2E_TMP/destdir/opt/quire
cmp -s "$build/quire" "$installed/bin/quire" || fail "bin/quire not installed under DESTDIR/prefix"
for path in share/man/man1/quire.1.gz share/man/man5/quire-data.5.gz share/doc/quire/copyright \
  share/doc/quire/changelog.gz share/doc/quire/examples/ADDR.DB; do
  [ -s "$installed/$path" ] || fail "$path not installed"
done
# The Debian changelog and lintian's overrides belong to the package only.
for path in share/doc/quire/changelog.Debian.gz share/lintian; do
  [ ! -e "$installed/$path" ] || fail "$path installed outside the package"
done
pass "cmake --install puts the program, its pages and its documents under DESTDIR and the prefix"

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
  "$version"-*) ;;
  *) fail "Version is \"$(field Version)\", not $version-REVISION" ;;
esac
depends=$(field Depends)
case $depends in
  *libtinfo*) ;;
  *) fail "Depends does not name libtinfo: $depends" ;;
esac
case $depends in
  *libcups*) fail "Depends names libcups, which quire opens only to print: $depends" ;;
esac
[ "$(field Recommends)" = libcups2 ] || fail "Recommends is \"$(field Recommends)\", not libcups2"
info=$(dpkg-deb -I "$deb")
case $info in
  *" Depends: $depends"*) ;;
  *) fail "dpkg-deb -I does not show the Depends line" ;;
esac
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/quire ./usr/share/man/man1/quire.1.gz ./usr/share/man/man5/quire-data.5.gz \
  ./usr/share/doc/quire/copyright ./usr/share/doc/quire/changelog.gz \
  ./usr/share/doc/quire/changelog.Debian.gz ./usr/share/doc/quire/examples/ADDR.DB; do
  printf '%s\n' "$contents" | grep -q " $path\$" || fail "the package holds no $path"
done
pass "$(basename "$deb"): quire $(field Version), Depends: $depends, Recommends: libcups2"

root=$E2E_TMP/root
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
E2E_BIN=$root/usr/bin/quire
[ -x "$E2E_BIN" ] || fail "no executable usr/bin/quire in the unpacked package"

# The changelogs speak of this version, the Debian one of the package's.
doc=$root/usr/share/doc/quire
gzip -dc "$doc/changelog.Debian.gz" > "$E2E_TMP/changelog.Debian"
debian_version=$(dpkg-parsechangelog -l "$E2E_TMP/changelog.Debian" -S Version) \
  || fail "dpkg-parsechangelog cannot read changelog.Debian.gz"
[ "$debian_version" = "$(field Version)" ] \
  || fail "changelog.Debian.gz is of $debian_version, the package of $(field Version)"
gzip -dc "$doc/changelog.gz" | grep -q "^## $version " || fail "changelog.gz has no entry for $version"
cmp -s "$doc/examples/ADDR.DB" "$E2E_ROOT/examples/ADDR.DB" || fail "examples/ADDR.DB is not the sample"
pass "the changelogs are of $(field Version); the sample card file is there"

# --- lintian -----------------------------------------------------------------
# No error and no warning, as pedantic as lintian gets; every other tag is
# one that packaging/README.md explains.
if command -v lintian > /dev/null 2>&1; then
  lintian -EvIL +pedantic --color never "$deb" > "$E2E_TMP/lintian.out" 2>&1 \
    || { cat "$E2E_TMP/lintian.out" >&2; fail "lintian failed"; }
  if grep '^[EW]: ' "$E2E_TMP/lintian.out" >&2; then
    fail "lintian finds errors or warnings"
  fi
  # shellcheck disable=SC2013  # a tag is one word
  for tag in $(sed -n 's/^[A-Z]: quire: \([^ ]*\).*/\1/p' "$E2E_TMP/lintian.out" | sort -u); do
    grep -q -- "$tag" "$E2E_ROOT/packaging/README.md" \
      || fail "lintian's $tag is not explained in packaging/README.md"
  done
  pass "lintian -EvIL +pedantic: no error, no warning, nothing unexplained"
else
  note "lintian is not installed: the package is not checked with it"
fi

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

# --- the manual pages ----------------------------------------------------------
# groff with every warning on; each page must render without one, and carry
# the version and a full date in its header.
for page in man1/quire.1 man5/quire-data.5; do
  source=$root/usr/share/man/$page.gz
  warnings=$(gzip -dc "$source" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1) \
    || fail "groff failed on $page: $warnings"
  [ -z "$warnings" ] || fail "groff warns on $page: $warnings"
  gzip -dc "$source" \
    | grep -q "^\.TH [A-Z-]* [15] [0-9]\{4\}-[0-9][0-9]-[0-9][0-9] \"quire $version\" " \
    || fail "the header of $page does not carry quire $version and a full date"
done
page=$(gzip -dc "$root/usr/share/man/man1/quire.1.gz")
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS ENVIRONMENT "EXIT STATUS" EXAMPLES COPYRIGHT; do
  printf '%s\n' "$page" | grep -q "^\.SH $section\$" || fail "quire(1) has no $section section"
done
printf '%s\n' "$page" | grep -q '^\.BR quire-data (5)' || fail "quire(1) does not refer to quire-data(5)"
if printf '%s\n' "$page" | sed -n '/^\.SH EXAMPLES$/,/^\.SH /p' | grep -q dpkg; then
  fail "the EXAMPLES of quire(1) install the package rather than use quire"
fi
page=$(gzip -dc "$root/usr/share/man/man5/quire-data.5.gz")
for section in NAME DESCRIPTION RECORDS ENCODINGS "LINE ENDS" LIMITS; do
  printf '%s\n' "$page" | grep -q "^\.SH $section\$" || fail "quire-data(5) has no $section section"
done
pass "the manual pages render without warnings, with the version and a date in their headers"

# --- the program in a terminal ---------------------------------------------------
copy_sample
start_app
expect_start_up
pass "the unpacked quire starts: the data-file question, ADDR.DB listed"

send_keys Enter
expect_first_record
pass "Enter loads ADDR.DB and shows its first record"

leave_with_esc_esc
stop_app
pass "Esc Esc exits with status 0, terminal modes restored"

# --- F8 with libcups and without it ----------------------------------------------
# The package only recommends libcups2. On a private scheduler with a ready
# default queue (tests/printer/cups_fixture.sh) the unpacked quire prints
# with F8; then the same with libcups hidden (/dev/null mounted over it in a
# mount namespace of the program's own): quire runs all the same, and F8
# says the printer is not ready. The scheduler and the namespace take root.
libcups=$(/sbin/ldconfig -p | sed -n 's/^[[:space:]]*libcups\.so\.2 .*=> //p' | head -n 1)
if [ "$(id -u)" -ne 0 ] || [ ! -x /usr/sbin/cupsd ] || ! command -v lpadmin > /dev/null 2>&1 \
  || [ -z "$libcups" ] || ! unshare -m --propagation private true 2> /dev/null; then
  note "not root, no cupsd or lpadmin, no libcups.so.2, or no mount namespace: F8 not run"
  exit 0
fi
# In /tmp whatever TMPDIR says: the socket's path has a length limit.
cups=$(mktemp -d /tmp/quire-cups.XXXXXX) || fail "mktemp failed"
cupsd=""
trap 'if [ -n "$cupsd" ]; then kill "$cupsd"; wait "$cupsd"; fi 2> /dev/null; rm -rf "$cups"; e2e_cleanup' EXIT
sh "$E2E_ROOT/tests/printer/cups_fixture.sh" "$cups" || fail "cups_fixture.sh failed"
CUPS_SERVER=$cups/cups.sock
CUPS_SERVERROOT=$cups/client
export CUPS_SERVER CUPS_SERVERROOT
unset LPDEST PRINTER CUPS_ENCRYPTION
/usr/sbin/cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" < /dev/null \
  > "$cups/log/cupsd.out" 2>&1 &
cupsd=$!
scheduler_runs() {
  lpstat -r 2> /dev/null | grep -q "scheduler is running"
}
poll "$E2E_TIMEOUT" scheduler_runs || fail "the private cupsd did not come up"
{ lpadmin -p q -E -v capture:/ -m raw && lpadmin -d q; } >> "$cups/log/commands.out" 2>&1 \
  || fail "lpadmin failed: $(cat "$cups/log/commands.out")"

# quire as the pane runs it, with the scheduler's settings and no user's
# choice of printer (the pane's environment is the tmux server's); the
# second hides libcups from it.
environment="-u LPDEST -u PRINTER -u CUPS_ENCRYPTION HOME=$(shquote "$CUPS_SERVERROOT")"
environment="$environment CUPS_SERVER=$(shquote "$CUPS_SERVER")"
environment="$environment CUPS_SERVERROOT=$(shquote "$CUPS_SERVERROOT")"
printf '%s\n' '#!/bin/sh' "exec env $environment $(shquote "$root/usr/bin/quire") \"\$@\"" \
  > "$E2E_TMP/with-libcups"
printf '%s\n' '#!/bin/sh' "exec env $environment \\" \
  "  unshare -m --propagation private sh -c 'mount --bind /dev/null \"\$0\" && exec \"\$@\"' \\" \
  "  $(shquote "$libcups") $(shquote "$root/usr/bin/quire") \"\$@\"" > "$E2E_TMP/without-libcups"
chmod +x "$E2E_TMP/with-libcups" "$E2E_TMP/without-libcups"

# F3 "a" and F8: the hits go to the printer.
print_the_hits() {
  start_app ADDR.DB
  expect_first_record
  send_keys F3
  wait_for_row 25 "Search String"
  type_text "a"
  send_keys Enter
  wait_for_row 1 "Search Records Found"
  wait_for_row 25 "Search Record No. 1"
  send_keys F8
}

E2E_BIN=$E2E_TMP/with-libcups
print_the_hits
poll "$E2E_TIMEOUT" grep -q "Abernathy, Clara" "$cups/capture" 2> /dev/null \
  || fail "F8 printed nothing on the private scheduler"
wait_for_row 25 "Search Record No. 1"
leave_with_esc_esc
stop_app
pass "with libcups, F8 prints the hits"

rm -f "$cups/capture"
E2E_BIN=$E2E_TMP/without-libcups
print_the_hits
wait_for "Printer Not Ready"
type_text "x"
wait_for_row 25 "Search Record No. 1"
leave_with_esc_esc
[ ! -e "$cups/capture" ] || fail "F8 printed without libcups"
pass "without libcups, F8 shows Printer Not Ready and quire goes on"
