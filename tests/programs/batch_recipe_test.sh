#!/usr/bin/env bash
# Runs the README's recipe for converting many tables, as it stands there, on file names with
# blanks, quotes, shell syntax and a line feed, upper-case suffixes, a file named ".dat" and
# symbolic links, from a tree that has mkbnd only in build/default and then with mkbnd on PATH.
#
#   batch_recipe_test.sh MKBND README.md
set -euo pipefail
mkbnd=$1
readme=$2

# The indented block of the section, its four leading blanks removed.
recipe=$(awk '/^## Converting many tables at once/ { on = 1; next }
              on && /^## / { exit }
              on && /^    / { print substr($0, 5) }' "$readme")
[[ -n $recipe ]] || { echo "no recipe found in $readme" >&2; exit 1; }

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/recio-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT

good=$(printf '%s %s\n' 0.5 1 1 2 1.5 3 2 4 2.5 5)
# The single quotes are meant: these names must reach the shell unexpanded.
# shellcheck disable=SC2016
names=("plain" "two  blanks" "it's" 'say "hi"' '$(touch pwned)' '-dash' '`x`;y' $'line\nfeed')

# The files converted, as paths under tables/: every name above with ".dat", an upper-case
# suffix, a file named ".dat", and links to a file and to a directory outside tables/.
converted=()
for n in "${names[@]}"; do converted+=("$n.dat"); done
converted+=("upper.DAT" "mixed.Dat" ".dat" "link to file.dat" "linked dir/inner.dat")

run_recipe() {
  local tree=$1 path=$2
  mkdir -p "$tree/tables/sub dir" "$tree/elsewhere/dir"
  for n in "${names[@]}"; do printf '%s\n' "$good" > "$tree/tables/$n.dat"; done
  for n in upper.DAT mixed.Dat .dat; do printf '%s\n' "$good" > "$tree/tables/$n"; done
  printf '%s\n' "$good" > "$tree/elsewhere/file"
  printf '%s\n' "$good" > "$tree/elsewhere/dir/inner.dat"
  ln -s ../elsewhere/file "$tree/tables/link to file.dat"
  ln -s ../elsewhere/dir "$tree/tables/linked dir"
  # Skipped: a broken link, a FIFO and a file with another suffix.
  ln -s ../elsewhere/missing "$tree/tables/broken.dat"
  mkfifo "$tree/tables/fifo.dat"
  printf '%s\n' "$good" > "$tree/tables/notes.txt"
  printf '%s\n' "$good" "3 2.54ee-02" > "$tree/tables/sub dir/typo.dat"
  (cd "$tree" && PATH=$path sh -c "$recipe") > "$tree/report" 2>&1
}

check_tree() {
  local tree=$1
  for n in "${converted[@]}"; do
    local out="$tree/out/tables/$n"
    [[ -s $out/table.bnd ]] || fail "no table.bnd for '$n'"
    [[ $(wc -l < "$out/table.bnd") -eq 212 ]] || fail "table.bnd for '$n' is not 212 lines"
    [[ -s $out/fort.3 ]] || fail "no fort.3 for '$n'"
    grep -q 'number of points = 5 ' "$out/mkbnd.log" || fail "wrong count line for '$n'"
  done
  [[ ! -e $tree/pwned && ! -e $tree/out/pwned ]] || fail "a file name ran as a command"
  for n in broken.dat fifo.dat notes.txt; do
    [[ ! -e $tree/out/tables/$n ]] || fail "'$n' was not skipped"
  done
  [[ ! -e $tree/out/tables/table.bnd ]] || fail "outputs written into out/tables itself"
  local expected="FAILED (tables/sub dir/typo.dat): status 5
FAILED (tables/sub dir/typo.dat): mkbnd: the table ends before \"2.54ee-02\" at input line 6, \
column 3: not a number"
  [[ $(cat "$tree/report") == "$expected" ]] || fail "report: $(cat "$tree/report")"
}

# A source tree with the program only in its build tree, and nothing called mkbnd on PATH.
tree=$work/from-build
mkdir -p "$tree/build/default/mkbnd" "$work/bin"
ln -s "$(cd "$(dirname "$mkbnd")" && pwd)/$(basename "$mkbnd")" "$tree/build/default/mkbnd/mkbnd"
for tool in sh find xargs nproc mkdir grep printf cat; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool" 2> /dev/null || true
done
run_recipe "$tree" "$work/bin"
check_tree "$tree"

# The same with mkbnd on PATH.
tree=$work/installed
mkdir -p "$tree" "$work/installed-bin"
ln -s "$(cd "$(dirname "$mkbnd")" && pwd)/$(basename "$mkbnd")" "$work/installed-bin/mkbnd"
run_recipe "$tree" "$work/installed-bin:$PATH"
check_tree "$tree"

# A failing run is listed with its status: a table of more than 10000 pairs stops mkbnd with
# status 3.
tree=$work/failing
mkdir -p "$tree/tables"
seq 1 10001 | awk '{ print $1, 1 }' > "$tree/tables/long.dat"
(cd "$tree" && PATH=$work/installed-bin:$PATH sh -c "$recipe") > "$tree/report" 2>&1
[[ $(cat "$tree/report") == 'FAILED (tables/long.dat): status 3' ]] ||
  fail "failing run: $(cat "$tree/report")"
echo "batch recipe: all cases passed"
