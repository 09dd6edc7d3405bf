#!/usr/bin/env bash
# Whole-process figures of mkbnd and rsum beside bench/expert_filter doing the same work with
# fast_float, Dragonbox and {fmt} (the goal), bench/io_floor moving the same bytes with no
# conversion (the floor), bench/stdio_filter doing it with stdio, and `cat` of the same input:
#
# - first the instructions each runs (callgrind, when valgrind is installed): a figure that the
#   machine's load does not move, by which a change is judged before it is timed;
# - then, on a memory file system and on the disk, one after the other: time (median of runs in
#   turns, and the median system time), peak memory, what the blocks of whole records that the
#   units write cost beside 1 MiB write calls, and the start-up time of mkbnd on the shipped
#   example next to a program that does nothing.
#
#   bench/whole_process.sh BUILD_DIR [RUNS] [STARTUP_RUNS]
#
# BUILD_DIR is a configured and built tree with the benchmarks (cmake --preset bench &&
# cmake --build build/bench); nothing is built here. The memory file system is
# $RECIO_BENCH_MEMORY_DIR, by default /dev/shm (skipped when it is not a tmpfs); the disk is
# $RECIO_BENCH_DISK_DIR, by default ${TMPDIR:-/tmp}, or BUILD_DIR when that is a tmpfs. Each
# program and its peers are timed in turns from this shell (turn_times); cat's time comes from
# hyperfine when it is installed (apt-get install hyperfine), else from a loop of its own; peak
# memory from /usr/bin/time -v (apt-get install time). Inputs are generated in a temporary
# directory, the same on every run.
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

fs_type() {  # the type of the file system that holds a directory
    local t
    t=$(findmnt -n -o FSTYPE -T "$1" 2> /dev/null | head -n 1) || true
    if [[ -n $t ]]; then echo "$t"; else stat -f -c %T "$1"; fi
}
memory_base=${RECIO_BENCH_MEMORY_DIR:-/dev/shm}
disk_base=${RECIO_BENCH_DISK_DIR:-${TMPDIR:-/tmp}}
[[ -z ${RECIO_BENCH_DISK_DIR:-} && $(fs_type "$disk_base") == tmpfs ]] && disk_base=$build
places=()
if [[ -d $memory_base && -w $memory_base && $(fs_type "$memory_base") == tmpfs ]]; then
    places+=("$memory_base")
else
    echo "no memory file system at $memory_base (set RECIO_BENCH_MEMORY_DIR): disk only" >&2
fi
places+=("$disk_base")

work=$(mktemp -d "$disk_base/recio-whole-XXXXXX")
cleanup=("$work")
trap 'rm -rf "${cleanup[@]}"' EXIT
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
# Peak memory must not grow with the input: mkbnd's is shown on a tenth of it too, which is also
# the input of the instruction counts.
head -n 100000 pairs.dat > pairs_tenth.dat
# A real table, the whole job: the echo, the grid and the bound-state file.
head -n 10000 pairs.dat > table.dat
inputs=(pairs.dat sets.dat h1s.dat pairs_tenth.dat table.dat)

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

ms() { printf '%.1f ms' "$(echo "$1 * 1000" | bc -l)"; }

row() {  # label, command, runs
    local t kb
    t=$(median_time "$2" "$3")
    kb=$(peak_kb "$2")
    printf '| %s | %s | | %s KB |\n' "$1" "$(ms "$t")" "$kb"
    echo "$t" > "last_time"
}

