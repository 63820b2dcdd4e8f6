#!/usr/bin/env bash
# Installs the Debian packages named on the command line (the ones a script
# found missing); only root can, so anyone else is told what to install.
#
#   bash scripts/install-packages.sh emscripten node-acorn
#   bash scripts/install-packages.sh --backports kicad   # from bookworm-backports
#
# --backports adds Debian's bookworm-backports suite to apt's sources when
# they lack it, and takes the packages from there (their dependencies come
# from wherever apt finds them).
set -euo pipefail
target=()
if [ "${1:-}" = "--backports" ]; then
  target=(-t bookworm-backports)
  shift
fi
[ "$#" -gt 0 ] || exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: $* (run as root or install them${target[*]:+ from bookworm-backports})" >&2
  exit 1
fi
if [ "${#target[@]}" -gt 0 ] &&
  ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "adding bookworm-backports to apt's sources"
  cat >/etc/apt/sources.list.d/bookworm-backports.sources <<'SOURCES'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
fi
echo "installing $*${target[*]:+ from bookworm-backports}"
for attempt in 1 2 3; do
  # Another installation may hold apt's lock for minutes: wait for it.
  apt-get -o DPkg::Lock::Timeout=900 update -qq && DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends ${target[@]+"${target[@]}"} "$@" \
    >/dev/null && exit 0
  [ "$attempt" -eq 3 ] && exit 1
  sleep 10
done
