"""What read and loadtxt make of a text, from every kind of source."""

import gzip
import io
import os
import threading

import numpy
import pytest

import recio

# (input, loadtxt's arguments, the rows expected, or the line a ParseError names)
LOADTXT_CASES = [
    (b"1 2\n3 4\n", {}, [[1, 2], [3, 4]]),
    (b"1,2\r\n3 ,\t4\r\n", {}, [[1, 2], [3, 4]]),  # CR LF, commas and tabs
    (b"\xef\xbb\xbf1 2\n\n   \n3 4", {}, [[1, 2], [3, 4]]),  # BOM, blank lines, no last LF
    (b"1.5D-05 1.0+3 2*7\n", {}, [[1.5e-05, 1000.0, 7, 7]]),  # repeat count on its line
    (b"1,,2\n", {}, [[1, 0, 2]]),  # a null value gives 0
    (b"1 2\n3 4 / 5\n6 7\n", {}, [[1, 2], [3, 4]]),  # a slash ends the input
    (b"1 2\n3 / 4\n6 7\n", {}, 2),
    (b"1 2\n3 4\n5 6 7\n", {}, 3),
    (b"title\n1 2\n3\n", {"skip_rows": 1}, 3),  # lines counted in the whole source
    (b"# r y\n1 2\n3 4\n5 6\n", {"skip_rows": 1, "max_rows": 2}, [[1, 2], [3, 4]]),
    (b"1 2\n\n3 4\nnot read\n", {"max_rows": 2}, [[1, 2], [3, 4]]),
    (b"1 2 3\n4\n5 6\n", {"columns": 2}, [[1, 2], [3, 4], [5, 6]]),  # rows over the lines
    (b"1 2 3\n4 5\n", {"columns": 2}, 2),
    (b"1\n2\n3\n4\nnot read\n", {"columns": 2, "max_rows": 2}, [[1, 2], [3, 4]]),
    (b"", {}, numpy.zeros((0, 0))),
    (b"\n \n", {"columns": 3}, numpy.zeros((0, 3))),
]


@pytest.mark.parametrize("text, arguments, expected", LOADTXT_CASES)
def test_loadtxt(text, arguments, expected):
    if isinstance(expected, int):
        with pytest.raises(recio.ParseError) as failure:
            recio.loadtxt(text, **arguments)
        assert failure.value.line == expected
        assert f"line {expected}" in str(failure.value)
        return
    table = recio.loadtxt(text, **arguments)
    assert table.dtype == numpy.float64 and table.ndim == 2
    numpy.testing.assert_array_equal(table, numpy.asarray(expected, dtype=numpy.float64))


def test_read_stops_at_a_slash_and_keeps_every_value():
    assert list(recio.read(b"1 2*3\n4 / 5 x")) == [1, 3, 3, 4]
    assert list(recio.read(b"3*\n")) == [0, 0, 0]


def test_limits_past_any_size_are_no_limits():
    huge = 2**70
    assert list(recio.read(b"1 2", max_values=huge)) == [1, 2]
    assert recio.loadtxt(b"1 2\n3 4", max_rows=huge).shape == (2, 2)
    assert recio.loadtxt(b"1 2\n3 4", columns=2, max_rows=huge).shape == (2, 2)
    assert recio.loadtxt(b"1 2\n3 4", skip_rows=huge).shape == (0, 0)


def test_errors_name_the_item_where_it_is():
    with pytest.raises(recio.ParseError) as failure:
        recio.loadtxt(b"header\n1 2\n3 x4\n", skip_rows=1)
    error = failure.value
    assert isinstance(error, ValueError)
    assert (error.line, error.column, error.item) == (3, 3, "x4")
    assert "line 3" in str(error) and "x4" in str(error)


def test_float32_tables():
    table = recio.loadtxt(b"0.1 16777217\n", dtype=numpy.float32)
    assert table.dtype == numpy.float32
    assert table[0, 0] == numpy.float32(0.1) and table[0, 1] == 16777216


@pytest.fixture
def table_file(tmp_path):
    path = tmp_path / "pairs.dat"
    path.write_bytes(b"0.05 9.5122942450e-02\n0.10 1.8096748361D-01\n")
    return path


