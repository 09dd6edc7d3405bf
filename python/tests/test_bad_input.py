"""Bad input of every kind raises a clean exception; nothing ends the interpreter."""

import io
import subprocess
import sys

import numpy
import pytest

import recio

# (text, the line and column of the failing item)
BAD_TEXTS = [
    (b"1 2\x003\n", 1, 3),  # a NUL byte inside a number
    (b"\x00", 1, 1),
    (b"1\n1.5e", 2, 1),  # truncated in the exponent
    (b"1e+", 1, 1),
    (b"1 infin", 1, 3),
    (b"nan(7f", 1, 1),
    (b"1.0.0", 1, 1),
    (b"2*inf", 1, 1),
    (b"0*1", 1, 1),
    (b"200000001*1", 1, 1),  # a repeat count past its limit
    (b"1 2\r\n3 4;\r\n", 2, 3),
    (b"\xef\xbb\xbf1 \xff", 1, 3),  # columns after the byte-order mark
]


@pytest.mark.parametrize("text, line, column", BAD_TEXTS)
def test_bad_items_raise_parse_error(text, line, column):
    for dtype in (numpy.float64, numpy.float32):
        with pytest.raises(recio.ParseError) as failure:
            recio.read(text, dtype=dtype)
        assert (failure.value.line, failure.value.column) == (line, column), failure.value
        assert failure.value.item and f"line {line}" in str(failure.value)


@pytest.mark.parametrize("text, limit", [(b"5*1", 4), (b"1 2 3", 2), (b"2*7 1", 2)])
def test_more_values_than_max_values(text, limit):
    with pytest.raises(recio.ParseError):
        recio.read(text, max_values=limit)
    assert len(recio.read(text, max_values=limit + 1)) == limit + 1


@pytest.mark.parametrize("call, exception", [
    (lambda: recio.read(123), TypeError),
    (lambda: recio.read(None), TypeError),
    (lambda: recio.read(io.StringIO("1 2")), TypeError),  # a text file object
    (lambda: recio.read(b"1", dtype=numpy.int32), TypeError),
    (lambda: recio.read(b"1", max_values=-1), ValueError),
    (lambda: recio.read(b"1", max_values=1.5), TypeError),
    (lambda: recio.read(memoryview(b"1 2 3 4")[::2]), BufferError),  # not contiguous
    (lambda: recio.read("/nonexistent/table.dat"), FileNotFoundError),
    (lambda: recio.read("/"), IsADirectoryError),
    (lambda: recio.read("/dev/null\0.dat"), ValueError),  # not the file before the NUL
    (lambda: recio.loadtxt(b"1 2", columns=0), ValueError),
    (lambda: recio.loadtxt(b"1 2", skip_rows=-1), ValueError),
    (lambda: recio.loadtxt(b"1 2", max_rows="2"), TypeError),
    (lambda: recio.shortest("1.5"), TypeError),
    (lambda: recio.shortest(10**400), OverflowError),
    (lambda: recio.format([["a"]]), ValueError),
    (lambda: recio.format(numpy.zeros((2, 2, 2))), ValueError),
    (lambda: recio.format([2**40]), ValueError),
    (lambda: recio.format(numpy.array([1j])), TypeError),  # never the real parts alone
    (lambda: recio.format([1 + 2j], "(f5.1)"), TypeError),
    (lambda: recio.format([1.0], 6), TypeError),
    (lambda: recio.format([1.0], "(1p,6e12.4"), ValueError),  # a layout that does not parse
    (lambda: recio.format([1.0], "(i5)"), ValueError),  # a real for an integer field
    (lambda: recio.format([1.0], "('no field')"), ValueError),
    (lambda: recio.savetxt(42, [1.0]), TypeError),
])
def test_wrong_arguments_raise(call, exception):
    with pytest.raises(exception):
        call()


def test_a_closed_file_raises(tmp_path):
    path = tmp_path / "t.dat"
    path.write_bytes(b"1 2\n")
    with open(path, "rb") as file:
        pass
    for reader in (recio.read, recio.loadtxt, recio.read_bound_state, recio.read_plot_sets):
        with pytest.raises(ValueError):
            reader(file)


class Misbehaving(io.RawIOBase):
    """A raw stream whose readinto gives `result` after writing b"1 2" into the buffer, or raises
    it; it keeps every buffer it was given."""

    def __init__(self, result):
        super().__init__()
        self.result, self.buffers = result, []

    def readable(self):
        return True

    def readinto(self, buffer):
        self.buffers.append(buffer)
        if isinstance(self.result, Exception):
            raise self.result
        buffer[:3] = b"1 2"
        return self.result


@pytest.mark.parametrize("result, exception", [
    (None, TypeError),  # a non-blocking stream with no data
    ("3", TypeError),
    (-1, ValueError),
    (2**30, ValueError),  # more than the buffer holds
    (OSError(5, "a read that fails"), OSError),
])
def test_file_objects_that_misbehave_raise(result, exception):
    stream = Misbehaving(result)
    with pytest.raises(exception):
        recio.read(stream)
    # The buffer it was lent is no longer the reader's to write into.
    with pytest.raises(ValueError):
        stream.buffers[0][:1] = b"x"


def test_the_interpreter_goes_on_after_every_failure():
    # A long run of failures and successes in turn: no state of a failed read is left behind.
    for i in range(200):
        with pytest.raises(recio.ParseError):
            recio.read(b"1 2 x" + str(i).encode())
        assert list(recio.read(b"1 2")) == [1, 2]


# Run in a child interpreter, so that a read that kills its process fails the test rather than
# ending it: a thread waits until the reader opens the file (an inotify watch) and, a few
# milliseconds into the read, cuts the file to its first `keep` bytes.
TRUNCATING_READER = r"""
import ctypes, os, sys, threading, time
import recio

path, keep = sys.argv[1], int(sys.argv[2])
libc = ctypes.CDLL(None, use_errno=True)
watch = libc.inotify_init1(os.O_CLOEXEC)
if watch < 0 or libc.inotify_add_watch(watch, os.fsencode(path), 0x20) < 0:  # IN_OPEN
    sys.exit("no inotify: " + os.strerror(ctypes.get_errno()))

def cut_when_opened():
    os.read(watch, 4096)
    time.sleep(0.003)
    os.truncate(path, keep)

cutter = threading.Thread(target=cut_when_opened)
cutter.start()
try:
    print("read", len(recio.read(path)))
except OSError as error:
    print("failed", error)
cutter.join()
"""


def test_a_file_cut_while_it_is_read_raises_or_reads_a_whole_state(tmp_path):
    lines = [f"{i} {i}.5\n".encode() for i in range(800000)]
    keep_lines = 1000
    path = tmp_path / "shrinking.dat"
    path.write_bytes(b"".join(lines))
    keep = sum(len(line) for line in lines[:keep_lines])
    done = subprocess.run([sys.executable, "-c", TRUNCATING_READER, str(path), str(keep)],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, (done.returncode, done.stderr)
    # A cut while the file is read is an error naming it; a cut before the read takes the file's
    # size, or after the read, leaves a whole state of the file to read.
    assert (done.stdout.startswith("failed") and "shrank while it was read" in done.stdout
            or done.stdout in (f"read {2 * keep_lines}\n", f"read {2 * len(lines)}\n")), \
        done.stdout
