#!/usr/bin/env bash
# Runs both programs on the shipped example data in OUT_DIR (the echo files go to the working
# directory) and shows what they wrote.  Usage: run-example.sh MKBND RSUM OUT_DIR
set -euo pipefail
mkbnd=$1 rsum=$2 out=$3
examples=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
cd "$out"

echo "== mkbnd < h1s.dat > h1s.bnd   (in $out)"
"$mkbnd" < "$examples/h1s.dat" > h1s.bnd
echo "-- h1s.bnd: $(wc -l < h1s.bnd) lines; the first four:"
head -n 4 h1s.bnd
echo "-- fort.3 (the resampled grid): $(wc -l < fort.3) records; the first three:"
head -n 3 fort.3

echo
echo "== rsum < hydrogen.dat > hydrogen.plot"
"$rsum" < "$examples/hydrogen.dat" > hydrogen.plot
echo "-- hydrogen.plot: $(wc -l < hydrogen.plot) lines (radius, r R(r), r^2 R^2; sets end with &)"
