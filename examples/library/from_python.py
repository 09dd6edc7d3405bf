"""The C interface of the shared librecio.so through ctypes: a text read into a list of floats."""
import ctypes
import sys


class Error(ctypes.Structure):
    _fields_ = [("line", ctypes.c_int64), ("column", ctypes.c_int64),
                ("message", ctypes.c_char * 256)]


recio = ctypes.CDLL(sys.argv[1] if len(sys.argv) > 1 else "librecio.so")
recio.recio_read_doubles.argtypes = [
    ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(ctypes.POINTER(ctypes.c_double)),
    ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(Error)]
recio.recio_free.argtypes = [ctypes.c_void_p]


def read_doubles(text):
    values = ctypes.POINTER(ctypes.c_double)()
    count = ctypes.c_size_t()
    error = Error()
    if recio.recio_read_doubles(text, len(text), ctypes.byref(values), ctypes.byref(count),
                                ctypes.byref(error)) != 0:
        raise ValueError(error.message.decode())
    try:
        return values[:count.value]
    finally:
        recio.recio_free(values)


print(read_doubles(b"1 2.5\n2*0.1"))
try:
    read_doubles(b"1 2\n3 x4")
except ValueError as e:
    print(e)
