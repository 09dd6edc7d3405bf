#!/usr/bin/env python3
"""recio's loadtxt and format against numpy's and pandas' readers and numpy.savetxt.

    cmake --preset bench && cmake --build --preset bench
    PYTHONPATH=build/bench/python /usr/bin/python3 bench/python_read.py [--pairs N] [--runs R]

Tables of N pairs (default 10**6) of 17-digit values, written to a temporary directory, are
read by recio.loadtxt, numpy.loadtxt and pandas.read_csv(sep=r"\\s+", engine="c") with its
default parser and with float_precision="round_trip"; the same table with D exponents is read
by recio.loadtxt and, through bytes.replace(b"D", b"E"), by the others. The table is then
written back by recio.format and numpy.savetxt(fmt="%.17g"). Each time is the best of R runs
(default 5). The ratios are printed against the goals: loadtxt at least 4 times as fast as
numpy.loadtxt and faster than pandas' default parser (which is not exact); format at least 5
times as fast as numpy.savetxt. Values that a reader got wrong are counted against recio's,
which the package's tests check against exact references.
"""

import argparse
import io
import os
import tempfile
import time

import numpy

import recio

try:
    import pandas
except ImportError:  # pandas is a peer of the benchmark only
    pandas = None


def best_time(runs, work):
    """The shortest wall-clock time of runs calls of work, and the last result."""
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        result = work()
        best = min(best, time.perf_counter() - start)
    return best, result


def table_text(pairs, seed):
    """pairs lines of two values with 17 significant digits, exponents of every size."""
    rng = numpy.random.default_rng(seed)
    values = rng.standard_normal((pairs, 2)) * 10.0 ** rng.integers(-30, 30, (pairs, 2))
    return values, "".join(f"{a:.16e} {b:.16e}\n" for a, b in values).encode()


def wrong_values(got, exact):
    got = numpy.asarray(got, dtype=numpy.float64)
    if got.shape != exact.shape:
        return f"shape {got.shape}"
    return int(numpy.count_nonzero(got.view(numpy.uint64) != exact.view(numpy.uint64)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pairs", type=int, default=10**6)
    parser.add_argument("--runs", type=int, default=5)
    arguments = parser.parse_args()
    runs = arguments.runs

    values, text = table_text(arguments.pairs, 26)
    with tempfile.TemporaryDirectory() as directory:
        plain = os.path.join(directory, "pairs.dat")
        letter_d = os.path.join(directory, "pairs_d.dat")
        with open(plain, "wb") as file:
            file.write(text)
        with open(letter_d, "wb") as file:
            file.write(text.replace(b"e", b"D"))
        size = len(text) / 1e6
        print(f"{arguments.pairs} pairs, {size:.1f} MB of text; best of {runs} runs\n")

        for name, path in (("E exponents", plain), ("D exponents", letter_d)):
            exact = recio.loadtxt(path)
            assert wrong_values(exact, values) == 0
            readers = [("recio.loadtxt", lambda: recio.loadtxt(path))]
            if path == plain:
                readers.append(("numpy.loadtxt", lambda: numpy.loadtxt(path)))
            else:
                readers.append(("numpy.loadtxt, D replaced", lambda: numpy.loadtxt(
                    io.BytesIO(open(path, "rb").read().replace(b"D", b"E")))))
            if pandas is not None:
                for precision in (None, "round_trip"):
                    label = "pandas.read_csv" + (f" {precision}" if precision else " default")

                    def read(precision=precision, path=path):
                        source = path if path == plain else io.BytesIO(
                            open(path, "rb").read().replace(b"D", b"E"))
                        return pandas.read_csv(source, sep=r"\s+", engine="c", header=None,
                                               float_precision=precision).to_numpy()

                    readers.append((label + (", D replaced" if path != plain else ""), read))
            print(f"reading, {name}:")
            times = {}
            for label, work in readers:
                seconds, result = best_time(runs, work)
                times[label.split(",")[0]] = seconds
                print(f"  {label:38} {seconds:7.3f} s  {size / seconds:6.1f} MB/s  "
                      f"wrong values: {wrong_values(result, exact)}")
            ours = times["recio.loadtxt"]
            ratio = times["numpy.loadtxt"] / ours
            print(f"  recio.loadtxt / numpy.loadtxt: {ratio:.1f}x faster (goal 4x: "
                  f"{'met' if ratio >= 4 else 'NOT met'})")
            if "pandas.read_csv default" in times:
                ratio = times["pandas.read_csv default"] / ours
                print(f"  recio.loadtxt / pandas default parser: {ratio:.2f}x faster (goal: "
                      f"ahead, {'met' if ratio > 1 else 'NOT met'})")
            print()

        table = recio.loadtxt(plain)
        print("writing:")
        ours, written = best_time(runs, lambda: recio.format(table))
        assert (recio.loadtxt(written.encode()) == table).all()

        def numpy_savetxt():
            buffer = io.BytesIO()
            numpy.savetxt(buffer, table, fmt="%.17g")
            return buffer.getvalue()

        theirs, _ = best_time(runs, numpy_savetxt)
        print(f"  {'recio.format':38} {ours:7.3f} s")
        print(f"  {'numpy.savetxt(fmt=%.17g)':38} {theirs:7.3f} s")
        ratio = theirs / ours
        print(f"  recio.format / numpy.savetxt: {ratio:.1f}x faster (goal 5x: "
              f"{'met' if ratio >= 5 else 'NOT met'})")


if __name__ == "__main__":
    main()
