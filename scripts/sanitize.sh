#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test program and starts the program
# itself for a few seconds. Not part of the normal test run (slow).
#   scripts/sanitize.sh [build-dir]      (default: build-sanitize)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-sanitize}
logs="$build/sanitize-logs"

cmake -S . -B "$build" -G Ninja -DZORVO_SANITIZE=ON -DZORVO_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug || exit 1
cmake --build "$build" -j "${JOBS:-3}" || exit 1
mkdir -p "$logs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0"

failed=0
for t in "$build"/tests/test_*; do
    [[ -x "$t" && -f "$t" ]] || continue
    name=$(basename "$t")
    if timeout 900 "$t" > "$logs/$name.log" 2>&1; then
        echo "ok      $name"
    else
        echo "FAILED  $name (see $logs/$name.log)"
        failed=1
    fi
done

# The program itself: start, show the main window, quit after 3 s.
tmp=$(mktemp -d)
if ZORVO_TEST_ANSWERS=yes ZORVO_TEST_QUIT_AFTER_MS=3000 timeout 120 "$build/zorvo" "$tmp/sanitize.ini" \
        > "$logs/zorvo.log" 2>&1; then
    echo "ok      zorvo"
else
    echo "FAILED  zorvo (see $logs/zorvo.log)"
    failed=1
fi
rm -rf "$tmp"

grep -l "ERROR: AddressSanitizer\|ERROR: LeakSanitizer\|runtime error:" "$logs"/*.log 2>/dev/null \
    | sed 's/^/sanitizer report in /'
exit $failed
