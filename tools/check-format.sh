#!/usr/bin/env bash
# Checks that every C and C++ source of the project (each *.c, *.cpp and *.h git tracks, in every folder)
# is laid out as the committed .clang-format says; changes nothing and lists the files that differ.
#
#   tools/check-format.sh          check (exit 1 when a file differs)
#   tools/check-format.sh --fix    rewrite the files that differ in place
set -euo pipefail
cd "$(dirname "$0")/.."
format="$(command -v clang-format-14 || command -v clang-format || true)"
if [[ -z "$format" ]]; then
    echo "check-format: clang-format-14 is not installed (make deps installs it)" >&2
    exit 2
fi
mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h')
if [[ "${1:-}" == "--fix" ]]; then
    printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$format" -i --style=file
    echo "check-format: formatted ${#files[@]} files"
    exit 0
fi
differing=()
for file in "${files[@]}"; do
    if ! "$format" --style=file --dry-run --Werror "$file" >/dev/null 2>&1; then
        differing+=("$file")
    fi
done
if ((${#differing[@]} > 0)); then
    echo "check-format: ${#differing[@]} file(s) differ from .clang-format (tools/check-format.sh --fix rewrites them):" >&2
    printf '  %s\n' "${differing[@]}" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files match .clang-format"
