#!/usr/bin/env bash
# AddressSanitizer and UndefinedBehaviorSanitizer (clang) build of the core,
# toolkit and graph suites, the editor's windowless suite and the fuzz
# targets, in a build folder of its own (./build-asan, or
# ORLIX_SANITIZER_BUILD_DIR).  Runs the suites, then every
# fuzz target for ORLIX_FUZZ_SECONDS (60) each, side by side, starting from
# seeds that the program's own writers make.  Any sanitizer report, crash,
# hang (libFuzzer's -timeout) or failed test fails the run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ORLIX_SANITIZER_BUILD_DIR:-"$root/build-asan"}
jobs=${ORLIX_JOBS:-$(nproc)}
fuzz_seconds=${ORLIX_FUZZ_SECONDS:-60}
fuzzers=(state_fuzzer settings_fuzzer update_answer_fuzzer)

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g1"
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

mkdir -p "$build_dir"
CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DORLIX_BUILD_BENCHMARKS=OFF \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
    "${launcher[@]}" > "$build_dir/configure.log" 2>&1 || { cat "$build_dir/configure.log"; exit 1; }

cmake --build "$build_dir" --parallel "$jobs" --target core_tests toolkit_tests graph_tests graph_window_tests editor_tests "${fuzzers[@]}"

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== core, toolkit, graph and editor suites under ASan and UBSan"
"$build_dir/tests/core/core_tests" --gtest_brief=1
"$build_dir/tests/toolkit/toolkit_tests" --gtest_brief=1
"$build_dir/tests/graph/graph_tests" --gtest_brief=1
# The band panel and the editor's other parts that need no window.
"$build_dir/tests/editor/editor_tests" --gtest_brief=1
# The graph's window tests (the value bubble, keys and drags) need a display.
xvfb-run -a -s "-screen 0 1600x1000x24" "$build_dir/tests/graph/graph_window_tests" --gtest_brief=1

echo "== fuzz targets, ${fuzz_seconds} s each"
pids=()
for fuzzer in "${fuzzers[@]}"; do
    corpus="$build_dir/fuzz-corpus/$fuzzer"
    mkdir -p "$corpus"
    ORLIX_FUZZ_SEED_DIR="$corpus" "$build_dir/tests/fuzz/$fuzzer" "$corpus" \
        -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$build_dir/fuzz-$fuzzer-" \
        > "$build_dir/fuzz-$fuzzer.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!fuzzers[@]}"; do
    if wait "${pids[$i]}"; then
        echo "${fuzzers[$i]}: $(grep -E 'stat::number_of_executed_units' "$build_dir/fuzz-${fuzzers[$i]}.log" | awk '{print $2}') inputs, no finding"
    else
        echo "${fuzzers[$i]}: FINDING (log: $build_dir/fuzz-${fuzzers[$i]}.log)"
        tail -n 60 "$build_dir/fuzz-${fuzzers[$i]}.log"
        failed=1
    fi
done

exit "$failed"
