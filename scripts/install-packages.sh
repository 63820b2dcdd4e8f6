#!/usr/bin/env bash
# Installs the Debian packages named on the command line (the ones a script
# found missing); only root can, so anyone else is told what to install.
#
#   bash scripts/install-packages.sh emscripten node-acorn
set -euo pipefail
[ "$#" -gt 0 ] || exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: $* (run as root or install them)" >&2
  exit 1
fi
echo "installing $*"
for attempt in 1 2 3; do
  # Another installation may hold apt's lock for minutes: wait for it.
  apt-get -o DPkg::Lock::Timeout=900 update -qq && DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "$@" >/dev/null && exit 0
  [ "$attempt" -eq 3 ] && exit 1
  sleep 10
done
