#!/usr/bin/env bash
# Runs mkbnd on examples/h1s.dat and rsum on examples/hydrogen.dat in a temporary directory and
# draws what they wrote into one PNG with gnuplot (plot.gp next to this script).
#
#   make-plots.sh MKBND RSUM OUTPUT.png [EXAMPLES_DIR]
#
# GNUPLOT names the gnuplot program (default: gnuplot from PATH). KEEP_DATA=1 leaves the
# temporary directory in place and prints its name.
set -euo pipefail

if (($# < 3 || $# > 4)); then
  echo "usage: $0 MKBND RSUM OUTPUT.png [EXAMPLES_DIR]" >&2
  exit 64
fi
here=$(cd "$(dirname "$0")" && pwd)
abspath() { case $1 in /*) printf '%s\n' "$1" ;; *) printf '%s/%s\n' "$PWD" "$1" ;; esac; }
mkbnd=$(abspath "$1")
rsum=$(abspath "$2")
output=$(abspath "$3")
examples=$(abspath "${4:-$here/../../examples}")
gnuplot=${GNUPLOT:-gnuplot}

work=$(mktemp -d "${TMPDIR:-/tmp}/recio-plots.XXXXXX")
if [[ ${KEEP_DATA:-0} == 1 ]]; then
  echo "data kept in $work"
else
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"

# mkbnd writes fort.1 (pairs as read), fort.2 (value / radius) and fort.3 (the resampled grid)
# in the working directory, the bound-state file on standard output.
"$mkbnd" < "$examples/h1s.dat" > h1s.bnd 2> mkbnd.log || {
  echo "mkbnd failed with status $?:" >&2; cat mkbnd.log >&2; exit 1; }
"$rsum" < "$examples/hydrogen.dat" > hydrogen.plot 2> rsum.log || {
  echo "rsum failed with status $?:" >&2; cat rsum.log >&2; exit 1; }

for f in fort.1 fort.2 fort.3; do
  [[ -s $f ]] || { echo "mkbnd wrote no $f" >&2; exit 1; }
done

# gnuplot's `index` counts data blocks separated by two blank lines; rsum closes each set with a
# line "&" instead.
awk '$1 == "&" { print ""; print ""; next } { print }' hydrogen.plot > hydrogen.blocks

# The last radius of the table: beyond it mkbnd continues with its exponential tail.
last_radius=$(awk 'NF >= 2 { r = $1 } END { print r }' fort.2)
# The set titles (echoed on standard error after "  Input:") label rsum's curves.
mapfile -t titles < <(sed -n 's/^  Input:\(.*[^ ]\) *$/\1/p' rsum.log | sed 's/ radial function.*//')
sets=$(grep -c '^ *&$' hydrogen.plot)

mkdir -p "$(dirname "$output")"
"$gnuplot" \
  -e "outfile='$output'" \
  -e "last_radius=$last_radius" \
  -e "sets=$sets" \
  -e "title1='${titles[0]:-set 1}'" \
  -e "title2='${titles[1]:-set 2}'" \
  "$here/plot.gp"
echo "wrote $output"
