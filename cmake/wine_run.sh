#!/usr/bin/env bash
# Runs a Windows program under wine, quietly, in a prefix of its own that the first call makes.
set -euo pipefail
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-${TMPDIR:-/tmp}/tervox-wine-$(id -u)}
# Wine reads arguments and file names in the locale's character set: UTF-8 keeps every name.
export LC_ALL=C.UTF-8
mkdir -p "$WINEPREFIX"
# One server for a whole test run, staying up for a minute after its last program. Left to
# itself, wine's server stops whenever no program is running, and a program that starts just
# then fails at once. When a server is running already, this one exits.
wineserver -p60 </dev/null >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/.tervox-ready" ]; then
  # Parallel tests must not set the same prefix up twice.
  flock "$WINEPREFIX/.setup.lock" sh -c \
    '[ -f "$WINEPREFIX/.tervox-ready" ] || { wineboot --init && touch "$WINEPREFIX/.tervox-ready"; }' \
    >/dev/null 2>&1
fi
exec wine "$@"
