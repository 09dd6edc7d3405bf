"""Reads the files of the example run, computes with them, writes a table back and plots.

    cmake --workflow --preset example
    PYTHONPATH=build/default/python python3 examples/python/tables.py build/default/example

The directory holds what mkbnd and rsum wrote there: fort.1, h1s.bnd and hydrogen.plot.
"""
import pathlib
import shutil
import subprocess
import sys

import numpy

import recio

run = pathlib.Path(sys.argv[1])

# A table: mkbnd's echo of the pairs (r, u) it read, u = r R of the hydrogen 1s function.
pairs = recio.loadtxt(run / "fort.1")
r, u = pairs[:, 0], pairs[:, 1]
step = r[1] - r[0]
print(f"fort.1: {len(r)} pairs, norm {numpy.sum(u * u) * step:.6f}")  # 1 for 1s

# Compute and write back: the radial density u^2, every value in its shortest exact form.
recio.savetxt(run / "density.dat", numpy.column_stack([r, u * u]))
assert (recio.loadtxt(run / "density.dat") == numpy.column_stack([r, u * u])).all()

# mkbnd's bound-state file: u / r = R on the grid r = step * i, then a block of zeros.
state = recio.read_bound_state(run / "h1s.bnd")
grid = state.step * numpy.arange(state.points)
print(f"h1s.bnd: {state.title!r}, {state.points} points of step {recio.shortest(state.step)}")

# rsum's plot table: one (n, 3) array per data set (radius, r R, r^2 R^2), in float32.
sets = recio.read_plot_sets(run / "hydrogen.plot")
for number, table in enumerate(sets, 1):
    radius, density = table[:, 0].astype(float), table[:, 2].astype(float)
    h = radius[1] - radius[0]
    volume = h * density.sum()
    rms = numpy.sqrt(h * (radius**2 * density).sum() / volume)
    print(f"hydrogen.plot set {number}: {len(table)} points, volume {volume:.4f}, rms {rms:.4f}")

# The plot: R from the bound-state file over the table's u / r, and the sets' densities.
if shutil.which("gnuplot"):
    recio.savetxt(run / "grid.dat", numpy.column_stack([grid, state.values]))
    recio.savetxt(run / "table.dat", numpy.column_stack([r, u / r]))
    for number, table in enumerate(sets, 1):
        recio.savetxt(run / f"set{number}.dat", table[:, [0, 2]])
    script = f"""
set terminal pngcairo size 900,400
set output '{run / "tables.png"}'
set multiplot layout 1,2
set xlabel 'r (Bohr radii)'
plot [0:8] '{run / "grid.dat"}' with lines title 'h1s.bnd grid', \\
     '{run / "table.dat"}' every 4 with points pointtype 7 pointsize 0.4 title 'fort.1 u / r'
plot [0:30] '{run / "set1.dat"}' with lines title '1s r^2 R^2', \\
     '{run / "set2.dat"}' with lines title '2s r^2 R^2'
"""
    subprocess.run(["gnuplot"], input=script.encode(), check=True)
    print(f"plot: {run / 'tables.png'}")
