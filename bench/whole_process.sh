#!/usr/bin/env bash
# Whole-process figures of mkbnd and rsum: time (median of several runs) and peak memory next to
# `cat` of the same input (the floor) and next to bench/stdio_filter doing the same echo work with
# stdio, and the start-up time of mkbnd on the shipped example next to a program that does
# nothing, in a loop of runs that write new output files, and in one that rewrites the same files
# (where the file system adds a flush at close; see the start-up section below).
#
#   bench/whole_process.sh BUILD_DIR [RUNS] [STARTUP_RUNS]
#
# BUILD_DIR is a configured and built tree with the benchmarks (cmake --preset bench &&
# cmake --build build/bench); nothing is built here. Each program and stdio_filter are timed in
# turns from this shell (paired_times); cat's time comes from hyperfine when it is installed
# (apt-get install hyperfine), else from a loop of its own; peak memory from /usr/bin/time -v
# (apt-get install time). Inputs are generated in a temporary directory, the
# same on every run.
set -euo pipefail

build=$(cd "${1:?usage: whole_process.sh BUILD_DIR [RUNS] [STARTUP_RUNS]}" && pwd)
runs=${2:-10}
startup_runs=${3:-300}
here=$(cd "$(dirname "$0")" && pwd)
examples=$here/../examples

mkbnd=$build/mkbnd/mkbnd
rsum=$build/rsum/rsum
filter=$build/bench/stdio_filter
empty=$build/bench/empty_main
writer=$build/bench/write_lines
for p in "$mkbnd" "$rsum" "$filter" "$empty" "$writer"; do
    [[ -x $p ]] || { echo "missing $p: build the bench preset first" >&2; exit 2; }
done
[[ -x /usr/bin/time ]] || { echo "missing /usr/bin/time: apt-get install time" >&2; exit 2; }
have_hyperfine=0
command -v hyperfine >/dev/null && have_hyperfine=1

work=$(mktemp -d /tmp/recio-whole-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# 1,000,000 pairs: far beyond mkbnd's capacity of 10000, so it reads and echoes them all and
# stops with "STOP nrmax1", exit status 3.
awk 'BEGIN { for (i = 1; i <= 1000000; ++i) { r = 0.001 * i; printf "%.3f %.10e\n", r, 2 * r * exp(-r / 100) } }' \
    > pairs.dat
# 100 data sets of 10000 points, five values a line.
awk 'BEGIN {
    n = 10000; h = 0.0025
    for (s = 1; s <= 100; ++s) {
        printf "Data set %d: R(r) = 2 exp(-r)\n%d %g 0.0\n", s, n, h
        for (pass = 1; pass <= 2; ++pass)
            for (i = 0; i < n; ++i) {
                r = h * i
                v = pass == 1 ? 2 * exp(-r / s) : 4 * r * r * exp(-2 * r / s)
                printf "%.9e%s", v, (i % 5 == 4 || i == n - 1) ? "\n" : " "
            }
    }
}' > sets.dat
cp "$examples/h1s.dat" h1s.dat

# A check that the programs do the work measured.
set +e
"$mkbnd" < pairs.dat > pairs.bnd 2> pairs.err
status=$?
set -e
if [[ $status -ne 3 ]] || ! grep -q 'STOP nrmax1' pairs.err || [[ $(wc -l < fort.1) -ne 1000000 ]]; then
    echo "mkbnd on 1,000,000 pairs: expected exit 3, STOP nrmax1 and 1000000 echo lines" >&2
    exit 1
fi
"$rsum" < sets.dat > sets.plot 2> sets.err
[[ $(grep -c '^ &$' sets.plot) -eq 100 ]] || { echo "rsum: expected 100 sets" >&2; exit 1; }

