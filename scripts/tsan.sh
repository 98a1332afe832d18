#!/usr/bin/env bash
# Builds the ThreadSanitizer tree (preset tsan) for the test executables whose code starts threads
# (the collector's freeing thread, audio devices and streams, the HTTP and dialog workers, jobs,
# the texture loader, the tests' own threads) and runs each whole, shuffled, once per fixed seed. Any report, from a
# test executable or a runner it starts as a child process, fails the run.
#
#   scripts/tsan.sh [test_x ...]      only these executables
#   VX_TSAN_SEEDS="1 2"               other seeds (default: three fixed ones)
#   VX_TSAN_JOBS=N                    build jobs (default: all cores)
#   VX_TSAN_TIMEOUT=S                 limit for one run of one executable (default 3600 s)
#
# Reports and output land in build/tsan/tsan-logs/<executable>-<seed>.{log,tsan.<pid>}.
set -euo pipefail
cd "$(dirname "$0")/.."

threaded=(test_audio test_builtin test_ds test_gfx test_image test_instance test_net test_platform
          test_runner test_sprite test_value)
if [ $# -gt 0 ]; then threaded=("$@"); fi
read -r -a seeds <<< "${VX_TSAN_SEEDS:-81094 1 27182}"
jobs=${VX_TSAN_JOBS:-$(nproc)}
limit=${VX_TSAN_TIMEOUT:-3600}

cmake --preset tsan >/dev/null
build_start=$SECONDS
cmake --build --preset tsan -j "$jobs" --target "${threaded[@]}"
echo "tsan: build took $((SECONDS - build_start)) s"

logs=build/tsan/tsan-logs
rm -rf "$logs"
mkdir -p "$logs"
logs=$(cd "$logs" && pwd)
# Reports go to files named by process, so a child runner's report is seen as well as the test
# executable's own. Third-party libraries only are suppressed (tests/tsan.supp says why).
base_options="halt_on_error=1 exitcode=66 history_size=4 second_deadlock_stack=1"
base_options+=" suppressions=$PWD/tests/tsan.supp"

passed=0
failed=0
for test in "${threaded[@]}"; do
    for seed in "${seeds[@]}"; do
        name="$test-$seed"
        start=$SECONDS
        status=0
        TSAN_OPTIONS="$base_options log_path=$logs/$name.tsan" \
            timeout -k 30 "$limit" "build/tsan/tests/$test" --gtest_shuffle --gtest_random_seed="$seed" \
            > "$logs/$name.log" 2>&1 || status=$?
        reports=$(find "$logs" -name "$name.tsan.*" | sort)
        if [ -n "$reports" ]; then
            result="ThreadSanitizer report"
        elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
            result="timed out after $limit s"
        elif [ "$status" -ne 0 ]; then
            result="failed (exit $status)"
        else
            result="passed"
        fi
        printf 'tsan: %-14s seed %-6s %5d s  %s\n' "$test" "$seed" $((SECONDS - start)) "$result"
        if [ "$result" = passed ]; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
            for report in $reports; do
                echo "---- $report"
                cat "$report"
            done
            [ -n "$reports" ] || tail -n 40 "$logs/$name.log"
        fi
    done
done
echo "tsan: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
