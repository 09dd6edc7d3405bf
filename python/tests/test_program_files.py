"""The files mkbnd and rsum write, read back and checked against what they were given."""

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
