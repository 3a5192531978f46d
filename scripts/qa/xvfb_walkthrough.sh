#!/bin/sh
# Walks the real program through its main flows on a private X server, the
# way a user would, and leaves a screenshot of every step:
#   first start (default tree), Enter on the text item, typing and Ctrl+S
#   (file and .bak), F9 with a stub compiler (coloured log, jump to the
#   error), the About box, Global Settings, File/Exit (lock file gone), and
#   a second start that reopens the documents.
# Needs: Xvfb, xdotool, imagemagick (import). Not part of the test suite:
# the coordinates assume the first-start layout (1100x720 at 0,0).
#
# usage: scripts/qa/xvfb_walkthrough.sh <build-dir> [out-dir]
set -eu
BUILD=$(cd "${1:?build dir}" && pwd)
OUT=${2:-$(mktemp -d /tmp/zorvo-walk.XXXXXX)}
mkdir -p "$OUT/home" "$OUT/cfg" "$OUT/proj" "$OUT/rt"
chmod 700 "$OUT/rt"
EXE="$BUILD/zorvo"
INI="$OUT/cfg/walk.ini"

DISP=:$(( 200 + $$ % 500 ))
Xvfb "$DISP" -screen 0 1280x900x24 >"$OUT/xvfb.log" 2>&1 &
XPID=$!
ZPID=
cleanup() {
    [ -n "$ZPID" ] && kill "$ZPID" 2>/dev/null || true
    kill "$XPID" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$DISP HOME=$OUT/home XDG_CONFIG_HOME=$OUT/home/.config \
       XDG_DATA_HOME=$OUT/home/.local/share XDG_RUNTIME_DIR=$OUT/rt
sleep 1

shot() { import -window root "$OUT/$1.png"; }
step() { echo "== $*"; }
fail() { echo "FAIL: $*"; exit 1; }
start() {
    (cd "$OUT/home" && exec "$EXE" "$INI" >>"$OUT/stdout.log" 2>>"$OUT/stderr.log") &
    ZPID=$!
    sleep 4
}
menu() { # menu x, item y
    xdotool mousemove "$1" 8 click 1; sleep 0.5
    xdotool mousemove "$(( $1 + 40 ))" "$2" click 1; sleep 1.5
}
quit() {
    menu 20 207 # File / Exit
    sleep 3
    kill -0 "$ZPID" 2>/dev/null && fail "still running after File/Exit"
    ZPID=
    [ -e "$OUT/cfg/walk_lock.ini" ] && fail "lock file left behind"
    return 0
}

# A stub compiler: a warning and an error for the source it is given.
cat >"$OUT/jalc" <<'EOF'
#!/bin/sh
echo "stub jal: $*"
echo "$1:2: warning unused"
echo "$1:3: error something is wrong"
exit 1
EOF
chmod +x "$OUT/jalc"
printf -- '-- blink\nvar byte a = 1\nvar byte b = 2\n' >"$OUT/proj/blink.jal"
# The compiler set and an open JAL main source for the first start.
cat >"$INI" <<EOF
[JAL compiler]
rg_f9=1
compiler_path1=$OUT/jalc
compiler_switches1=%S
show_asm1=0
show_log1=0

[Opened Files]
number=1
edfn1=$OUT/proj/blink.jal
ak1=3
EOF

step "first start"
start
shot 01_first_start
[ -e "$OUT/cfg/walk_lock.ini" ] || fail "no lock file while running"

step "F9 with the stub compiler"
xdotool mousemove 600 300 click 1
xdotool key F9; sleep 3
shot 02_compile_log

step "Enter on the text item of the default tree, type, Ctrl+S twice"
xdotool mousemove 65 113 click 1; sleep 0.3
xdotool key Return; sleep 2
xdotool mousemove 600 300 click 1
xdotool type "walkthrough"; xdotool key ctrl+s; sleep 1
xdotool type " again"; xdotool key ctrl+s; sleep 1
shot 03_text_saved
TXT="$BUILD/zorvo.txt"
grep -q "walkthrough again" "$TXT" || fail "text not saved to $TXT"
[ -e "$TXT.bak" ] || fail "no .bak beside $TXT"

step "About box"
menu 329 95
shot 04_about
xdotool key Return; sleep 0.5

step "Global Settings, Cancel"
menu 164 29
shot 05_global_settings
xdotool key Escape; sleep 0.5

step "exit and start again"
quit
start
shot 06_second_start
grep -q "edfn1=$OUT/proj/blink.jal" "$INI" || fail "open documents not written"
quit

grep -v -e "propagateSizeHints" -e "XDG_RUNTIME_DIR" "$OUT/stderr.log" >"$OUT/stderr.filtered" || true
[ -s "$OUT/stderr.filtered" ] && { echo "stderr:"; cat "$OUT/stderr.filtered"; }
echo "OK: screenshots in $OUT"
