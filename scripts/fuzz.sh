#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own, and runs each
# target for the given number of seconds on a corpus seeded from the test
# fixtures, tests/fuzz/seeds and real files Debian ships.
#   scripts/fuzz.sh [seconds] [build-dir]      (defaults: 60, build-fuzz)
#   FUZZ_PARALLEL=3 scripts/fuzz.sh 60         (three targets at a time)
#   FUZZ_TARGETS="dib sms_recording" scripts/fuzz.sh 180   (only these targets)
#   FUZZ_BUILD_ONLY=1 FUZZ_TARGETS=rich_file scripts/fuzz.sh   (build, run nothing)
#   FUZZ_CONFIGURE_ONLY=1 scripts/fuzz.sh   (configure the build folder, build nothing)
#   FUZZ_CMAKE_ARGS="-DCMAKE_BUILD_TYPE=Debug" scripts/fuzz.sh   (more configuration)
#   FUZZ_MAX_LEN=65536 scripts/fuzz.sh   (longest input of the XML and HTML targets)
# The targets link the program's folder libraries, compiled here with the
# sanitizers and the fuzzer's coverage.
# Findings (crashes, hangs, leaks, sanitizer reports) are written to
# <build-dir>/fuzz-findings/<target>/; the grown corpus stays in
# <build-dir>/fuzz-corpus/<target>/ and is reused by the next run.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
build=${2:-build-fuzz}

if ! command -v clang++ > /dev/null; then
    echo "fuzz: clang is missing; installing it"
    scripts/install-deps.sh --fuzz || exit 1
fi

launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVO_SANITIZE=ON -DZORVO_FUZZ=ON \
    -DZORVO_BENCHMARKS=OFF -DBUILD_TESTING=OFF -DZORVO_PRECOMPILED_HEADERS=OFF "${launcher[@]}" \
    ${FUZZ_CMAKE_ARGS:-} > "$build.configure.log" 2>&1 \
    || { cat "$build.configure.log"; exit 1; }
rm -f "$build.configure.log"
[[ -n "${FUZZ_CONFIGURE_ONLY:-}" ]] && exit 0
build_targets=(zorvo_fuzz)
if [[ -n "${FUZZ_TARGETS:-}" ]]; then
    build_targets=()
    for t in $FUZZ_TARGETS; do
        build_targets+=("fuzz_$t")
    done
fi
cmake --build "$build" -j "${JOBS:-4}" --target "${build_targets[@]}" || exit 1
[[ -n "${FUZZ_BUILD_ONLY:-}" ]] && exit 0

fixtures=tests/fixtures
debian_inc=/usr/share/gputils/header
debian_lkr=/usr/share/gputils/lkr

# Copies the given files (those that exist) into a seed folder.
seed() {
    local dir=$1
    shift
    mkdir -p "$dir"
    local f
    for f in "$@"; do
        [[ -f "$f" ]] && cp "$f" "$dir/$(basename "$f").$(cksum < "$f" | cut -d' ' -f1)"
    done
    return 0
}

# One seed per line of a text file (the first `max` lines).
seed_lines() {
    local dir=$1 file=$2 max=$3
    mkdir -p "$dir"
    [[ -f "$file" ]] || return 0
    head -n "$max" "$file" | cut -f1 | split -l 1 -a 4 - "$dir/$(basename "$file")."
}

