#!/usr/bin/env bash
# Formatting, clang-tidy and cppcheck over the whole tree; any finding fails.
# Usage: tools/static_checks.sh BUILD_DIR   (a configured build with compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1

echo "== clang-format"
git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run -Werror

echo "== clang-tidy"
run-clang-tidy -p "$build" -quiet -j "$(nproc)" > "$build/clang-tidy.log" 2>&1 || {
  grep -E 'warning:|error:' "$build/clang-tidy.log" || cat "$build/clang-tidy.log"
  exit 1
}

echo "== cppcheck"
cppcheck --project="$build/compile_commands.json" --library=googletest \
  --enable=warning,performance,portability,style --inline-suppr --suppress=missingIncludeSystem \
  --error-exitcode=1 --quiet
echo "static checks passed"