def test_every_kind_of_source_gives_the_same(table_file):
    text = table_file.read_bytes()
    expected = [0.05, 9.5122942450e-02, 0.10, 1.8096748361e-01]
    with open(table_file, "rb") as binary, open(table_file, "rb", buffering=0) as raw:
        sources = [str(table_file), table_file, text, bytearray(text), memoryview(text),
                   memoryview(b"xx" + text)[2:], numpy.frombuffer(text, dtype=numpy.uint8),
                   io.BytesIO(text), binary, raw]
        for source in sources:
            assert list(recio.read(source)) == expected, type(source)


def test_file_objects_that_give_a_few_bytes_a_call(as_source):
    # Every item is split between calls somewhere, and the lines are counted across them.
    text = b"\xef\xbb\xbf0.05 9.5122942450e-02\r\n0.10 1.8096748361D-01\r\n2*1.0+3\r\n-0. ,7\r\n"
    expected = [[0.05, 9.5122942450e-02], [0.10, 1.8096748361e-01], [1000, 1000], [-0.0, 7]]
    table = recio.loadtxt(as_source(text, most=3))
    numpy.testing.assert_array_equal(table, expected)
    assert numpy.signbit(table[3, 0])
    with pytest.raises(recio.ParseError) as failure:
        recio.loadtxt(as_source(text + b"1 3x\n", most=3))
    assert (failure.value.line, failure.value.column, failure.value.item) == (5, 3, "3x")


def test_a_file_object_longer_than_its_descriptors_file(tmp_path):
    # A compressed file's object reads more than the file under it holds: the size the
    # descriptor gives is only a hint.
    path = tmp_path / "rows.dat.gz"
    rows = numpy.arange(600000.0).reshape(-1, 2) % 7
    with gzip.open(path, "wb") as file:
        file.write(recio.format(rows).encode())
    assert path.stat().st_size < 2**20
    with gzip.open(path, "rb") as file:
        numpy.testing.assert_array_equal(recio.loadtxt(file), rows)


def test_pipes_devices_and_kernel_files_are_read(tmp_path):
    # A pipe by its path, written a few kB at a time by another thread: some megabytes of rows
    # that arrive in pieces of any size.
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    text = b"".join(f"{i} {i}.25\n".encode() for i in range(300000))

    def write():
        with open(fifo, "wb") as pipe:
            for at in range(0, len(text), 4099):
                pipe.write(text[at:at + 4099])

    writer = threading.Thread(target=write, daemon=True)  # left blocked if the read fails
    writer.start()
    table = recio.loadtxt(fifo)
    writer.join(timeout=60)
    numpy.testing.assert_array_equal(table[:, 1] - table[:, 0], numpy.full(300000, 0.25))
    numpy.testing.assert_array_equal(table[:, 0], numpy.arange(300000))

    assert len(recio.read("/dev/null")) == 0
    empty = tmp_path / "empty"
    empty.write_bytes(b"")
    assert recio.loadtxt(empty).shape == (0, 0)
    # A regular file that reports a size of 0 and still holds text, as the kernel's files do.
    kernel_file = "/proc/sys/kernel/pid_max"
    if os.path.exists(kernel_file):
        with open(kernel_file, "rb") as f:
            expected = float(f.read())
        assert list(recio.read(kernel_file)) == [expected]


def test_arrays_are_writable_and_own_their_values():
    values = recio.read(b"1 2 3")
    values[0] = 5
    table = recio.loadtxt(b"1 2\n3 4")
    del values
    assert table.flags.writeable and table.flags.c_contiguous
    assert table.sum() == 10


def test_savetxt_writes_what_format_gives(tmp_path):
    values = recio.loadtxt(b"0.1 1e7\n-0.0 1.5e-300\n")
    path = tmp_path / "out.dat"
    recio.savetxt(path, values)
    assert path.read_text() == recio.format(values) == " 0.1 1.E+7\n -0. 1.5E-300\n"
    numpy.testing.assert_array_equal(recio.loadtxt(path), values)
    text, binary = io.StringIO(), io.BytesIO()
    recio.savetxt(text, values, "(2f6.1)")
    recio.savetxt(binary, values, "(2f6.1)")
    assert text.getvalue() == binary.getvalue().decode() == "   0.1******\n  -0.0   0.0\n"
    # Values or a layout that cannot be written leave the file as it was.
    for bad_values, bad_layout in [(values, "(i5)"), (numpy.zeros((2, 2, 2)), None)]:
        with pytest.raises(ValueError):
            recio.savetxt(path, bad_values, bad_layout)
        assert path.read_text() == " 0.1 1.E+7\n -0. 1.5E-300\n"


