#!/usr/bin/env bash
# Whole-process figures of mkbnd and rsum: time (median of several runs) and peak memory next to
# `cat` of the same input, bench/io_floor moving the same bytes with no conversion (the floor),
# bench/expert_filter doing the same work with fast_float, Dragonbox and {fmt} (the goal), and
# bench/stdio_filter doing it with stdio; and the start-up time of mkbnd on the shipped example next to a program that does
# nothing, in a loop of runs that write new output files, and in one that rewrites the same files
# (where the file system adds a flush at close; see the start-up section below).
#
#   bench/whole_process.sh BUILD_DIR [RUNS] [STARTUP_RUNS]
#
# BUILD_DIR is a configured and built tree with the benchmarks (cmake --preset bench &&
# cmake --build build/bench); nothing is built here. Each program and its peers are timed in
# turns from this shell (turn_times); cat's time comes from hyperfine when it is installed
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
expert=$build/bench/expert_filter
floor=$build/bench/io_floor
empty=$build/bench/empty_main
writer=$build/bench/write_lines
for p in "$mkbnd" "$rsum" "$filter" "$expert" "$floor" "$empty" "$writer"; do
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

# Median wall times in seconds of several shell commands timed in turns: a warm-up run of each,
# then rounds of one run of each, the order rotated from round to round (A B C, B C A, C A B, ...),
# so that all the medians come from the same minutes. On a shared machine whose speed moves
# within minutes, all the runs of one command and then all those of the next would compare
# different speeds. The command given as prepare runs before each run, outside its time. Each run
# is timed from this shell with $EPOCHREALTIME: the fork and exec it includes are the same for
# every command and small next to any. Prints the medians in the order of the commands.
turn_times() {  # rounds, prepare, command...
    local n=$1 prepare=$2
    shift 2
    local cmds=("$@") times=() i j q s e
    for ((j = 0; j < ${#cmds[@]}; ++j)); do
        eval "$prepare"; eval "${cmds[j]}" || true
        times[j]=""
    done
    for ((i = 0; i < n; ++i)); do
        for ((q = 0; q < ${#cmds[@]}; ++q)); do
            j=$(((i + q) % ${#cmds[@]}))
            eval "$prepare"; s=$EPOCHREALTIME; eval "${cmds[j]}" || true; e=$EPOCHREALTIME
            times[j]+="$(echo "$e - $s" | bc -l) "
        done
    done
    local medians=()
    for ((j = 0; j < ${#cmds[@]}; ++j)); do
        # shellcheck disable=SC2086  # the times are split into lines on purpose
        medians+=("$(printf '%s\n' ${times[j]} | median)")
    done
    echo "${medians[*]}"
}

# One row each for several commands timed in turns; their median times in last_time, in order.
turn_rows() {  # rounds, prepare, label, command, label, command, ...
    local n=$1 prepare=$2 labels=() cmds=() times t j
    shift 2
    while (($# > 0)); do labels+=("$1"); cmds+=("$2"); shift 2; done
    times=$(turn_times "$n" "$prepare" "${cmds[@]}")
    read -r -a t <<< "$times"
    for ((j = 0; j < ${#cmds[@]}; ++j)); do
        eval "$prepare"
        printf '| %s | %.1f ms | %s KB |\n' "${labels[j]}" "$(echo "${t[j]} * 1000" | bc -l)" \
            "$(peak_kb "${cmds[j]}")"
    done
    echo "$times" > last_time
}
ratio() {  # truncated to two decimals, as bc's scale gives it, with the leading zero
    local r
    r=$(echo "scale=2; $1 / $2" | bc -l)
    [[ $r == .* ]] && r=0$r
    echo "$r"
}

echo "# whole process: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
     "load $(cut -d' ' -f1-3 /proc/loadavg); median of $runs runs, each program,"
echo "expert_filter, io_floor and stdio_filter in turns (cat: $([[ $have_hyperfine -eq 1 ]] && echo hyperfine || echo 'a bash loop'))"

# The four sides of a mkbnd comparison, timed in turns; each run writes new files, as a single
# run does: those of the run before (all write fort.1 to fort.3) are removed outside the time.
# io_floor writes as many bytes to each output as mkbnd wrote in the check run.
mkbnd_rows() {  # input, rounds
    local in=$1 n=$2 base=${1%.dat}
    "$mkbnd" < "$in" > "$base.bnd" 2> "$base.err" || true
    local floor_outputs="fort.1=$(wc -c < fort.1) fort.2=$(wc -c < fort.2) -=$(wc -c < "$base.bnd") +=$(wc -c < "$base.err")"
    [[ -f fort.3 ]] && floor_outputs+=" fort.3=$(wc -c < fort.3)"
    echo
    echo '| command | median time | peak RSS |'
    echo '|---|---|---|'
    row "cat $in > /dev/null" "cat $in > /dev/null" "$n"
    local t_cat; t_cat=$(cat last_time)
    turn_rows "$n" "rm -f fort.1 fort.2 fort.3 $base.bnd expert.bnd floor.bnd" \
        "mkbnd < $in" "$mkbnd < $in > $base.bnd 2> $base.err" \
        "expert_filter mkbnd < $in" "$expert mkbnd < $in > expert.bnd 2> expert.err" \
        "io_floor < $in (mkbnd's output sizes)" "$floor $floor_outputs < $in > floor.bnd 2> floor.err" \
        "stdio_filter mkbnd < $in" "$filter mkbnd < $in > filter.bnd 2> filter.err"
    local t_m t_e t_f t_s
    read -r t_m t_e t_f t_s < last_time
    echo
    echo "mkbnd / expert_filter = $(ratio "$t_m" "$t_e") (goal <= 1.0), mkbnd / io_floor = $(ratio "$t_m" "$t_f"),"
    echo "expert_filter / io_floor = $(ratio "$t_e" "$t_f"), stdio_filter / mkbnd = $(ratio "$t_s" "$t_m"), mkbnd / cat = $(ratio "$t_m" "$t_cat")"
}

echo
echo "mkbnd, 1,000,000 pairs ($(du -h pairs.dat | cut -f1) input; the echo, then STOP nrmax1):"
mkbnd_rows pairs.dat "$runs"
# Peak memory must not grow with the input: the same on a tenth of it.
head -n 100000 pairs.dat > pairs_tenth.dat
echo "mkbnd peak RSS on 100,000 pairs: $(peak_kb "$mkbnd < pairs_tenth.dat > pairs.bnd 2> pairs.err") KB"
echo
# A real table, the whole job: the echo, the grid and the bound-state file.
head -n 10000 pairs.dat > table.dat
echo "mkbnd, 10,000 pairs ($(du -h table.dat | cut -f1) input; the whole job):"
mkbnd_rows table.dat $((runs * 5))
echo
echo "rsum, 100 sets of 10000 points ($(du -h sets.dat | cut -f1) input):"
echo
echo '| command | median time | peak RSS |'
echo '|---|---|---|'
row 'cat sets.dat > /dev/null' "cat sets.dat > /dev/null" "$runs"; t_cat=$(cat last_time)
rsum_floor="-=$(wc -c < sets.plot) +=$(wc -c < sets.err)"
# Each run writes its table to a new file, as a single run does: the file of the run before is
# removed outside the time. Rewritten by every run, the same file would make each run wait for the
# write-out of the last run's table, begun when it was closed (see the start-up section).
turn_rows "$runs" 'rm -f sets.plot expert.plot floor.plot filter.plot' \
    'rsum < sets.dat' "$rsum < sets.dat > sets.plot 2> sets.err" \
    'expert_filter rsum < sets.dat' "$expert rsum < sets.dat > expert.plot 2> expert.err" \
    "io_floor < sets.dat (rsum's output sizes)" "$floor $rsum_floor < sets.dat > floor.plot 2> floor.err" \
    'stdio_filter rsum < sets.dat' "$filter rsum < sets.dat > filter.plot 2> filter.err"
read -r t_rsum t_er t_fl t_fr < last_time
# The table to /dev/null: the programs' own work, without the file system's.
turn_rows "$runs" true \
    'rsum < sets.dat, table to /dev/null' "$rsum < sets.dat > /dev/null 2> sets.err" \
    'expert_filter rsum < sets.dat, table to /dev/null' \
    "$expert rsum < sets.dat > /dev/null 2> expert.err" \
    'io_floor < sets.dat, table to /dev/null' "$floor $rsum_floor < sets.dat > /dev/null 2> floor.err" \
    'stdio_filter rsum < sets.dat, table to /dev/null' \
    "$filter rsum < sets.dat > /dev/null 2> filter.err"
read -r t_rsum_null t_er_null t_fl_null t_fr_null < last_time
echo
echo "rsum / expert_filter = $(ratio "$t_rsum" "$t_er") (goal <= 1.0), rsum / io_floor = $(ratio "$t_rsum" "$t_fl"),"
echo "stdio_filter / rsum = $(ratio "$t_fr" "$t_rsum"), rsum / cat = $(ratio "$t_rsum" "$t_cat");"
echo "tables to /dev/null: rsum / expert_filter = $(ratio "$t_rsum_null" "$t_er_null"), rsum / io_floor = $(ratio "$t_rsum_null" "$t_fl_null"),"
echo "stdio_filter / rsum = $(ratio "$t_fr_null" "$t_rsum_null")"
echo
# Start-up: the shell's correction that hyperfine applies is as large as a run of a program that
# does nothing, so these are timed as loops of runs from this shell (fork, exec, run, wait: the
# same for every program). The commands of one table take turns, as in turn_times: five rounds of
# one loop of each, the order rotated from round to round, so that their medians come from the
# same minutes. Each command runs in a directory of its own, which keeps its files (mkbnd's and
# the expert filter's fort.1 to fort.3) from one run to the next, as a loop of that program alone
# does. A command may name its outputs after the run number $i; the directory out/ is emptied
# before each loop, outside the time. Prints a row per command; startup_ns holds the medians in
# nanoseconds per run, in the order of the commands.
startup_table() {  # label, command, label, command, ...
    local labels=() cmds=() times=() j q rep s e kb
    while (($# > 0)); do labels+=("$1"); cmds+=("$2"); shift 2; done
    for ((j = 0; j < ${#cmds[@]}; ++j)); do
        rm -rf "start$j" && mkdir "start$j" && cp h1s.dat "start$j"/
        times[j]=""
    done
    for ((rep = 0; rep < 5; ++rep)); do
        for ((q = 0; q < ${#cmds[@]}; ++q)); do
            j=$(((rep + q) % ${#cmds[@]}))
            cd "start$j" && rm -rf out && mkdir out
            s=$(date +%s%N)
            for ((i = 0; i < startup_runs; ++i)); do eval "${cmds[j]}" || true; done
            e=$(date +%s%N)
            cd ..
            times[j]+="$(((e - s) / startup_runs)) "
        done
    done
    startup_ns=()
    for ((j = 0; j < ${#cmds[@]}; ++j)); do
        # shellcheck disable=SC2086  # the times are split into lines on purpose
        startup_ns[j]=$(printf '%s\n' ${times[j]} | median)
        cd "start$j" && i=0 && kb=$(peak_kb "${cmds[j]}") && cd ..  # the outputs of run 0 again
        printf '| %s | %.3f ms | %s KB |\n' "${labels[j]}" \
            "$(echo "${startup_ns[j]} / 1000000" | bc -l)" "$kb"
    done
}
# A loop over many tables: each run writes its standard streams to files of its own, new files
# (mkbnd's fort.1 to fort.3 are the same three files every run, as in such a loop).
echo "start-up, mkbnd on examples/h1s.dat (400 pairs), loops of $startup_runs runs in turns, each"
echo "run's standard output and error to new files:"
echo
echo '| command | time per run | peak RSS |'
echo '|---|---|---|'
startup_table \
    'empty_main < h1s.dat' "$empty < h1s.dat > out/\$i.bnd 2> out/\$i.err" \
    'mkbnd < h1s.dat' "$mkbnd < h1s.dat > out/\$i.bnd 2> out/\$i.err" \
    'expert_filter mkbnd < h1s.dat' "$expert mkbnd < h1s.dat > out/\$i.bnd 2> out/\$i.err"
t_empty=${startup_ns[0]} t_small=${startup_ns[1]} t_expert_small=${startup_ns[2]}
echo
echo "mkbnd / empty_main = $(ratio "$t_small" "$t_empty") (goal <= 1.5), mkbnd / expert_filter = $(ratio "$t_small" "$t_expert_small")"
echo
# The same output files every run. ext4 writes out, when it is closed, a file that was emptied and
# then written (its replace-by-truncation heuristic): the shell empties h1s.bnd and h1s.err before
# each run. write_lines (one line to each standard stream) pays that as mkbnd does, empty_main
# writes nothing and does not; with the standard streams on /dev/null nobody does.
echo "the same, each run's standard output and error to the same two files (emptied by the shell):"
echo
echo '| command | time per run | peak RSS |'
echo '|---|---|---|'
startup_table \
    'empty_main < h1s.dat' "$empty < h1s.dat > h1s.bnd 2> h1s.err" \
    'write_lines < h1s.dat' "$writer < h1s.dat > h1s.bnd 2> h1s.err" \
    'mkbnd < h1s.dat' "$mkbnd < h1s.dat > h1s.bnd 2> h1s.err" \
    'mkbnd < h1s.dat, standard streams to /dev/null' "$mkbnd < h1s.dat > /dev/null 2> /dev/null" \
    'empty_main < h1s.dat, standard streams to /dev/null' "$empty < h1s.dat > /dev/null 2> /dev/null"
t_empty=${startup_ns[0]} t_writer=${startup_ns[1]} t_same=${startup_ns[2]}
t_null=${startup_ns[3]} t_empty_null=${startup_ns[4]}
echo
echo "mkbnd / empty_main = $(ratio "$t_same" "$t_empty"), mkbnd / write_lines = $(ratio "$t_same" "$t_writer"),"
echo "both on /dev/null: mkbnd / empty_main = $(ratio "$t_null" "$t_empty_null")"
