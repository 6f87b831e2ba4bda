#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on) into build-fuzz/ and runs each for SECONDS (default 60), one after
# the other, starting from its corpus in tests/fuzz/<target>/. New inputs that reach new code go to
# build-fuzz/corpus/<target>/, never into the source tree. A finding stops the run: its input is
# saved as build-fuzz/findings/<target>/crash-* (or leak-*, timeout-*, oom-*) and the script exits
# with 1. Further arguments name the targets to run (default: all).
#
#     scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
scripts/setup.sh clang libclang-rt-14-dev
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
if [ ! -f build-fuzz/build.ninja ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DFOLVANE_FUZZ=ON -DFOLVANE_BUILD_TESTS=OFF -DFOLVANE_BUILD_STORE=OFF -DFOLVANE_BUILD_BENCH=OFF
fi
cmake --build build-fuzz --parallel "$(nproc)" --target fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in tests/fuzz/*.cpp; do
        name="$(basename "$source" .cpp)"
        [ "$name" = replay ] || targets+=("$name")
    done
fi

export QT_QPA_PLATFORM=offscreen
# Leaks of the uninstrumented system libraries that the sanitizer build does not report either.
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
# Those libraries have no frame pointers: only the slow unwinder sees the frames the suppressions
# name. It makes every allocation several times slower, so only the targets that read JSON (the
# one suppressed leak is Qt's JSON parser's) use it.
slow_unwind=" documentapi marklists orders "
failed=()
for name in "${targets[@]}"; do
    corpus="build-fuzz/corpus/$name"
    findings="build-fuzz/findings/$name"
    mkdir -p "$corpus" "$findings"
    echo "== $name: $seconds s"
    log="build-fuzz/findings/$name.log"
    status=0
    unwind=1
    [[ "$slow_unwind" == *" $name "* ]] && unwind=0
    ASAN_OPTIONS="fast_unwind_on_malloc=$unwind" "build-fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$corpus" "tests/fuzz/$name" >"$log" 2>&1 || status=$?
    grep -E '^(stat::number_of_executed_units|stat::new_units_added|==[0-9]+==ERROR|SUMMARY)|runtime error|Test unit written' \
        "$log" || true
    if [ "$status" -ne 0 ]; then
        failed+=("$name")
    fi
done
if [ ${#failed[@]} -ne 0 ]; then
    echo "Findings in: ${failed[*]} (inputs in build-fuzz/findings/)" >&2
    exit 1
fi
echo "No findings."
