#!/usr/bin/env bash
# Runs every fuzz target in a fuzz build folder for a number of seconds each, from its seeds (the folder the
# build made, named in FUZZER.seeds beside the target) and the corpus it grew on earlier runs.
set -euo pipefail
build="$1"
seconds="$2"
for fuzzer in $(find "$build" -maxdepth 4 -type f -executable -name 'fuzz_*'); do
    corpus="$fuzzer"_corpus
    mkdir -p "$corpus"
    folders=("$corpus")
    if [[ -f "$fuzzer.seeds" ]]; then
        seeds="$(cat "$fuzzer.seeds")"
        [[ -n "$seeds" && -d "$seeds" ]] && folders+=("$seeds")
    fi
    echo "== $fuzzer for ${seconds}s from ${folders[*]}"
    "$fuzzer" -max_total_time="$seconds" -max_len=65536 "${folders[@]}"
done
