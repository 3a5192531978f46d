#!/bin/sh
# Takes a screenshot of the main window with one template child under Xvfb.
# Usage: scripts/screenshot.sh [build-dir] [output.png]
# ZORVO_SCREENSHOT_WINDOW=prefs or =about adds Global Settings or the About box.
set -eu
BUILD=${1:-build}
OUT=${2:-shot.png}
TEST="$BUILD/tests/test_shell"
[ -x "$TEST" ] || { echo "no $TEST: build the target test_shell first" >&2; exit 1; }
OUT=$(realpath -m "$OUT")
TEST=$(realpath "$TEST")
xvfb-run -a -s "-screen 0 1100x760x24" sh -c '
  QT_QPA_PLATFORM=xcb ZORVO_SCREENSHOT_WINDOW="${ZORVO_SCREENSHOT_WINDOW:-}" ZORVO_SCREENSHOT_MS=4000 "$1" --gtest_filter=MainWindowTest.ScreenshotPose >/dev/null 2>&1 &
  pid=$!
  sleep 3
  import -window root "$2"
  wait $pid
' sh "$TEST" "$OUT"
echo "$OUT"
