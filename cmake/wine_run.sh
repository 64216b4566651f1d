#!/usr/bin/env bash
# Runs a Windows program under wine, quietly, in a prefix of its own that the first call makes.
set -euo pipefail
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-${TMPDIR:-/tmp}/tervox-wine-$(id -u)}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Parallel tests must not set the same prefix up twice.
  flock "$WINEPREFIX/.setup.lock" sh -c \
    '[ -f "$WINEPREFIX/system.reg" ] || { wineboot --init && wineserver --wait; }' >/dev/null 2>&1
fi
exec wine "$@"