# Median wall and system times in seconds of several shell commands timed in turns: a warm-up run
# of each, then rounds of one run of each, the order rotated from round to round (A B C, B C A,
# C A B, ...), so that all the medians come from the same minutes. On a shared machine whose speed
# moves within minutes, all the runs of one command and then all those of the next would compare
# different speeds. The command given as prepare runs before each run, outside its time. Each run
# is timed from this shell with $EPOCHREALTIME (fork, exec and wait included, the same for every
# command and small next to any), its system time by the shell's `time` (to the millisecond).
# Writes the medians of the wall times in the order of the commands to turn_medians.txt, those of
# the system times to turn_sys.txt.
turn_times() {  # rounds, prepare, command...
    local n=$1 prepare=$2
    shift 2
    local cmds=("$@") times=() sys=() i j q r s e
    local TIMEFORMAT='%3S'
    for ((j = 0; j < ${#cmds[@]}; ++j)); do
        eval "$prepare"; eval "${cmds[j]}" || true
        times[j]="" sys[j]=""
    done
    for ((i = 0; i < n; ++i)); do
        for ((q = 0; q < ${#cmds[@]}; ++q)); do
            j=$(((i + q) % ${#cmds[@]}))
            eval "$prepare"
            s=$EPOCHREALTIME
            { time eval "${cmds[j]}" || true; } 2> run_time.txt
            e=$EPOCHREALTIME
            read -r r < run_time.txt
            times[j]+="$(echo "$e - $s" | bc -l) " sys[j]+="$r "
        done
    done
    local medians=() sys_medians=()
    for ((j = 0; j < ${#cmds[@]}; ++j)); do
        # shellcheck disable=SC2086  # the times are split into lines on purpose
        medians+=("$(printf '%s\n' ${times[j]} | median)")
        # shellcheck disable=SC2086
        sys_medians+=("$(printf '%s\n' ${sys[j]} | median)")
    done
    echo "${medians[*]}" > turn_medians.txt
    echo "${sys_medians[*]}" > turn_sys.txt
}

# One row each for several commands timed in turns; their median times in last_time, in order,
# and their median system times in last_sys.
turn_rows() {  # rounds, prepare, label, command, label, command, ...
    local n=$1 prepare=$2 labels=() cmds=() t s j
    shift 2
    while (($# > 0)); do labels+=("$1"); cmds+=("$2"); shift 2; done
    turn_times "$n" "$prepare" "${cmds[@]}"
    read -r -a t < turn_medians.txt
    read -r -a s < turn_sys.txt
    for ((j = 0; j < ${#cmds[@]}; ++j)); do
        eval "$prepare"
        printf '| %s | %s | %s | %s KB |\n' "${labels[j]}" "$(ms "${t[j]}")" "$(ms "${s[j]}")" \
            "$(peak_kb "${cmds[j]}")"
    done
    cp turn_medians.txt last_time
    cp turn_sys.txt last_sys
}
ratio() {  # truncated to two decimals, as bc's scale gives it, with the leading zero
    local r
    r=$(echo "scale=2; $1 / $2" | bc -l)
    [[ $r == .* ]] && r=0$r
    echo "$r"
}
table_head() {
    echo
    echo '| command | median time | system time | peak RSS |'
    echo '|---|---|---|---|'
}

echo "# whole process: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
     "load $(cut -d' ' -f1-3 /proc/loadavg); median of $runs runs, each program,"
echo "expert_filter, io_floor and stdio_filter in turns (cat: $([[ $have_hyperfine -eq 1 ]] && echo hyperfine || echo 'a bash loop'))"

# A check that the programs do the work measured, in the current directory.
check_work() {
    local status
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
}
check_work

# Instructions: each program once under callgrind, the counts divided by the items of the input.
# They include the start and the end of the run (about 40 thousand instructions for a static
# program that does nothing, 1.4 million for mkbnd's whole job on a small table).
instructions() {  # command; prints the instructions it ran
    eval "valgrind --tool=callgrind --callgrind-out-file=callgrind.out $1" > /dev/null 2>&1 || true
    awk '/^totals:/ { print $2 }' callgrind.out
}
per_item() { printf '%.1f' "$(echo "$1 / $2" | bc -l)"; }
echo
if command -v valgrind > /dev/null; then
    i_mkbnd=$(instructions "$mkbnd < pairs_tenth.dat > pairs.bnd 2> pairs.err")
    i_expert=$(instructions "$expert mkbnd < pairs_tenth.dat > expert.bnd 2> expert.err")
    i_rsum=$(instructions "$rsum < sets.dat > sets.plot 2> sets.err")
    i_expert_rsum=$(instructions "$expert rsum < sets.dat > expert.plot 2> expert.err")
    i_small=$(instructions "$mkbnd < h1s.dat > h1s.bnd 2> h1s.err")
    i_empty=$(instructions "$empty < h1s.dat > h1s.bnd 2> h1s.err")
    echo "instructions (callgrind), one run each:"
    echo
    echo '| work | recio | expert_filter | recio / expert_filter |'
    echo '|---|---|---|---|'
    echo "| mkbnd, 100,000 pairs, a pair | $(per_item "$i_mkbnd" 100000) | $(per_item "$i_expert" 100000) | $(ratio "$i_mkbnd" "$i_expert") |"
    echo "| rsum, 100 sets of 10000 points, a point | $(per_item "$i_rsum" 1000000) | $(per_item "$i_expert_rsum" 1000000) | $(ratio "$i_rsum" "$i_expert_rsum") |"
    echo
    echo "start-up, mkbnd on examples/h1s.dat (the whole job): $i_small instructions; empty_main: $i_empty"
else
    echo "instructions: valgrind is not installed (apt-get install valgrind)"
fi

# The four sides of a mkbnd comparison, timed in turns; each run writes new files, as a single
# run does: those of the run before (all write fort.1 to fort.3) are removed outside the time.
# io_floor writes as many bytes to each output as mkbnd wrote in the check run; these sizes stay
# in floor_outputs for the write-pattern table.
mkbnd_rows() {  # input, rounds
    local in=$1 n=$2 base=${1%.dat}
    "$mkbnd" < "$in" > "$base.bnd" 2> "$base.err" || true
    floor_outputs="fort.1=$(wc -c < fort.1) fort.2=$(wc -c < fort.2) -=$(wc -c < "$base.bnd") +=$(wc -c < "$base.err")"
    [[ -f fort.3 ]] && floor_outputs+=" fort.3=$(wc -c < fort.3)"
    table_head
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
    echo "mkbnd / expert_filter = $(ratio "$t_m" "$t_e"), mkbnd / io_floor = $(ratio "$t_m" "$t_f"),"
    echo "expert_filter / io_floor = $(ratio "$t_e" "$t_f"), stdio_filter / mkbnd = $(ratio "$t_s" "$t_m"), mkbnd / cat = $(ratio "$t_m" "$t_cat")"
    mkbnd_ratio=$(ratio "$t_m" "$t_e")
}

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
    echo
    echo '| command | time per run | peak RSS |'
    echo '|---|---|---|'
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

# Every timed figure in the directory given, on its file system: the inputs are copied there, so
# that the programs read and write there only.
figures_in() {  # directory, name of its kind of file system
    local dir=$1 kind=$2 t_cat
    cd "$dir"
    cp "${inputs[@]/#/$work/}" .
    check_work
    echo
    echo "## on $kind ($dir, $(fs_type "$dir"))"
    echo
    echo "mkbnd, 1,000,000 pairs ($(du -h pairs.dat | cut -f1) input; the echo, then STOP nrmax1):"
    mkbnd_rows pairs.dat "$runs"
    local big_outputs=$floor_outputs big_ratio=$mkbnd_ratio
    echo "mkbnd peak RSS on 100,000 pairs: $(peak_kb "$mkbnd < pairs_tenth.dat > pairs.bnd 2> pairs.err") KB"
    echo
    echo "mkbnd, 10,000 pairs ($(du -h table.dat | cut -f1) input; the whole job):"
    mkbnd_rows table.dat $((runs * 5))
    local table_ratio=$mkbnd_ratio
    echo
    echo "rsum, 100 sets of 10000 points ($(du -h sets.dat | cut -f1) input):"
    table_head
    row 'cat sets.dat > /dev/null' "cat sets.dat > /dev/null" "$runs"; t_cat=$(cat last_time)
    local rsum_floor
    rsum_floor="-=$(wc -c < sets.plot) +=$(wc -c < sets.err)"
    # Each run writes its table to a new file, as a single run does: the file of the run before is
    # removed outside the time. Rewritten by every run, the same file would make each run wait for
    # the write-out of the last run's table, begun when it was closed (see the start-up section).
    turn_rows "$runs" 'rm -f sets.plot expert.plot floor.plot filter.plot' \
        'rsum < sets.dat' "$rsum < sets.dat > sets.plot 2> sets.err" \
        'expert_filter rsum < sets.dat' "$expert rsum < sets.dat > expert.plot 2> expert.err" \
        "io_floor < sets.dat (rsum's output sizes)" "$floor $rsum_floor < sets.dat > floor.plot 2> floor.err" \
        'stdio_filter rsum < sets.dat' "$filter rsum < sets.dat > filter.plot 2> filter.err"
    local t_rsum t_er t_fl t_fr
    read -r t_rsum t_er t_fl t_fr < last_time
    # The table to /dev/null: the programs' own work, without the file system's.
    turn_rows "$runs" true \
        'rsum < sets.dat, table to /dev/null' "$rsum < sets.dat > /dev/null 2> sets.err" \
        'expert_filter rsum < sets.dat, table to /dev/null' \
        "$expert rsum < sets.dat > /dev/null 2> expert.err" \
        'io_floor < sets.dat, table to /dev/null' "$floor $rsum_floor < sets.dat > /dev/null 2> floor.err" \
        'stdio_filter rsum < sets.dat, table to /dev/null' \
        "$filter rsum < sets.dat > /dev/null 2> filter.err"
    local t_rsum_null t_er_null t_fl_null t_fr_null
    read -r t_rsum_null t_er_null t_fl_null t_fr_null < last_time
    echo
    echo "rsum / expert_filter = $(ratio "$t_rsum" "$t_er"), rsum / io_floor = $(ratio "$t_rsum" "$t_fl"),"
    echo "stdio_filter / rsum = $(ratio "$t_fr" "$t_rsum"), rsum / cat = $(ratio "$t_rsum" "$t_cat");"
    echo "tables to /dev/null: rsum / expert_filter = $(ratio "$t_rsum_null" "$t_er_null"), rsum / io_floor = $(ratio "$t_rsum_null" "$t_fl_null"),"
    echo "stdio_filter / rsum = $(ratio "$t_fr_null" "$t_rsum_null")"
    echo
    # The units write blocks of whole records of at most 16384 bytes, the expert filter 1 MiB
    # blocks. The same bytes as mkbnd's on 10^6 pairs, written by io_floor in three ways: 1 MiB
    # write calls; 16384-byte ones, each starting at a page boundary; and blocks of whole 20-byte
    # records (mkbnd's fort.1 records are 16 to 23 bytes), 16380 bytes each, so that the write
    # calls start off page boundaries as the units' do.
    echo "write pattern: io_floor with mkbnd's output sizes on 1,000,000 pairs:"
    table_head
    turn_rows "$runs" 'rm -f fort.1 fort.2 fort.3 floor.bnd' \
        'io_floor, 1 MiB write calls' "$floor $big_outputs < pairs.dat > floor.bnd 2> floor.err" \
        'io_floor, 16384-byte write calls' "$floor -b 16384 $big_outputs < pairs.dat > floor.bnd 2> floor.err" \
        'io_floor, blocks of whole 20-byte records (16380 bytes)' \
        "$floor -b 16384 -r 20 $big_outputs < pairs.dat > floor.bnd 2> floor.err"
    local w_big w_aligned w_records s_big s_aligned s_records
    read -r w_big w_aligned w_records < last_time
    read -r s_big s_aligned s_records < last_sys
    echo
    echo "blocks of whole records - 1 MiB blocks: $(ms "$(echo "$w_records - $w_big" | bc -l)") time," \
         "$(ms "$(echo "$s_records - $s_big" | bc -l)") system time;" \
         "16384-byte blocks - 1 MiB: $(ms "$(echo "$w_aligned - $w_big" | bc -l)") time," \
         "$(ms "$(echo "$s_aligned - $s_big" | bc -l)") system time"
    echo
    # A loop over many tables: each run writes its standard streams to files of its own, new files
    # (mkbnd's fort.1 to fort.3 are the same three files every run, as in such a loop).
    echo "start-up, mkbnd on examples/h1s.dat (400 pairs), loops of $startup_runs runs in turns, each"
    echo "run's standard output and error to new files:"
    startup_table \
        'empty_main < h1s.dat' "$empty < h1s.dat > out/\$i.bnd 2> out/\$i.err" \
        'mkbnd < h1s.dat' "$mkbnd < h1s.dat > out/\$i.bnd 2> out/\$i.err" \
        'expert_filter mkbnd < h1s.dat' "$expert mkbnd < h1s.dat > out/\$i.bnd 2> out/\$i.err"
    local t_empty=${startup_ns[0]} t_small=${startup_ns[1]} t_expert_small=${startup_ns[2]}
    local start_ratio; start_ratio=$(ratio "$t_small" "$t_empty")
    echo
    echo "mkbnd / empty_main = $start_ratio, mkbnd / expert_filter = $(ratio "$t_small" "$t_expert_small")"
    echo
    # The same output files every run. ext4 writes out, when it is closed, a file that was emptied
    # and then written (its replace-by-truncation heuristic): the shell empties h1s.bnd and h1s.err
    # before each run. write_lines (one line to each standard stream) pays that as mkbnd does,
    # empty_main writes nothing and does not; with the standard streams on /dev/null nobody does.
    echo "the same, each run's standard output and error to the same two files (emptied by the shell):"
    startup_table \
        'empty_main < h1s.dat' "$empty < h1s.dat > h1s.bnd 2> h1s.err" \
        'write_lines < h1s.dat' "$writer < h1s.dat > h1s.bnd 2> h1s.err" \
        'mkbnd < h1s.dat' "$mkbnd < h1s.dat > h1s.bnd 2> h1s.err" \
        'mkbnd < h1s.dat, standard streams to /dev/null' "$mkbnd < h1s.dat > /dev/null 2> /dev/null" \
        'empty_main < h1s.dat, standard streams to /dev/null' "$empty < h1s.dat > /dev/null 2> /dev/null"
    t_empty=${startup_ns[0]}
    local t_writer=${startup_ns[1]} t_same=${startup_ns[2]} t_null=${startup_ns[3]} t_empty_null=${startup_ns[4]}
    echo
    echo "mkbnd / empty_main = $(ratio "$t_same" "$t_empty"), mkbnd / write_lines = $(ratio "$t_same" "$t_writer"),"
    echo "both on /dev/null: mkbnd / empty_main = $(ratio "$t_null" "$t_empty_null")"
    summary+=("| $kind ($(fs_type "$dir")) | $big_ratio | $table_ratio | $(ratio "$t_rsum" "$t_er") | $(ratio "$t_rsum_null" "$t_er_null") | $(ms "$(echo "$w_records - $w_big" | bc -l)") | $start_ratio |")
    cd "$work"
}

summary=()
for place in "${places[@]}"; do
    dir=$(mktemp -d "$place/recio-whole-XXXXXX")
    cleanup+=("$dir")
    if [[ $place == "$disk_base" ]]; then figures_in "$dir" disk; else figures_in "$dir" "memory file system"; fi
    rm -rf "$dir"
done
echo
echo "## summary: ratios of median times, recio / peer"
echo
echo '| file system | mkbnd 10^6 pairs / expert_filter | mkbnd 10^4 pairs / expert_filter | rsum / expert_filter | rsum, table to /dev/null / expert_filter | write pattern: whole records - 1 MiB blocks | start-up: mkbnd / empty_main, new files |'
echo '|---|---|---|---|---|---|---|'
printf '%s\n' "${summary[@]}"
