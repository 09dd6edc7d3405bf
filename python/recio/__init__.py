"""Tables of numbers in list-input syntax, read exactly into numpy arrays, and written back.

The numbers are those of the record conventions that mkbnd and rsum read and write: integers,
reals with an exponent letter E or D or none (``1.0+3``, ``2.9631+150``), ``inf`` and ``nan``,
repeat counts (``3*1.5``), null values (``1,,2``, which give 0) and a slash that ends the input.
Every value is correctly rounded from all its digits, once, into the array's type.

A source is a path (``str`` or ``os.PathLike``), bytes-like data (``bytes``, ``bytearray``,
``memoryview``, any contiguous buffer, read where it is) or a binary file object, read to its end
with its ``readinto()`` (or ``read(n)`` when it has none of its own); a file is read a block at
a time, not copied whole. A ``str`` is always a path: pass text as ``text.encode()``. CR LF line
ends and a leading byte-order mark are accepted. Input that is not a table of numbers raises
ParseError, a ValueError. Parsing and formatting run without the interpreter lock, so threads can
read several files at once.
"""

import io
import os

import numpy

from . import _recio

__all__ = [
    "BoundState",
    "ParseError",
    "default_max_values",
    "format",
    "loadtxt",
    "read",
    "read_bound_state",
    "read_plot_sets",
    "savetxt",
    "shortest",
]

# The most values a read gives when max_values is None: 2**26.
default_max_values = _recio.default_max_values


class ParseError(ValueError):
    """Input that cannot be read as the numbers asked for.

    ``line`` and ``column`` (from 1, in bytes, a byte-order mark not counted) locate the failing
    item, whose text (cut to 40 bytes, control bytes escaped) is ``item``; ``column`` is 0 and
    ``item`` empty when the fault is the number of values on a line rather than an item. The
    message names them.
    """

    def __init__(self, message, line=0, column=0, item=""):
        super().__init__(message)
        self.line = line
        self.column = column
        self.item = item


class BoundState:
    """mkbnd's bound-state file: the title, the header's point count, grid step and flag, the
    grid values and the block of zeros after them (two float64 arrays of ``points`` values)."""

    __slots__ = ("title", "points", "step", "flag", "values", "zeros")

    def __init__(self, title, points, step, flag, values, zeros):
        self.title = title
        self.points = points
        self.step = step
        self.flag = flag
        self.values = values
        self.zeros = zeros

    def __repr__(self):
        return (f"BoundState(title={self.title!r}, points={self.points}, step={self.step!r}, "
                f"flag={self.flag}, values=<{len(self.values)} values>, "
                f"zeros=<{len(self.zeros)} values>)")


def _source(source):
    """The source as the extension takes it, with its kind: the path's bytes and "path",
    bytes-like data and "buffer", or a binary file object and "file"."""
    if isinstance(source, (str, os.PathLike)):
        path = os.fsencode(source)
        if b"\0" in path:
            raise ValueError(f"a path holds no NUL byte: {source!r}")
        return path, "path"
    try:
        memoryview(source)
        return source, "buffer"
    except TypeError:
        pass
    if not hasattr(source, "read"):
        raise TypeError("a source is a path, bytes-like data or a binary file object, not "
                        f"{type(source).__name__}")
    return source, "file"


def _is_single(dtype):
    """True for float32, False for float64; anything else is refused."""
    kind = numpy.dtype(dtype)
    if kind == numpy.float64:
        return False
    if kind == numpy.float32:
        return True
    raise TypeError(f"dtype must be float64 or float32, not {kind}")


# The largest count the library takes; a larger one limits nothing more.
_largest_count = 2**64 - 1


def _count(name, value, default):
    """A non-negative int argument, or default for None."""
    if value is None:
        return default
    if isinstance(value, bool) or not isinstance(value, (int, numpy.integer)):
        raise TypeError(f"{name} must be an int or None, not {type(value).__name__}")
    if value < 0:
        raise ValueError(f"{name} must not be negative, got {value}")
    return min(int(value), _largest_count)


def read(source, *, dtype=numpy.float64, max_values=None):
    """Every value of the source in list-input syntax, in order, as a 1-D array.

    The values run to the end of the text or to a slash; a null value gives 0. ``dtype`` is
    float64 or float32; a float32 value is rounded once from the text. More than ``max_values``
    values (a repeat count's included) is a ParseError; None means ``default_max_values``.
    """
    data, kind = _source(source)
    limit = _count("max_values", max_values, default_max_values)
    reader = _recio.read_single if _is_single(dtype) else _recio.read_double
    return reader(data, kind, limit)


