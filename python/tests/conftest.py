"""Fixtures of the package's tests: the built programs and the source tree, as ctest passes them
(RECIO_MKBND, RECIO_RSUM, RECIO_SOURCE_DIR), and exact references for the conversions."""

import fractions
import os
import pathlib
import subprocess

import pytest


def _from_environment(name):
    value = os.environ.get(name)
    if not value:
        pytest.skip(f"{name} is not set (ctest sets it)")
    return pathlib.Path(value)


@pytest.fixture(scope="session")
def source_dir():
    return _from_environment("RECIO_SOURCE_DIR")


@pytest.fixture(scope="session")
def programs():
    """The built programs by name."""
    return {"mkbnd": _from_environment("RECIO_MKBND"), "rsum": _from_environment("RECIO_RSUM")}


@pytest.fixture(scope="session")
def run_program(programs):
    """run_program(name, stdin_bytes, cwd) -> stdout bytes: mkbnd or rsum as built."""

    def run(name, data, cwd):
        done = subprocess.run([programs[name]], input=data, cwd=cwd, capture_output=True,
                              check=True)
        return done.stdout

    return run


def nearest_binary32(value):
    """The binary32 value nearest to the exact rational value, ties to even, as a Python float:
    the reference for every float32 read."""
    value = fractions.Fraction(value)
    sign = -1.0 if value < 0 else 1.0
    magnitude = abs(value)
    if magnitude == 0:
        return sign * 0.0
    # The binary exponent e of the leading bit: 2**e <= magnitude < 2**(e + 1).
    e = magnitude.numerator.bit_length() - magnitude.denominator.bit_length()
    if fractions.Fraction(2) ** e > magnitude:
        e -= 1
    quantum_exponent = max(e, -126) - 23  # a normal keeps 24 bits, a subnormal steps of 2**-149
    scaled = magnitude / fractions.Fraction(2) ** quantum_exponent
    rounded = round(scaled) * fractions.Fraction(2) ** quantum_exponent  # half to even
    if rounded >= 2**128:
        return sign * float("inf")
    return sign * float(rounded)
