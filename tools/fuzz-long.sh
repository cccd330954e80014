#!/usr/bin/env bash
# Runs every fuzz target in a fuzz build folder for a number of seconds each.
set -euo pipefail
build="$1"
seconds="$2"
for fuzzer in $(find "$build" -maxdepth 4 -type f -executable -name 'fuzz_*'); do
    corpus="$fuzzer"_corpus
    mkdir -p "$corpus"
    echo "== $fuzzer for ${seconds}s"
    "$fuzzer" -max_total_time="$seconds" -max_len=65536 "$corpus"
done
