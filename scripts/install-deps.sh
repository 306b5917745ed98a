#!/bin/sh
# Installs the Debian packages that building, running and testing quire need,
# and only those that are missing: apt is called only when something is.
set -eu

packages="make g++ clang libclang-rt-14-dev cmake ninja-build pkgconf \
libgtest-dev libgmock-dev libncurses-dev libvterm-dev tmux kitty-terminfo \
cups-daemon cups-client cups-bsd libcups2-dev \
dpkg-dev file groff-base"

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
