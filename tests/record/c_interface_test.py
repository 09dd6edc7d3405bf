"""The C interface through ctypes, from a shared library whose path is the first argument."""
import ctypes
import sys
import unittest

LIBRARY = None


class recio_error(ctypes.Structure):
    _fields_ = [("line", ctypes.c_int64), ("column", ctypes.c_int64),
                ("message", ctypes.c_char * 256)]


def load(path):
    lib = ctypes.CDLL(path)
    for name, real in (("recio_read_doubles", ctypes.c_double), ("recio_read_floats", ctypes.c_float)):
        f = getattr(lib, name)
        f.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(ctypes.POINTER(real)),
                      ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(recio_error)]
        f.restype = ctypes.c_int
    for name, real in (("recio_shortest", ctypes.c_double), ("recio_shortest_float", ctypes.c_float)):
        f = getattr(lib, name)
        f.argtypes = [real, ctypes.c_char_p, ctypes.c_size_t]
        f.restype = ctypes.c_size_t
    lib.recio_free.argtypes = [ctypes.c_void_p]
    lib.recio_free.restype = None
    return lib


def read(text, real=ctypes.c_double):
    """The values of text, or the recio_error of the failure."""
    values = ctypes.POINTER(real)()
    count = ctypes.c_size_t(7)
    error = recio_error()
    function = LIBRARY.recio_read_doubles if real is ctypes.c_double else LIBRARY.recio_read_floats
    status = function(text, len(text), ctypes.byref(values), ctypes.byref(count), ctypes.byref(error))
    if status != 0:
        assert not values and count.value == 0
        return status, error
    result = [values[i] for i in range(count.value)]
    LIBRARY.recio_free(values)
    return status, result


class c_interface(unittest.TestCase):
    def test_reads_a_text(self):
        self.assertEqual(read(b"1 2.5\n3*0.1 1e300"), (0, [1.0, 2.5, 0.1, 0.1, 0.1, 1e300]))
        self.assertEqual(read(b""), (0, []))
        # A NUL is a byte of the text like any other (here a bad one): the size given counts.
        status, error = read(b"1\x002")
        self.assertEqual((status, error.line, error.column), (1, 1, 1))

    def test_reads_floats_rounded_once(self):
        status, values = read(b"0.1 1.000000059604644775390625000001", ctypes.c_float)
        self.assertEqual(status, 0)
        self.assertEqual([ctypes.c_float(v).value for v in values],
                         [ctypes.c_float(0.1).value, 1.0000001192092896])

    def test_reports_a_failure(self):
        status, error = read(b"1 2\n5 x3")
        self.assertEqual(status, 1)
        self.assertEqual((error.line, error.column), (2, 3))
        self.assertEqual(error.message, b'bad real number "x3" at line 2, column 3')
        status, error = read(b"1 " + b"9" * 300 + b"x")
        self.assertEqual(status, 1)
        self.assertTrue(error.message.startswith(b'bad real number "9999'))
        self.assertTrue(error.message.endswith(b'..." at line 1, column 3'))

    def test_shortest(self):
        buffer = ctypes.create_string_buffer(25)
        for value, text in ((0.1, b"0.1"), (1e7, b"1.E+7"), (-0.0, b"-0."), (float("nan"), b"NaN"),
                            (2.0 ** -1074, b"5.E-324")):
            n = LIBRARY.recio_shortest(value, buffer, 25)
            self.assertEqual(buffer.raw[:n], text)
            self.assertEqual(LIBRARY.recio_shortest(value, buffer, len(text) - 1), 0)
        n = LIBRARY.recio_shortest_float(0.1, buffer, 25)
        self.assertEqual(buffer.raw[:n], b"0.1")


if __name__ == "__main__":
    LIBRARY = load(sys.argv.pop(1))
    unittest.main()
