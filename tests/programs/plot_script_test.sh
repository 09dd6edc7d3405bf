#!/usr/bin/env bash
# Runs docs/plot/make-plots.sh on files whose names and titles hold quotes and gnuplot's markup
# characters, and checks the picture and what the script hands to gnuplot: the counts, the
# table's last radius and own decay rate at its end, mkbnd's lines and the set titles.
#
#   plot_script_test.sh MKBND RSUM SOURCE_DIR
# Exits 77 (skipped) without gnuplot.
set -euo pipefail
mkbnd=$(realpath "$1") rsum=$(realpath "$2") source=$3
command -v "${GNUPLOT:-gnuplot}" > /dev/null || { echo "no gnuplot: skipped"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/recio-plot-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# u/r = 2 exp(-r/2) at r = 1 to 6, then a typo: the table's own decay rate at its end is 0.5.
table=$work/"it's a \"table\".dat"
for r in 1 2 3 4 5 6; do
  awk -v r="$r" 'BEGIN { printf "%d %.15e\n", r, 2 * r * exp(-r / 2) }'
done > "$table"
echo "7 1.0ee-02" >> "$table"
sets=$work/"sets {1}.dat"
printf '%s\n' "Set one's title ^{x}_2 @" "3 0.1 0.0" "1 2 3" "4 5 6" "" > "$sets"
printf '%s\n' "" "2 0.5 0.0" "1 1" "2 2" >> "$sets"

# KEEP is 1 to keep the script's working directory.
run() {
  local keep=$1
  shift
  (cd "$work" && MKBND=$mkbnd RSUM=$rsum KEEP_DATA=$keep bash "$source/docs/plot/make-plots.sh" "$@")
}
out=$(run 1 --table "$table" --sets "$sets" "$work/pic'ture.png" 2> "$work/stderr")
kept=$(sed -n 's/^data kept in //p' <<< "$out")
[[ -d $kept ]] || fail "no kept directory in: $out"
trap 'rm -rf "$work" "$kept"' EXIT
[[ $(head -c 8 "$work/pic'ture.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
  fail "no PNG written"
grep -qx 'mkbnd: the table ends before "1.0ee-02" at input line 7, column 3: not a number' \
  "$work/stderr" || fail "mkbnd's line not shown: $(cat "$work/stderr")"

settings=$kept/settings.gp
expect() { grep -qxF -- "$1" "$settings" || fail "settings lack [$1]: $(cat "$settings")"; }
expect "table_name = 'it''s a \"table\".dat'"
expect "pairs = 6"
expect "last_radius = 6"
expect "own_rate = 0.5"
expect "sets_name = 'sets {1}.dat'"
expect "sets = 2"
expect "set_titles[1] = 'Set one''s title ^{x}_2 @'"
expect "set_titles[2] = '(blank title)'"
expect 'warnings = "the table ends before \"1.0ee-02\" at input line 7, column 3: not a number"'

# Either file alone, and the usage error.
run 0 --sets "$sets" "$work/sets.png" > /dev/null 2>&1 || fail "sets alone"
run 0 --table "$table" "$work/table.png" > /dev/null 2>&1 || fail "table alone"
status=0
run 0 --table > /dev/null 2>&1 || status=$?
((status == 64)) || fail "usage error gave status $status"
echo "plot script: all cases passed"