def loadtxt(source, *, columns=None, dtype=numpy.float64, skip_rows=0, max_rows=None):
    """A table of the source as a 2-D array.

    Without ``columns`` each line that holds values is a row, and every row must hold as many
    values as the first: a line with another count is a ParseError naming it. With
    ``columns=N`` the values flow into rows of N whatever the line breaks (a row may be spread
    over lines), and a last row that is not full is a ParseError. The first ``skip_rows`` lines
    are left out; ``max_rows`` keeps at most that many rows (with ``columns``, the lines read are
    at most ``max_rows * columns`` lines that hold more than blanks). Line numbers in errors are
    those of the whole source. ``dtype`` is float64 or float32. An empty table has 0 rows.
    """
    data, kind = _source(source)
    width = _count("columns", columns, 0)
    if columns is not None and width == 0:
        raise ValueError("columns must be at least 1")
    loader = _recio.load_single if _is_single(dtype) else _recio.load_double
    return loader(data, kind, width, _count("skip_rows", skip_rows, 0),
                  _count("max_rows", max_rows, None), default_max_values)


def read_bound_state(source):
    """mkbnd's bound-state file as a BoundState.

    Line 1 is the title (``title``, without its surrounding blanks), line 2 the header: the
    point count ``points``, the grid step ``step`` and the flag ``flag``. Then come the grid
    values ``values`` and as many zeros ``zeros``, float64 arrays, in every field form mkbnd
    writes (``1.2346E-05``, ``1.0000+100``, ``4.9407-324``, ``NaN``, ``+Inf``).
    """
    data, kind = _source(source)
    return BoundState(*_recio.load_bound_state(data, kind))


def read_plot_sets(source, *, dtype=numpy.float32):
    """rsum's plot table as a list of (n, 3) arrays, one per set: radius, r times the first
    array, the second array. Each set ends with a line ``&``; an empty set gives a (0, 3) array.
    rsum computes in single precision, so the default float32 gives its values exactly; float64
    gives the doubles nearest to the written digits.
    """
    data, kind = _source(source)
    loader = _recio.load_plot_sets_single if _is_single(dtype) else _recio.load_plot_sets_double
    return loader(data, kind)


def shortest(x):
    """The list-output text of x without the leading blank: the shortest digits that read back
    to the same value (``0.1``, ``1.E+7``, ``-0.``, ``+Inf``, ``NaN``). A numpy.float32 is written
    as a float32, anything else as a float64.
    """
    if isinstance(x, numpy.float32):
        return _recio.shortest_single(x)
    if isinstance(x, (bool, numpy.bool_)) or not isinstance(x, (int, float, numpy.number)):
        raise TypeError(f"shortest takes a real number, not {type(x).__name__}")
    return _recio.shortest_double(float(x))


def _records(values, layout, as_bytes):
    array = numpy.asarray(values)
    if array.dtype.kind == "c":
        # Converted to reals, the imaginary parts would be dropped without a word.
        raise TypeError("complex values have no text form here: format their real and imaginary "
                        "parts as values of their own")
    if array.ndim > 2:
        raise ValueError(f"values must have at most 2 dimensions, not {array.ndim}")
    if layout is not None:
        if not isinstance(layout, str):
            raise TypeError(f"layout must be a str or None, not {type(layout).__name__}")
        single = array.dtype == numpy.float32
        kind = numpy.float32 if single else numpy.float64
        writer = _recio.layout_single if single else _recio.layout_double
        return writer(numpy.ascontiguousarray(array, dtype=kind), layout, as_bytes)
    rows = array.shape[0] if array.ndim == 2 else 1
    if array.dtype == numpy.float32:
        kind, writer = numpy.float32, _recio.list_single
    elif array.dtype.kind in "iu":
        info = numpy.iinfo(numpy.int32)
        if array.size and (array.min() < info.min or array.max() > info.max):
            raise ValueError("integer values must lie in the 32-bit range")
        kind, writer = numpy.int32, _recio.list_int32
    else:
        kind, writer = numpy.float64, _recio.list_double
    return writer(numpy.ascontiguousarray(array, dtype=kind), rows, as_bytes)


def format(values, layout=None):
    """The values as records of text, each ending with a line feed.

    Without ``layout``, list output: a 1-D array is one record, a 2-D array one record a row;
    every real takes its shortest form (float32 values as float32), integers their digits. With
    a layout such as ``"(1p,6e12.4)"``, formatted output of every value in order, the layout
    making the records. A bad layout, or a value the layout cannot take, is a ValueError;
    complex values are a TypeError.
    """
    return _records(values, layout, False)


def savetxt(target, values, layout=None):
    """Writes format(values, layout) to target: a path, or a file object (binary, or text)."""
    if isinstance(target, (str, os.PathLike)):
        # The records first: values or a layout that fail leave the file as it was.
        records = _records(values, layout, True)
        with open(target, "wb") as file:
            file.write(records)
        return
    if not hasattr(target, "write"):
        raise TypeError(f"a target is a path or a file object, not {type(target).__name__}")
    if isinstance(target, io.TextIOBase):
        target.write(_records(values, layout, False))
    else:
        target.write(_records(values, layout, True))