# The median of numbers, one a line.
median() {
    sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

# Median wall time of a shell command in seconds.
median_time() {
    local cmd=$1 n=$2
    if [[ $have_hyperfine -eq 1 ]]; then
        hyperfine --style none --warmup 2 --runs "$n" -i --export-json time.json "$cmd" \
            > /dev/null 2>&1
        python3 -c 'import json; print(json.load(open("time.json"))["results"][0]["median"])'
    else
        local t=()
        for ((i = 0; i < n; ++i)); do
            local s e
            s=$(date +%s.%N)
            bash -c "$cmd" || true
            e=$(date +%s.%N)
            t+=("$(echo "$e - $s" | bc -l)")
        done
        printf '%s\n' "${t[@]}" | median
    fi
}

# Peak resident set size in kilobytes of the program that a shell command runs (its redirections
# apply to /usr/bin/time, which hands them to the program; the shell is not counted).
peak_kb() {
    eval "/usr/bin/time -v -o rss.txt $1" > /dev/null 2>&1 || true
    awk -F': ' '/Maximum resident set size/ { print $2 }' rss.txt
}

row() {  # label, command, runs
    local t kb
    t=$(median_time "$2" "$3")
    kb=$(peak_kb "$2")
    printf '| %s | %.1f ms | %s KB |\n' "$1" "$(echo "$t * 1000" | bc -l)" "$kb"
    echo "$t" > "last_time"
}

# Median wall times in seconds of two shell commands timed in turns: a warm-up run of each, then
# rounds of one run of each, the order swapped from round to round (A B, B A, ...), so that both
# medians come from the same minutes. On a shared machine whose speed moves within minutes, all
# the runs of one command and then all those of the other would compare different speeds. A
# command given as prepare runs before each run, outside its time. Each run is timed from this
# shell with $EPOCHREALTIME: the fork and exec it includes are the same for both commands and
# small next to either. Prints "A B".
paired_times() {  # command A, command B, rounds, prepare
    local a=$1 b=$2 n=$3 prepare=${4:-true} ta=() tb=() s e i
    eval "$prepare"; eval "$a" || true
    eval "$prepare"; eval "$b" || true
    for ((i = 0; i < n; ++i)); do
        local first=$a second=$b
        ((i % 2 == 1)) && first=$b second=$a
        eval "$prepare"; s=$EPOCHREALTIME; eval "$first" || true; e=$EPOCHREALTIME
        local t1; t1=$(echo "$e - $s" | bc -l)
        eval "$prepare"; s=$EPOCHREALTIME; eval "$second" || true; e=$EPOCHREALTIME
        local t2; t2=$(echo "$e - $s" | bc -l)
        if ((i % 2 == 0)); then ta+=("$t1"); tb+=("$t2"); else ta+=("$t2"); tb+=("$t1"); fi
    done
    echo "$(printf '%s\n' "${ta[@]}" | median) $(printf '%s\n' "${tb[@]}" | median)"
}

# Two rows, for a program and the filter timed in turns; their times in last_time, "A B".
paired_rows() {  # label A, command A, label B, command B, rounds, prepare
    local times ka kb
    times=$(paired_times "$2" "$4" "$5" "${6:-true}")
    ka=$(peak_kb "$2")
    kb=$(peak_kb "$4")
    printf '| %s | %.1f ms | %s KB |\n' "$1" "$(echo "${times% *} * 1000" | bc -l)" "$ka"
    printf '| %s | %.1f ms | %s KB |\n' "$3" "$(echo "${times#* } * 1000" | bc -l)" "$kb"
    echo "$times" > last_time
}
ratio() {  # truncated to two decimals, as bc's scale gives it, with the leading zero
    local r
    r=$(echo "scale=2; $1 / $2" | bc -l)
    [[ $r == .* ]] && r=0$r
    echo "$r"
}

echo "# whole process: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
     "load $(cut -d' ' -f1-3 /proc/loadavg); median of $runs runs, each program and"
echo "stdio_filter in turns (cat: $([[ $have_hyperfine -eq 1 ]] && echo hyperfine || echo 'a bash loop'))"
echo
echo "mkbnd, 1,000,000 pairs ($(du -h pairs.dat | cut -f1) input):"
echo
echo '| command | median time | peak RSS |'
echo '|---|---|---|'
row 'cat pairs.dat > /dev/null' "cat pairs.dat > /dev/null" "$runs"; t_cat=$(cat last_time)
# Each run writes new files, as a single run does: those of the run before (both write fort.1 and
# fort.2) are removed outside the time, as for rsum below.
paired_rows 'mkbnd < pairs.dat' "$mkbnd < pairs.dat > pairs.bnd 2> pairs.err" \
    'stdio_filter mkbnd < pairs.dat' "$filter mkbnd < pairs.dat 2> filter.err" "$runs" \
    'rm -f fort.1 fort.2 fort.3 pairs.bnd'
read -r t_mkbnd t_fm < last_time
echo
echo "stdio_filter / mkbnd = $(ratio "$t_fm" "$t_mkbnd"), mkbnd / cat = $(ratio "$t_mkbnd" "$t_cat")"
# Peak memory must not grow with the input: the same on a tenth of it.
head -n 100000 pairs.dat > pairs_tenth.dat
echo "mkbnd peak RSS on 100,000 pairs: $(peak_kb "$mkbnd < pairs_tenth.dat > pairs.bnd 2> pairs.err") KB"
echo
echo "rsum, 100 sets of 10000 points ($(du -h sets.dat | cut -f1) input):"
echo
echo '| command | median time | peak RSS |'
echo '|---|---|---|'
row 'cat sets.dat > /dev/null' "cat sets.dat > /dev/null" "$runs"; t_cat=$(cat last_time)
# Each run writes its table to a new file, as a single run does: the file of the run before is
# removed outside the time. Rewritten by every run, the same file would make each run wait for the
# write-out of the last run's table, begun when it was closed (see the start-up section).
paired_rows 'rsum < sets.dat' "$rsum < sets.dat > sets.plot 2> sets.err" \
    'stdio_filter rsum < sets.dat' "$filter rsum < sets.dat > filter.plot 2> filter.err" "$runs" \
    'rm -f sets.plot filter.plot'
read -r t_rsum t_fr < last_time
# The table to /dev/null: the programs' own work, without the file system's.
paired_rows 'rsum < sets.dat, table to /dev/null' "$rsum < sets.dat > /dev/null 2> sets.err" \
    'stdio_filter rsum < sets.dat, table to /dev/null' \
    "$filter rsum < sets.dat > /dev/null 2> filter.err" "$runs"
read -r t_rsum_null t_fr_null < last_time
echo
echo "stdio_filter / rsum = $(ratio "$t_fr" "$t_rsum"), rsum / cat = $(ratio "$t_rsum" "$t_cat"),"
echo "tables to /dev/null: stdio_filter / rsum = $(ratio "$t_fr_null" "$t_rsum_null")"
echo
# Start-up: the shell's correction that hyperfine applies is as large as a run of a program that
# does nothing, so these are timed as a loop of runs from this shell (fork, exec, run, wait: the
# same for every program), repeated five times; the median loop time over the runs. A command may
# name its outputs after the run number $i; the directory out/ is emptied before each loop, outside
# the time.
loop_time() {
    local cmd=$1 t=()
    for ((rep = 0; rep < 5; ++rep)); do
        rm -rf out && mkdir out
        local s e
        s=$(date +%s%N)
        for ((i = 0; i < startup_runs; ++i)); do eval "$cmd" || true; done
        e=$(date +%s%N)
        t+=("$(((e - s) / startup_runs))")
    done
    printf '%s\n' "${t[@]}" | sort -n | sed -n 3p  # nanoseconds per run
}
startup_row() {  # label, command
    local ns kb
    ns=$(loop_time "$2")
    i=0; kb=$(peak_kb "$2")  # the outputs of run 0 again
    printf '| %s | %.3f ms | %s KB |\n' "$1" "$(echo "$ns / 1000000" | bc -l)" "$kb"
    echo "$ns" > last_time
}
# A loop over many tables: each run writes its standard streams to files of its own, new files
# (mkbnd's fort.1 to fort.3 are the same three files every run, as in such a loop).
echo "start-up, mkbnd on examples/h1s.dat (400 pairs), loops of $startup_runs runs, each run's"
echo "standard output and error to new files:"
echo
echo '| command | time per run | peak RSS |'
echo '|---|---|---|'
startup_row 'empty_main < h1s.dat' "$empty < h1s.dat > out/\$i.bnd 2> out/\$i.err"
t_empty=$(cat last_time)
startup_row 'mkbnd < h1s.dat' "$mkbnd < h1s.dat > out/\$i.bnd 2> out/\$i.err"; t_small=$(cat last_time)
echo
echo "mkbnd / empty_main = $(ratio "$t_small" "$t_empty")"
echo
# The same output files every run. ext4 writes out, when it is closed, a file that was emptied and
# then written (its replace-by-truncation heuristic): the shell empties h1s.bnd and h1s.err before
# each run. write_lines (one line to each standard stream) pays that as mkbnd does, empty_main
# writes nothing and does not; with the standard streams on /dev/null nobody does.
echo "the same, each run's standard output and error to the same two files (emptied by the shell):"
echo
echo '| command | time per run | peak RSS |'
echo '|---|---|---|'
startup_row 'empty_main < h1s.dat' "$empty < h1s.dat > h1s.bnd 2> h1s.err"; t_empty=$(cat last_time)
startup_row 'write_lines < h1s.dat' "$writer < h1s.dat > h1s.bnd 2> h1s.err"; t_writer=$(cat last_time)
startup_row 'mkbnd < h1s.dat' "$mkbnd < h1s.dat > h1s.bnd 2> h1s.err"; t_same=$(cat last_time)
startup_row 'mkbnd < h1s.dat, standard streams to /dev/null' \
    "$mkbnd < h1s.dat > /dev/null 2> /dev/null"; t_null=$(cat last_time)
startup_row 'empty_main < h1s.dat, standard streams to /dev/null' \
    "$empty < h1s.dat > /dev/null 2> /dev/null"; t_empty_null=$(cat last_time)
echo
echo "mkbnd / empty_main = $(ratio "$t_same" "$t_empty"), mkbnd / write_lines = $(ratio "$t_same" "$t_writer"),"
echo "both on /dev/null: mkbnd / empty_main = $(ratio "$t_null" "$t_empty_null")"
