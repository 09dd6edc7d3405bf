"""Fixtures of the package's tests: the built programs and the source tree, as ctest passes them
(RECIO_MKBND, RECIO_RSUM, RECIO_SOURCE_DIR), a text as each kind of source, and exact references
for the conversions."""

import fractions
import io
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


class ShortReads(io.RawIOBase):
    """A raw stream over data whose readinto gives at most `most` bytes a call, as a pipe's may."""

    def __init__(self, data, most):
        super().__init__()
        self.data, self.most, self.at = memoryview(data), most, 0

    def readable(self):
        return True

    def readinto(self, buffer):
        count = min(len(buffer), self.most, len(self.data) - self.at)
        buffer[:count] = self.data[self.at:self.at + count]
        self.at += count
        return count


class ReadOnly:
    """A file object with read(size) only, which gives at most `most` bytes a call."""

    def __init__(self, data, most):
        self.data, self.most, self.at = bytes(data), most, 0

    def read(self, size=-1):
        count = self.most if size < 0 else min(size, self.most)
        piece = self.data[self.at:self.at + count]
        self.at += len(piece)
        return piece


class RawReadOnly(io.RawIOBase):
    """A raw stream that defines read(size) alone, inheriting io.RawIOBase's readinto, which
    raises NotImplementedError."""

    def __init__(self, data, most):
        super().__init__()
        self.data, self.most, self.at = bytes(data), most, 0

    def readable(self):
        return True

    def read(self, size=-1):
        count = self.most if size < 0 else min(size, self.most)
        piece = self.data[self.at:self.at + count]
        self.at += len(piece)
        return piece


@pytest.fixture(params=["bytes", "path", "readinto", "buffered", "read", "raw read"])
def as_source(request, tmp_path):
    """as_source(text, most=65521): the text as bytes, as a file's path, or as a file object that
    gives at most `most` bytes a call (through readinto, through an io.BufferedReader over such
    a raw stream, or through read(size) of a plain object or of a raw stream), in turn."""
    kind = request.param

    def make(text, most=65521):
        if kind == "path":
            path = tmp_path / "source.dat"
            path.write_bytes(text)
            return path
        if kind == "readinto":
            return ShortReads(text, most)
        if kind == "buffered":
            return io.BufferedReader(ShortReads(text, most))
        if kind == "read":
            return ReadOnly(text, most)
        if kind == "raw read":
            return RawReadOnly(text, most)
        return text

    return make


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
