#!/usr/bin/env bash
# Runs a Windows program under wine, quietly, in a prefix of its own that the first call makes.
# `wine_run.sh --prefix` prints that prefix, for the tests that reach into it.
set -euo pipefail
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-${TMPDIR:-/tmp}/tervox-wine-$(id -u)}
if [[ $* == --prefix ]]; then
  echo "$WINEPREFIX"
  exit 0
fi
# Wine reads arguments and file names in the locale's character set: UTF-8 keeps every name.
export LC_ALL=C.UTF-8
mkdir -p "$WINEPREFIX"
# One server for a whole test run, staying up for a minute after its last program. Left to
# itself, wine's server stops whenever no program is running, and a program that starts just
# then fails at once. When a server is running already, this one exits.
wineserver -p60 </dev/null >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/.tervox-ready" ]; then
  # Parallel tests must not set the same prefix up twice. The lock stays with flock itself:
  # wine's helper programs, started here, live on and must not hold it.
  flock -o "$WINEPREFIX/.setup.lock" sh -c \
    '[ -f "$WINEPREFIX/.tervox-ready" ] || { wineboot --init && touch "$WINEPREFIX/.tervox-ready"; }' \
    </dev/null >/dev/null 2>&1
fi
if [ -t 1 ]; then
  exec wine "$@"
fi
# Wine starts its helper programs when a program first needs them, and they inherit that
# program's output and keep it open after it has ended: whoever reads the output to its end
# (CTest, the test driver) would wait for them. So wine writes to files, passed on at the end.
output=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$output" "$errors"' EXIT
status=0
wine "$@" >"$output" 2>"$errors" || status=$?
cat "$output"
cat "$errors" >&2
exit "$status"
