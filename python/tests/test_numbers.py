"""Exactness of reading and of the shortest form, against exact references: Python's own
correctly rounded float() for float64, exact rationals for float32."""

import fractions
import random

import numpy
import pytest

import recio
from conftest import nearest_binary32


def random_texts(rng, count, exponents):
    """(text in one of the forms list input accepts, the same number in Python's syntax)."""
    pairs = []
    for _ in range(count):
        digits = str(rng.randrange(10**16, 10**17))
        exponent = rng.randrange(*exponents)
        sign = rng.choice(["", "-", "+"])
        point = rng.randrange(0, 18)
        mantissa = digits[:point] + "." + digits[point:]
        python = f"{sign}{mantissa}e{exponent}"
        form = rng.randrange(6)
        if form == 0:
            text = f"{sign}{mantissa}{rng.choice('eEdD')}{exponent:+d}"
        elif form == 1:
            text = f"{sign}{mantissa}{rng.choice('eEdD')}{exponent}"
        elif form == 2:  # the exponent without its letter: 1.0+3, 2.9631+150, 2-1
            text = f"{sign}{mantissa}{exponent:+d}"
        elif form == 3:  # no exponent: the point where the digits put it
            point = rng.randrange(0, 18)
            text = f"{sign}{digits[:point]}.{digits[point:]}"
            python = text
        elif form == 4:  # digits alone, an integer read as a real
            text = python = f"{sign}{digits}"
        else:  # a leading or trailing point
            text = python = f"{sign}{rng.choice(['.' + digits, digits + '.'])}"
        pairs.append((text, python))
    return pairs


def bits(values, kind):
    return numpy.asarray(values, dtype=kind).view(numpy.uint64 if kind == numpy.float64
                                                  else numpy.uint32)


def halfway_texts(low, high):
    """The exact decimal halfway between two adjacent values, and one a hair above it: the
    texts where a rounding that is not exact goes wrong."""
    middle = (fractions.Fraction(float(low)) + fractions.Fraction(float(high))) / 2
    shift = middle.denominator.bit_length() - 1  # the denominator is a power of two
    digits = str(middle.numerator * 5**shift)
    return [f"{digits}e-{shift}", f"{digits}000000000000000000001e-{shift + 21}"]


def test_float64_texts_read_as_python_float_reads_them():
    rng = random.Random(26)
    pairs = random_texts(rng, 20000, (-340, 320))
    # The hard cases: exactly halfway between two doubles (ties to even), and just off it.
    for _ in range(300):
        low = numpy.uint64(rng.getrandbits(63)).view(numpy.float64)
        high = numpy.nextafter(low, numpy.inf)
        if numpy.isfinite(high):
            pairs += [(text, text) for text in halfway_texts(low, high)]
    got = recio.read(" ".join(text for text, _ in pairs).encode())
    expected = [float(python) for _, python in pairs]
    mismatches = [pairs[i][0] for i in numpy.flatnonzero(bits(got, numpy.float64) !=
                                                         bits(expected, numpy.float64))]
    assert not mismatches, f"{len(mismatches)} texts misread, e.g. {mismatches[:5]}"


def test_float32_texts_round_once_from_the_text():
    rng = random.Random(32)
    pairs = random_texts(rng, 4000, (-50, 42))
    texts = [text for text, _ in pairs]
    expected = [nearest_binary32(fractions.Fraction(python)) for _, python in pairs]
    # Halfway between two binary32 values and a hair above it: rounding through float64 first
    # gets the second wrong (1.000000059604644775390625000001 reads as 1.0000001192092896).
    for _ in range(300):
        low = numpy.uint32(rng.getrandbits(31)).view(numpy.float32)
        high = numpy.nextafter(low, numpy.float32(numpy.inf))
        if numpy.isfinite(high):
            for text in halfway_texts(low, high):
                texts.append(text)
                expected.append(nearest_binary32(fractions.Fraction(text)))
    texts.append("1.000000059604644775390625000001")
    expected.append(1.0000001192092896)
    got = recio.read(" ".join(texts).encode(), dtype=numpy.float32)
    assert got.dtype == numpy.float32
    wrong = numpy.flatnonzero(bits(got, numpy.float32) != bits(expected, numpy.float32))
    assert not len(wrong), f"{len(wrong)} texts misread, e.g. {[texts[i] for i in wrong[:5]]}"


def significant_digits(text):
    mantissa = text.lower().split("e")[0].lstrip("+-").replace(".", "")
    return len(mantissa.strip("0"))


@pytest.mark.parametrize("kind", [numpy.float64, numpy.float32])
def test_shortest_reads_back_and_is_no_longer_than_needed(kind):
    rng = random.Random(64)
    double = kind == numpy.float64
    patterns = [rng.getrandbits(64 if double else 32) for _ in range(20000)]
    values = numpy.array(patterns, dtype=numpy.uint64 if double else numpy.uint32).view(kind)
    for value in values:
        text = recio.shortest(value)
        if numpy.isnan(value):
            assert text == "NaN"
        elif numpy.isinf(value):
            assert text == ("+Inf" if value > 0 else "-Inf")
        else:
            back = float(text) if double else nearest_binary32(fractions.Fraction(text))
            assert back == value and numpy.signbit(back) == numpy.signbit(value), text
            # repr gives the shortest digits too; only the choice among them may differ.
            assert significant_digits(text) == significant_digits(
                repr(float(value)) if double else str(value)), text


def test_list_output_keeps_each_type_and_row():
    single = numpy.array([0.1, 1e7], dtype=numpy.float32)
    table = [
        (single, " 0.1 1.E+7\n"),
        (single.astype(numpy.float64), " 0.10000000149011612 1.E+7\n"),
        (numpy.array([[1, -2], [3, 4]]), " 1 -2\n 3 4\n"),
        ([[0.5, -0.0], [numpy.inf, numpy.nan]], " 0.5 -0.\n +Inf NaN\n"),
        (numpy.zeros((0, 2)), ""),
        ([], "\n"),
        (2.5, " 2.5\n"),
    ]
    for values, text in table:
        assert recio.format(values) == text, values


def test_layout_makes_the_records():
    values = [1.0, 0.5, -0.0, 1.23456e-5, 0.0, 1e100, 2.9631e150]
    text = recio.format(values, "(1p,6e12.4)")
    assert text == ("  1.0000E+00  5.0000E-01 -0.0000E+00  1.2346E-05  0.0000E+00  1.0000+100\n"
                    "  2.9631+150\n")
    assert list(recio.read(text.encode())) == [1.0, 0.5, -0.0, 1.2346e-05, 0.0, 1e100, 2.9631e150]
    assert recio.format(numpy.float32([0.04]), "(f8.4)") == "  0.0400\n"
