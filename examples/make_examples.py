#!/usr/bin/env python3
"""Writes the example inputs: hydrogen radial functions in atomic units (Bohr radii).

h1s.dat       mkbnd input: pairs (r, u(r)) of the 1s reduced radial function u = r R = 2 r e^-r,
              r = 0.05 to 20 in steps of 0.05.
hydrogen.dat  rsum input: two data sets, the 1s and 2s radial functions R(r) on r = h (i - 1),
              with the radial probability density r^2 R^2 as the second array. Their volume
              integrals are 1 and their rms radii sqrt(3) = 1.7321 and sqrt(42) = 6.4807.
"""
import math
import os

here = os.path.dirname(os.path.abspath(__file__))


def write_pairs(path):
    with open(path, "w") as f:
        for i in range(1, 401):
            r = 0.05 * i
            f.write(f"{r:.2f} {2.0 * r * math.exp(-r):.10e}\n")


def write_set(f, title, n, h, radial):
    f.write(title + "\n")
    f.write(f"{n} {h} 0.0\n")
    rs = [h * i for i in range(n)]
    values = [radial(r) for r in rs]
    for k in range(0, n, 5):
        f.write(" ".join(f"{v:.9e}" for v in values[k:k + 5]) + "\n")
    for k in range(0, n, 5):
        f.write(" ".join(f"{(r * v) ** 2:.9e}" for r, v in zip(rs[k:k + 5], values[k:k + 5])) + "\n")


def main():
    write_pairs(os.path.join(here, "h1s.dat"))
    with open(os.path.join(here, "hydrogen.dat"), "w") as f:
        write_set(f, "Hydrogen 1s radial function R(r) = 2 exp(-r), density r^2 R^2", 1000, 0.02,
                  lambda r: 2.0 * math.exp(-r))
        write_set(f, "Hydrogen 2s radial function R(r) = (1 - r/2) exp(-r/2) / sqrt(2)", 4000, 0.02,
                  lambda r: (1.0 - r / 2.0) * math.exp(-r / 2.0) / math.sqrt(2.0))


if __name__ == "__main__":
    main()