make_seeds() {
    local t=$1 dir=$2
    seed "$dir" tests/fuzz/seeds/"$t"/*
    case $t in
    component_stream | tree_file)
        seed "$dir" "$fixtures"/tree/*.bin ;;
    ini_file)
        seed "$dir" "$fixtures"/platform/*.ini "$fixtures"/prefs/*.ini \
            $(ls /usr/share/applications/*.desktop 2> /dev/null | head -n 20) ;;
    inflate)
        # Raw deflate streams of fixtures and Debian files, made by zlib.
        mkdir -p "$dir"
        python3 - "$dir" "$fixtures"/macros/corpus.jal "$fixtures"/bzc/arrays.bzc \
            "$fixtures"/tree/golden_tree.bin "$debian_inc"/p16f877a.inc <<'PY'
import sys, zlib, os
out = sys.argv[1]
for i, path in enumerate(sys.argv[2:]):
    if not os.path.isfile(path):
        continue
    data = open(path, 'rb').read()[:65536]
    for level in (0, 1, 6, 9):
        c = zlib.compressobj(level, zlib.DEFLATED, -15)
        open(os.path.join(out, f'{i}_{level}.deflate'), 'wb').write(c.compress(data) + c.flush())
PY
        ;;
    expression)
        seed_lines "$dir" "$fixtures"/expression/rational_cases.txt 100 ;;
    inc_translator)
        # An include file, a byte 0x01, its linker script.
        mkdir -p "$dir"
        local d
        for d in 16f84a 16f877a 16f628a 16f1829 12f675; do
            if [[ -f "$debian_inc/p$d.inc" ]]; then
                local lkr="$debian_lkr/${d}_g.lkr"
                [[ -f "$lkr" ]] || lkr="$debian_lkr/$d.lkr"
                { cat "$debian_inc/p$d.inc"; printf '\001'; cat "$lkr" 2> /dev/null; } > "$dir/$d.seed"
            fi
        done ;;
    macro_expander)
        seed "$dir" "$fixtures"/macros/corpus.jal ;;
    ico_loader)
        seed "$dir" /usr/share/doc/fp-compiler/3.2.2/wince/SysInfo/sysinfo.ico \
            /usr/share/octave/7.3.0/imagelib/octave-logo.ico ;;
    metafile)
        # Small metafiles Debian ships with libwmf, and the tests' recordings.
        seed "$dir" $(find /usr/share/doc/libwmf* /usr/share/libwmf* -name '*.wmf' 2> /dev/null | head -n 10) ;;
    jal_scanner)
        mkdir -p "$dir"
        seed "$dir" "$fixtures"/jalscan/main/*.jal "$fixtures"/jalscan/lib/*.jal
        { cat "$fixtures"/jalscan/main/blink.jal; printf '\001'; cat "$fixtures"/jalscan/main/helper.jal; } \
            > "$dir/blink_with_helper.seed" 2> /dev/null ;;
    bzc_preprocessor)
        seed "$dir" "$fixtures"/bzc/*.bzc ;;
    text_matcher)
        # Options, a search text, a byte 0x01, an include file.
        mkdir -p "$dir"
        local f
        for f in p16f84a p18f4550; do
            [[ -f "$debian_inc/$f.inc" ]] || continue
            { printf '\000INTCON\001'; cat "$debian_inc/$f.inc"; } > "$dir/$f.ci.seed"
            { printf '\003TRISB\001'; cat "$debian_inc/$f.inc"; } > "$dir/$f.cs.seed"
        done ;;
    shell_link)
        seed "$dir" "$fixtures"/shortcuts/*.lnk \
            $(ls /usr/share/applications/*.desktop 2> /dev/null | head -n 10) ;;
    editor_document)
        # Text in other code pages: Vim's tutors, each after the byte that
        # sets the piece size.
        mkdir -p "$dir"
        local tutor
        for tutor in tutor.pl.cp1250 tutor.cs tutor.ru.cp1251 tutor.ru tutor.ja.euc tutor.ko.euc \
            tutor.el.cp737 tutor.tr.iso9; do
            [[ -f /usr/share/vim/vim90/tutor/$tutor ]] \
                && { printf '\007'; cat "/usr/share/vim/vim90/tutor/$tutor"; } > "$dir/$tutor.seed"
        done ;;
    xml_document | xml_direct_values)
        seed "$dir" "$fixtures"/xml/*.xml /usr/share/vulkan/registry/vk.xml \
            $(ls /usr/share/mime/packages/*.xml 2> /dev/null | head -n 3) ;;
    html_page)
        seed "$dir" "$fixtures"/{html_pages,html_comments,html_kept,html_colours}/* ;;
    html_reader)
        seed "$dir" "$fixtures"/{html_pages,html_comments,html_kept,html_colours}/* tests/fuzz/seeds/html_page/* \
            /usr/share/doc/mimetex/mimetex.html \
            $(ls /usr/share/doc/libxslt1-dev/html/html/*.html 2> /dev/null | head -n 5) ;;
    esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

# The longest input a target's run makes, for targets whose seeds include
# files of megabytes (Debian's XML and HTML): without it libFuzzer takes the
# longest seed as its limit and spends the run mutating megabytes, a few
# thousand inputs where the other targets run a hundred thousand. Those
# seeds enter the run cut to this length; whole, each is run once before
# it, so a fault the full file shows is still found.
max_len_of() {
    case $1 in
    xml_document | xml_direct_values | html_reader)
        echo "${FUZZ_MAX_LEN:-16384}" ;;
    *)
        echo 0 ;;
    esac
}

# Runs one target; its exit status goes to <log>.rc.
run_target() {
    local exe=$1 t=$2 log=$3
    local corpus="$build/fuzz-corpus/$t" seeds="$build/fuzz-seeds/$t" findings="$build/fuzz-findings/$t"
    rm -rf "$seeds"
    mkdir -p "$corpus" "$findings"
    make_seeds "$t" "$seeds"
    local max_len limit=()
    max_len=$(max_len_of "$t")
    : > "$log"
    if [[ $max_len -gt 0 ]]; then
        limit=(-max_len="$max_len")
        local big=()
        mapfile -t big < <(find "$seeds" -type f -size +"$max_len"c | sort)
        if [[ ${#big[@]} -gt 0 ]]; then
            echo "fuzz: $t: ${#big[@]} seeds longer than $max_len bytes run whole first" >> "$log"
            if ! "$exe" -timeout=30 -rss_limit_mb=2560 -artifact_prefix="$findings/" "${big[@]}" >> "$log" 2>&1; then
                echo 1 > "$log.rc"
                return
            fi
        fi
    fi
    "$exe" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 "${limit[@]}" \
        -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds" >> "$log" 2>&1
    echo $? > "$log.rc"
}

# FUZZ_PARALLEL targets run at the same time (default 1: one after another).
parallel=${FUZZ_PARALLEL:-1}
mkdir -p "$build/fuzz-logs"
targets=()
for exe in "$build"/tests/fuzz/fuzz_*; do
    [[ -x "$exe" && -f "$exe" ]] || continue
    t=${exe##*/fuzz_}
    if [[ -n "${FUZZ_TARGETS:-}" && " $FUZZ_TARGETS " != *" $t "* ]]; then
        continue
    fi
    targets+=("$t")
    rm -f "$build/fuzz-logs/$t.log.rc"
    while [[ $(jobs -rp | wc -l) -ge $parallel ]]; do
        wait -n
    done
    echo "fuzz: $t for ${seconds}s"
    run_target "$exe" "$t" "$build/fuzz-logs/$t.log" &
done
wait

failed=0
echo
for t in "${targets[@]}"; do
    log="$build/fuzz-logs/$t.log"
    rc=$(cat "$log.rc" 2> /dev/null || echo 1)
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1)
    if [[ $rc -eq 0 ]]; then
        printf '%-18s ok       %10s inputs\n' "$t" "${runs:-?}"
    else
        printf '%-18s FINDING  %10s inputs  (see %s)\n' "$t" "${runs:-?}" "$log"
        failed=1
    fi
done
exit $failed