# Texts of a few megabytes are read in pieces of about one; these tables put what a piece
# boundary must not change all over them.
PIECE_LINES = 400000


def paired_lines():
    """Lines i, then ",i.5" (a separator before it, not a null value), a blank line between
    every fifth pair: the values i, i + 0.5."""
    lines = []
    for i in range(PIECE_LINES // 2):
        lines += [f"{i}\n", f" ,{i}.5\n"] + (["\n"] if i % 5 == 0 else [])
    return lines


def test_pieces_keep_the_separators(as_source):
    text = "".join(paired_lines()).encode()
    assert len(text) > 3 * 2**20
    expected = numpy.arange(PIECE_LINES // 2).repeat(2) + numpy.tile([0, 0.5], PIECE_LINES // 2)
    numpy.testing.assert_array_equal(recio.read(as_source(text)), expected)
    numpy.testing.assert_array_equal(recio.loadtxt(as_source(text), columns=2),
                                     expected.reshape(-1, 2))
    numpy.testing.assert_array_equal(
        recio.read(as_source(text), dtype=numpy.float32), expected)


def test_where_a_piece_cannot_end_soon(as_source):
    # A line of 1.5 MB, lines of about 100 kB (longer than the stretch a piece's end is looked
    # for in), then a long run of lines that open with a comma, where no piece may end.
    long_lines = [" ".join(["1.25"] * 300000), " ".join(["2.5"] * 25000)]
    lines = long_lines[:1] + long_lines[1:] * 30 + ["3", ",4"] * 40000 + ["5"]
    cases = [("\n".join(lines).encode(),
              [1.25] * 300000 + [2.5] * 25000 * 30 + [3, 4] * 40000 + [5])]
    # Lines of a comma up to near the end of the first block read (a megabyte and 64 kB), then
    # blanks to its end and a comma after it: the piece may not end before the blanks.
    block = 2**20 + 2**16
    head = b"1\n" * 2**19 + b",4\n" * 21000
    cases.append((head + b"\n" + b" " * (block - len(head) - 1) + b",5\n6\n",
                  [1] * 2**19 + [4] * 21000 + [5, 6]))
    for text, expected in cases:
        numpy.testing.assert_array_equal(recio.read(as_source(text)), expected)


def test_pieces_report_the_whole_inputs_lines_and_limit(as_source):
    lines = [f"{i} {i}.5\n".encode() for i in range(PIECE_LINES)]
    starts = numpy.cumsum([0] + [len(line) for line in lines])

    def faulty(line, text):
        return b"".join(lines[:line - 1] + [text] + lines[line:])

    late = PIECE_LINES - 10
    def source(text):
        return as_source(text)

    cases = [
        (lambda: recio.read(as_source(faulty(late, b"1 x2\n"))), late, 'bad real number "x2"'),
        (lambda: recio.loadtxt(as_source(faulty(late, b"1 2 3\n"))), late, f"line {late} holds 3"),
        (lambda: recio.read(as_source(b"".join(lines)), max_values=2 * PIECE_LINES - 1),
         PIECE_LINES, f"more than {2 * PIECE_LINES - 1} values"),
        (lambda: recio.loadtxt(as_source(b"".join(lines) + b"7\n"), columns=2), PIECE_LINES + 1,
         f"ending on line {PIECE_LINES + 1}, holds 1"),
    ]
    # A byte-order mark is skipped at the start of the input only: on the first line of a later
    # piece (the first line at or past each megabyte) it is still a bad item.
    for megabytes in (1, 2, 3):
        line = int(numpy.searchsorted(starts, megabytes * 2**20)) + 1
        cases.append((lambda line=line: recio.read(as_source(faulty(line, b"\xef\xbb\xbf1 2\n"))),
                      line, f"line {line}"))
    for read, line, message in cases:
        with pytest.raises(recio.ParseError) as failure:
            read()
        assert failure.value.line == line and message in str(failure.value), failure.value
    # A slash ends the input there: the values after it are not read, bad ones included.
    ended = recio.read(as_source(faulty(late, b"7 / x\n")))
    assert len(ended) == 2 * (late - 1) + 1 and ended[-1] == 7
