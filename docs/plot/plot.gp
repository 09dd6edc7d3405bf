# Draws what mkbnd and rsum wrote for the shipped examples; run by make-plots.sh in the directory
# that holds fort.1, fort.2, fort.3 (mkbnd on h1s.dat) and hydrogen.blocks (rsum on hydrogen.dat,
# its "&" lines turned into block separators). Variables set with -e:
#   outfile      the PNG to write
#   last_radius  the last radius of mkbnd's table
#   sets         the number of data sets in hydrogen.blocks
#   title1, title2  labels of rsum's first two sets
if (!exists("outfile")) outfile = "example-plot.png"
if (!exists("last_radius")) last_radius = 20
if (!exists("sets")) sets = 2
if (!exists("title1")) title1 = "set 1"
if (!exists("title2")) title2 = "set 2"

set terminal pngcairo size 1000,720 font "sans,9" linewidth 1.2
set output outfile
set multiplot layout 2,2 title "mkbnd on examples/h1s.dat (top), rsum on examples/hydrogen.dat (bottom)" font ",11"
set grid lc rgb "#dddddd"
set key top right
set xlabel "radius r (Bohr)"

# Top left: the table as read (fort.1) and after the division by the radius (fort.2).
set title "mkbnd input: fort.1 u(r) and fort.2 u(r)/r"
set xrange [0:10]
set yrange [0:*]
set ylabel "value"
plot "fort.1" using 1:2 with lines lw 2 lc rgb "#1f77b4" title "u(r), fort.1", \
     "fort.2" using 1:2 with lines lw 2 lc rgb "#d62728" title "u(r)/r, fort.2"

# Top right: the resampled grid (fort.3) on a log scale, with the table it came from; beyond the
# last table radius the grid follows mkbnd's exponential tail.
set title "mkbnd grid: fort.3 (step 0.04 to r = 25) and the table u/r"
set xrange [0:26]
set yrange [*:*]
set logscale y
set format y "10^{%L}"
set ylabel "u(r)/r"
set arrow 1 from last_radius, graph 0 to last_radius, graph 1 nohead dashtype 2 lc rgb "#555555"
set label 1 sprintf("last table radius %g", last_radius) at last_radius, graph 0.92 right offset -0.5,0
set label 2 "tail" at last_radius, graph 0.35 left offset 0.7,0 tc rgb "#2ca02c"
set key bottom left
plot "fort.3" using 1:($1 <= last_radius ? $2 : 1/0) with lines lw 2 lc rgb "#1f77b4" title "fort.3 inside the table", \
     "fort.3" using 1:($1 >= last_radius ? $2 : 1/0) with lines lw 2 lc rgb "#2ca02c" title "fort.3 exponential tail", \
     "fort.2" using 1:2 every 10 with points pt 7 ps 0.5 lc rgb "#d62728" title "table u/r, fort.2 (every 10th)"
unset arrow 1
unset label 1
unset label 2
unset logscale y
set format y "%g"

# Bottom: rsum's plot table, one data block per set: r, r A(r), B(r).
set key top right
set xrange [0:30]
set yrange [*:*]
set title "rsum plot table: column 2, r A(r)"
set ylabel "r A(r)"
plot for [i=0:sets-1] "hydrogen.blocks" index i using 1:2 with lines lw 2 \
     title (i == 0 ? title1 : i == 1 ? title2 : sprintf("set %d", i + 1))

set title "rsum plot table: column 3, B(r)"
set ylabel "B(r)"
plot for [i=0:sets-1] "hydrogen.blocks" index i using 1:3 with lines lw 2 \
     title (i == 0 ? title1 : i == 1 ? title2 : sprintf("set %d", i + 1))

unset multiplot
