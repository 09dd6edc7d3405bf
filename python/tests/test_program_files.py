"""The files mkbnd and rsum write, read back and checked against what they were given."""

import functools
import math

import numpy
import pytest

import recio

H = float(numpy.float32(0.04))  # mkbnd's grid step: the float32 nearest 0.04, widened


def written_field(value):
    """The value as it reads back from a 5-digit exponent field: the exact value rounded to
    5 significant digits, ties to even."""
    return float(f"{value:.4e}") if math.isfinite(value) else value


# The example's radial function scaled so that the fields take every exponent form: two digits
# with the letter, and three digits without it (1.2345+150, 1.2345-200).
@pytest.mark.parametrize("scale", [1.0, 1e150, 1e-200])
def test_bound_state_and_echo_files_read_back(source_dir, run_program, tmp_path, scale):
    pairs = [[float(text) for text in line.split()]
             for line in (source_dir / "examples" / "h1s.dat").read_text().splitlines()]
    pairs = [[r, y * scale] for r, y in pairs]
    text = "".join(f"{r!r} {y!r}\n" for r, y in pairs).encode()
    state = recio.read_bound_state(run_program("mkbnd", text, tmp_path))

    echoed = recio.loadtxt(tmp_path / "fort.1")
    numpy.testing.assert_array_equal(echoed, pairs)
    divided = recio.loadtxt(tmp_path / "fort.2")
    numpy.testing.assert_array_equal(divided, [[r, y / r] for r, y in pairs])
    grid = recio.loadtxt(tmp_path / "fort.3")
    assert grid.shape == (626, 2)
    numpy.testing.assert_array_equal(grid[:, 0], H * numpy.arange(1, 627))

    assert state.title == "Tavrix bound state created by mkbnd"
    assert (state.points, state.step, state.flag) == (627, H, 0)
    assert state.values.shape == state.zeros.shape == (627,)
    numpy.testing.assert_array_equal(state.values[1:], [written_field(v) for v in grid[:, 1]])
    assert state.values[0] == state.values[1]
    assert not state.zeros.any()


# Every form a 12-character exponent field takes, with the value it stands for.
FIELDS = [
    ("  1.2346E-05", 1.2346e-05), (" -0.0000E+00", -0.0), ("  1.0000+100", 1e100),
    (" -1.0000-100", -1e-100), ("  2.9631+150", 2.9631e150), ("  4.9407-324", 5e-324),
    ("  1.7977+308", math.inf), ("         NaN", math.nan), ("        +Inf", math.inf),
    ("        -Inf", -math.inf), ("  9.9999E+99", 9.9999e99),
]


def test_bound_state_takes_every_field_form():
    fields = [field for field, _ in FIELDS]
    rows = ["".join(fields[i:i + 6]) for i in range(0, len(fields), 6)]
    zeros = ["  0.0000E+00" * min(6, len(fields) - i) for i in range(0, len(fields), 6)]
    text = "\r\n".join([" Tavrix bound state created by mkbnd", f" {len(fields)} 0.04 0"] + rows +
                       zeros) + "\r\n"
    state = recio.read_bound_state(text.encode())
    numpy.testing.assert_array_equal(state.values, [value for _, value in FIELDS])
    assert numpy.signbit(state.values[1])
    assert (state.points, state.step) == (len(fields), 0.04)


BAD_BOUND_STATES = [
    (b" Tavrix\n", 1),  # no header
    (b" Tavrix\n 2 0.04\n 1. 2. 0. 0.\n", 2),  # a header of two values
    (b" Tavrix\n 2.5 0.04 0\n 1. 2. 0. 0.\n", 2),
    (b" Tavrix\n 2 0.04 0\n 1. 2.\n 0.\n", 4),  # a zero missing
    (b" Tavrix\n 2 0.04 0\n 1. 2. 0.\n 0. 0.\n", 4),
    (b" Tavrix\n 2 0.04 0\n 1. 2.\n 0. 0E+0x\n", 4),
]


@pytest.mark.parametrize("text, line", BAD_BOUND_STATES)
def test_bound_state_faults_name_their_line(text, line):
    with pytest.raises(recio.ParseError) as failure:
        recio.read_bound_state(text)
    assert failure.value.line == line


