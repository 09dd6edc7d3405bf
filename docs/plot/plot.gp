# Draws what mkbnd and rsum wrote; run by make-plots.sh in its working directory, after the
# settings file that it writes. With a table (have_table): fort.1 (pairs as read), fort.2 (value
# / radius), fort.3 (the resampled grid), and the variables table_name, pairs, last_radius,
# tail_rate, own_rate (NaN when the table's end gives no slope), last_value, grid_points (finite
# nonzero values in fort.3) and warnings (mkbnd's lines). With data sets (have_sets): sets.blocks
# (rsum's plot table, its "&" lines turned into block separators), sets_name, sets and the array
# set_titles.
if (!exists("outfile")) outfile = "plot.png"
if (!exists("have_table")) have_table = 0
if (!exists("have_sets")) have_sets = 0

rows = have_table + have_sets
set terminal pngcairo size 1000,(rows == 2 ? 720 : 380) font "sans,9" linewidth 1.2
set output outfile
heading = (have_table ? sprintf("mkbnd on %s (%d pair%s)", table_name, pairs, pairs == 1 ? "" : "s") : "") . \
          (rows == 2 ? ", " : "") . \
          (have_sets ? sprintf("rsum on %s (%d data set%s)", sets_name, sets, sets == 1 ? "" : "s") : "")
# mkbnd's lines about the table go under the heading.
if (have_table && strlen(warnings) > 0) heading = heading . "\n" . warnings
set multiplot layout rows,2 title heading font ",11" noenhanced
set grid lc rgb "#dddddd"
set xlabel "radius r"

if (have_table) {
    # Left: the table as read (fort.1) and after the division by the radius (fort.2).
    # A wider top margin: room for "tail starts" between the right plot's title and its frame.
    set tmargin 4
    set title "the table: u(r) as read and u(r)/r"
    set key top right Right noreverse noenhanced
    set ylabel "value"
    if (pairs > 0) {
        plot "fort.1" using 1:2 with linespoints pt 7 ps 0.3 lw 2 lc rgb "#1f77b4" title "u(r), fort.1", \
             "fort.2" using 1:2 with linespoints pt 7 ps 0.3 lw 2 lc rgb "#d62728" title "u(r)/r, fort.2"
    } else {
        set xrange [0:25]
        set yrange [-1:1]
        plot 1/0 notitle
        set autoscale x
        set autoscale y
    }

    # Right: the resampled grid (fort.3), |u/r| on a log scale, with the table it came from.
    # Beyond the last table radius mkbnd continues with its tail of fixed decay rate; the table's
    # own slope at its end, continued, shows how far that tail is from the function's own.
    # The key goes below the plot and "tail starts" above its frame, beside the dashed line, so
    # that neither lies on a curve, wherever the table's curves and its last radius fall.
    set xrange [0:26]
    set ylabel "|u(r)/r|"
    set key outside below center Left reverse maxrows 2 noenhanced
    if (pairs > 0) {
        set title sprintf("mkbnd's grid, fort.3: the tail starts after r = %g", last_radius)
        set arrow 1 from last_radius, graph 0 to last_radius, graph 1 nohead dashtype 2 lc rgb "#555555"
        if (last_radius > 13) {
            set label 1 "tail starts" at last_radius, graph 1 right offset -0.5,0.6 tc rgb "#2ca02c"
        } else {
            set label 1 "tail starts" at last_radius, graph 1 left offset 0.5,0.6 tc rgb "#2ca02c"
        }
    } else {
        set title "mkbnd's grid, fort.3: no table, so no tail"
    }
    positive(v) = (v == v && v != 0 && abs(v) < 1e308) ? abs(v) : 1/0
    inside(x, v) = x <= last_radius ? positive(v) : 1/0
    beyond(x, v) = x > last_radius ? positive(v) : 1/0
    own(x) = x >= last_radius ? abs(last_value) * exp(-own_rate * (x - last_radius)) : 1/0
    step = pairs > 40 ? int(pairs / 40) : 1
    if (grid_points > 0) {
        set logscale y
        set format y "10^{%L}"
        if (own_rate == own_rate) {
            plot "fort.3" using 1:(inside($1, $2)) with lines lw 2 lc rgb "#1f77b4" title "fort.3 inside the table", \
                 "fort.3" using 1:(beyond($1, $2)) with lines lw 2 lc rgb "#2ca02c" \
                     title sprintf("fort.3 tail, decay rate %.3f", tail_rate), \
                 "fort.2" using 1:(positive($2)) every step with points pt 7 ps 0.5 lc rgb "#d62728" title "table u/r, fort.2", \
                 own(x) with lines dashtype 3 lw 2 lc rgb "#9467bd" \
                     title sprintf("the table's own end slope, decay rate %.3f", own_rate)
        } else {
            plot "fort.3" using 1:(inside($1, $2)) with lines lw 2 lc rgb "#1f77b4" title "fort.3 inside the table", \
                 "fort.3" using 1:(beyond($1, $2)) with lines lw 2 lc rgb "#2ca02c" \
                     title sprintf("fort.3 tail, decay rate %.3f", tail_rate)
        }
        unset logscale y
        set format y "%g"
    } else {
        set yrange [0:1]
        set label 11 "fort.3 holds no finite nonzero value" at graph 0.5, graph 0.5 center
        plot 1/0 notitle
        unset label 11
        set autoscale y
    }
    unset arrow 1
    unset label 1
    unset title
    set autoscale x
}

if (have_sets) {
    # rsum's plot table, one data block per set: r, r A(r), B(r), titled by the sets' titles.
    set key inside top right Right noreverse font ",8" noenhanced
    set title "rsum's plot table: column 2, r A(r)"
    set ylabel "r A(r)"
    if (sets > 0) {
        plot for [i=1:sets] "sets.blocks" index (i - 1) using 1:2 with lines lw 2 title set_titles[i]
        set title "rsum's plot table: column 3, B(r)"
        set ylabel "B(r)"
        plot for [i=1:sets] "sets.blocks" index (i - 1) using 1:3 with lines lw 2 title set_titles[i]
    }
}

unset multiplot
