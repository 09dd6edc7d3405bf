#!/usr/bin/env bash
# Draws what mkbnd and rsum make of a table and of data sets, in one PNG (plot.gp next to this
# script does the drawing).
#
#   make-plots.sh [--table TABLE] [--sets SETS] OUTPUT.png
#
# TABLE is an mkbnd input (pairs of radius and value), SETS an rsum input (data sets); give
# either or both. Without either, the shipped examples/h1s.dat and examples/hydrogen.dat are
# drawn. The programs are $MKBND and $RSUM when set, else mkbnd and rsum from PATH, else those of
# the build tree build/default. GNUPLOT names gnuplot (default: gnuplot from PATH). KEEP_DATA=1
# keeps the working directory and prints its name.
set -euo pipefail

usage() {
  echo "usage: $0 [--table TABLE] [--sets SETS] OUTPUT.png" >&2
  exit 64
}

here=$(cd "$(dirname "$0")" && pwd)
abspath() { case $1 in /*) printf '%s\n' "$1" ;; *) printf '%s/%s\n' "$PWD" "$1" ;; esac; }

table='' sets='' output=''
while (($# > 0)); do
  case $1 in
    --table) (($# >= 2)) || usage; table=$(abspath "$2"); shift 2 ;;
    --sets) (($# >= 2)) || usage; sets=$(abspath "$2"); shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
(($# == 1)) || usage
output=$(abspath "$1")
if [[ -z $table && -z $sets ]]; then
  table=$here/../../examples/h1s.dat
  sets=$here/../../examples/hydrogen.dat
fi
for f in "$table" "$sets"; do
  [[ -z $f || -r $f ]] || { echo "$0: cannot read $f" >&2; exit 66; }
done

# A program: the variable's value, else the one on PATH, else the build tree's.
find_program() {
  local given=$1 name=$2
  if [[ -n $given ]]; then abspath "$given"; return; fi
  if command -v "$name" > /dev/null; then abspath "$(command -v "$name")"; return; fi
  local built=$here/../../build/default/$name/$name
  [[ -x $built ]] || { echo "$0: no $name: set ${name^^}, put it on PATH or build it" >&2; exit 69; }
  printf '%s\n' "$built"
}
gnuplot=${GNUPLOT:-gnuplot}
command -v "$gnuplot" > /dev/null || {
  echo "$0: gnuplot not found; install it (Debian, Ubuntu: apt-get install gnuplot-nox;" \
       "Fedora: dnf install gnuplot; macOS: brew install gnuplot) or set GNUPLOT to it" >&2
  exit 69
}

work=$(mktemp -d "${TMPDIR:-/tmp}/recio-plots.XXXXXX")
if [[ ${KEEP_DATA:-0} == 1 ]]; then
  echo "data kept in $work"
else
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"

# A line of text as a gnuplot string in single quotes, where a quote is written twice; several
# lines as one in double quotes, with backslashes, quotes and line ends escaped.
quoted() { printf "'%s'" "${1//\'/\'\'}"; }
dquoted() {
  local s=${1//\\/\\\\}
  s=${s//\"/\\\"}
  printf '"%s"' "${s//$'\n'/\\n}"
}

{
  echo "outfile = $(quoted "$output")"
  echo "have_table = $([[ -n $table ]] && echo 1 || echo 0)"
  echo "have_sets = $([[ -n $sets ]] && echo 1 || echo 0)"
} > settings.gp

# Runs program NAME on INPUT, standard output to OUTPUT and standard error to NAME.log; a
# failure is shown with that log and ends the script.
run() {
  local name=$1 program=$2 input=$3 output=$4 status=0
  "$program" < "$input" > "$output" 2> "$name.log" || status=$?
  if ((status != 0)); then
    echo "$0: $name failed with status $status:" >&2
    cat "$name.log" >&2
    exit 1
  fi
}

if [[ -n $table ]]; then
  # fort.1 (pairs as read), fort.2 (value / radius) and fort.3 (the resampled grid) go to the
  # working directory, the bound-state file to standard output.
  mkbnd=$(find_program "${MKBND:-}" mkbnd)
  run mkbnd "$mkbnd" "$table" table.bnd
  # mkbnd's own lines (where the table ended, why it cannot give a good bound state).
  grep '^mkbnd: ' mkbnd.log >&2 || true
  pairs=0
  [[ -f fort.2 ]] && pairs=$(grep -c . fort.2)
  # The tail starts after the last radius read. The table's own decay rate at its end is the
  # slope of -ln|u/r| over its last two pairs; mkbnd's tail always decays at 0.306.
  read -r last_radius own_rate < <(awk '
    NF >= 2 { r0 = r1; v0 = v1; r1 = $1 + 0; v1 = $2 + 0; n++ }
    END {
      if (n == 0) { print "0 none"; exit }
      rate = "none"
      if (n >= 2 && r1 != r0 && v0 != 0 && v1 != 0)
        rate = sprintf("%.4g", -(log(v1 < 0 ? -v1 : v1) - log(v0 < 0 ? -v0 : v0)) / (r1 - r0))
      print r1, rate
    }' fort.2 2> /dev/null || echo "0 none")
  {
    echo "table_name = $(quoted "$(basename -- "$table")")"
    echo "pairs = $pairs"
    echo "last_radius = $last_radius"
    echo "tail_rate = 0.306"
    echo "grid_points = $(awk '$2 ~ /^-?[0-9]/ && $2 + 0 != 0 { c++ } END { print c + 0 }' fort.3)"
    if [[ $own_rate == none ]]; then
      echo "own_rate = NaN"
    else
      echo "own_rate = $own_rate"
      # u/r at the last radius, from which both continuations start.
      echo "last_value = $(awk 'NF >= 2 { v = $2 } END { print v + 0 }' fort.2)"
    fi
    warnings=$(grep '^mkbnd: ' mkbnd.log | sed 's/^mkbnd: //' || true)
    echo "warnings = $(dquoted "$warnings")"
  } >> settings.gp
fi

if [[ -n $sets ]]; then
  rsum=$(find_program "${RSUM:-}" rsum)
  run rsum "$rsum" "$sets" sets.plot
  # gnuplot's `index` counts data blocks separated by two blank lines; rsum closes each set with
  # a line "&" instead.
  awk '$1 == "&" { print ""; print ""; next } { print }' sets.plot > sets.blocks
  count=$(grep -c '^ *&$' sets.plot || true)
  {
    echo "sets_name = $(quoted "$(basename -- "$sets")")"
    echo "sets = $count"
    # The titles as rsum echoes them after "  Input:" on standard error, trailing blanks cut.
    echo "array set_titles[$((count > 0 ? count : 1))]"
    i=0
    while IFS= read -r title; do
      i=$((i + 1))
      echo "set_titles[$i] = $(quoted "${title:-(blank title)}")"
    done < <(sed -n 's/^  Input:\(.*\)$/\1/p' rsum.log | sed 's/ *$//')
  } >> settings.gp
fi

mkdir -p "$(dirname "$output")"
"$gnuplot" settings.gp "$here/plot.gp"
echo "wrote $output"