def test_plot_sets_read_back_against_the_input(source_dir, run_program, tmp_path):
    data = (source_dir / "examples" / "hydrogen.dat").read_bytes()
    sets = recio.read_plot_sets(run_program("rsum", data, tmp_path))

    lines = data.splitlines(keepends=True)
    expected = []
    while lines:
        header = recio.read(lines[1], dtype=numpy.float32)
        count, step = int(header[0]), header[1]
        per_line = len(lines[2].split())
        rows = -(-count // per_line)
        first = recio.read(b"".join(lines[2:2 + rows]), dtype=numpy.float32)
        second = recio.read(b"".join(lines[2 + rows:2 + 2 * rows]), dtype=numpy.float32)
        radius = step * numpy.arange(count, dtype=numpy.float32)  # float32 products, as rsum's
        expected.append(numpy.column_stack([radius, radius * first, second]))
        lines = lines[2 + 2 * rows:]
    assert [s.shape for s in sets] == [(1000, 3), (4000, 3)]
    for got, want in zip(sets, expected):
        assert got.dtype == numpy.float32
        numpy.testing.assert_array_equal(got, want)


@pytest.mark.parametrize("text, expected", [
    (b" 0. 0. 4.\n 0.1 0.2 5.\n &\n &\n", [[[0, 0, 4], [0.1, 0.2, 5]], []]),
    (b" 0. 0. 4.\n", 1),  # no "&" closes the set
    (b" 0. 0.\n &\n", 1),  # a row of two
    (b" &\n 1. 2. 3.\n 4. 5.\n &\n", 3),
])
def test_plot_sets_structure(text, expected):
    if isinstance(expected, int):
        with pytest.raises(recio.ParseError) as failure:
            recio.read_plot_sets(text)
        assert failure.value.line == expected
        return
    sets = recio.read_plot_sets(text, dtype=numpy.float64)
    assert len(sets) == len(expected)
    for got, want in zip(sets, expected):
        numpy.testing.assert_array_equal(got, numpy.asarray(want, dtype=float).reshape(-1, 3))


@functools.cache
def large_plot_table():
    """Sets of 70000, 0, 50000 and 1 rows, some megabytes in all: (text, the sets' rows)."""
    texts, sets = [], []
    for count in (70000, 0, 50000, 1):
        i = numpy.arange(count)
        rows = numpy.column_stack([i * 0.25, -i * 0.5, i + 0.75])  # exact in float32
        texts.append("".join(f" {a} {b} {c}\n" for a, b, c in rows) + " &\n")
        sets.append(rows)
    return "".join(texts).encode(), sets


def test_plot_sets_over_pieces(as_source):
    text, expected = large_plot_table()
    assert len(text) > 2 * 2**20
    sets = recio.read_plot_sets(as_source(text))
    assert [s.shape for s in sets] == [(70000, 3), (0, 3), (50000, 3), (1, 3)]
    for got, want in zip(sets, expected):
        numpy.testing.assert_array_equal(got, want)
    # Faults in the third set, past the first megabyte, and in a set the input ends inside.
    lines = text.splitlines(keepends=True)
    late = 70000 + 2 + 40000

    def replaced(line, by):
        return b"".join(lines[:line - 1] + [by] + lines[line:])

    for source, line, message in [
        (replaced(late, b" 1. 2.\n"), late, f"line {late} holds 2 values"),
        (replaced(late, b" 1. 2. x\n"), late, '"x"'),
        (text + b" 1. x\n", len(lines) + 1, "no line \"&\" closes it"),
    ]:
        with pytest.raises(recio.ParseError) as failure:
            recio.read_plot_sets(as_source(source))
        assert failure.value.line == line and message in str(failure.value), failure.value


@functools.cache
def large_bound_state(points):
    """A bound-state file of points grid values in mkbnd's fields, six a line, then as many
    zeros: (text, the values as the fields give them)."""
    values = [i * 1.00001e-5 for i in range(points)]
    fields = [f"{v:12.4E}" for v in values] + [f"{0.0:12.4E}"] * points
    rows = ["".join(fields[i:i + 6]) for i in range(0, len(fields), 6)]
    text = "\n".join([" Tavrix bound state created by mkbnd", f" {points} 0.04 0"] + rows)
    return (text + "\n").encode(), [float(f"{v:.4e}") for v in values]


def test_bound_state_over_pieces(as_source):
    points = 130000
    text, expected = large_bound_state(points)
    assert len(text) > 2 * 2**20
    state = recio.read_bound_state(as_source(text))
    assert (state.title, state.points, state.step) == ("Tavrix bound state created by mkbnd",
                                                       points, 0.04)
    numpy.testing.assert_array_equal(state.values, expected)
    assert not state.zeros.any()
    last_line = 2 + -(-2 * points // 6)
    with pytest.raises(recio.ParseError) as failure:
        recio.read_bound_state(as_source(text[:-13] + b"\n"))  # the last zero cut off
    assert failure.value.line == last_line and f"holds {2 * points - 1} values" in str(
        failure.value)
