#!/usr/bin/env bash
# Formatting, clang-tidy and cppcheck over the whole tree; any finding fails.
# Usage: tools/static_checks.sh BUILD_DIR...   (configured builds with compile_commands.json:
# the Linux one and the Windows one, so that both platforms' sources are judged)
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== clang-format"
# Every C++ file, committed or not yet.
git ls-files --cached --others --exclude-standard '*.cpp' '*.hpp' | xargs clang-format --dry-run -Werror

# The project's own sources; a build's copies of others' (GoogleTest for Windows) are not judged.
sources="$PWD/(app|convert|system|tests|bench|fuzz|web)/"
for build in "$@"; do
  database=$build/compile_commands.json
  compiler=$(python3 -c 'import json, sys
print(next(c["command"].split()[0] for c in json.load(open(sys.argv[1])) if c["file"].endswith(".cpp")))' "$database")
  # A cross compiler's own headers, which clang does not find by itself: the ones it searches.
  system_headers=()
  if [[ $compiler == *mingw32* ]]; then
    while read -r directory; do
      system_headers+=("-extra-arg=-isystem$directory")
    done < <(echo | "$compiler" -x c++ -E -v - 2>&1 | sed -n '/^#include <...>/,/^End of search/p' | sed '1d;$d')
  fi

  echo "== clang-tidy ($build)"
  run-clang-tidy -p "$build" -quiet -j "$(nproc)" "${system_headers[@]}" "$sources" \
    > "$build/clang-tidy.log" 2>&1 || {
    grep -E 'warning:|error:' "$build/clang-tidy.log" || cat "$build/clang-tidy.log"
    exit 1
  }

  echo "== cppcheck ($build)"
  # cppcheck takes a whole database, so it gets one of the project's sources alone.
  python3 -c 'import json, re, sys
commands = [c for c in json.load(open(sys.argv[1])) if re.match(sys.argv[2], c["file"])]
json.dump(commands, open(sys.argv[3], "w"))' "$database" "$sources" "$build/own_sources.json"
  cppcheck --project="$build/own_sources.json" --library=googletest \
    $([[ $compiler == *mingw32* ]] && echo --library=windows) \
    --enable=warning,performance,portability,style --inline-suppr --suppress=missingIncludeSystem \
    --error-exitcode=1 --quiet
done
echo "static checks passed"
