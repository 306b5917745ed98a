#!/bin/sh
# Installs the Debian packages quire needs, and only those that are missing:
# apt is called only when something is.
#   scripts/install-deps.sh          what building, installing and packaging need
#   scripts/install-deps.sh --test   that, and what the tests need besides
set -eu

# The compiler and build tools, libtinfo and the libcups headers; dpkg-dev
# (dpkg-buildflags, dpkg-shlibdeps) and file for `make deb`.
build="make g++ cmake ninja-build pkgconf libncurses-dev libcups2-dev dpkg-dev file"
# clang and its sanitizer runtime, GoogleTest, libvterm, tmux and the kitty
# terminfo for the terminal tests, a private CUPS scheduler with its client
# tools, groff for the manual pages and lintian for the package.
test="clang libclang-rt-14-dev libgtest-dev libgmock-dev libvterm-dev tmux kitty-terminfo \
cups-daemon cups-client cups-bsd groff-base lintian"

case ${1-} in
  "") packages=$build ;;
  --test) packages="$build $test" ;;
  *) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing="$missing $p"
  fi
done

[ -z "$missing" ] && exit 0

echo "installing:$missing"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
