// The extension module recio._recio: the library's value-level functions and the package's table
// readers for numpy. The pure Python layer (recio/__init__.py) resolves the sources and checks the
// arguments; every function here parses or formats with the interpreter lock released, and every
// failure, of the library or of the system, becomes a Python exception.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input_file.hpp"
#include "recio/numbers.hpp"
#include "tables.hpp"
#include "text_pieces.hpp"

namespace py = pybind11;

namespace recio::python {
namespace {

// A contiguous buffer of bytes (bytes, bytearray, memoryview, a numpy array), held for the call:
// while it is held, its owner cannot resize or free it.
class held_buffer {
  public:
    explicit held_buffer(const py::object& source) {
        if (PyObject_GetBuffer(source.ptr(), &view_, PyBUF_SIMPLE) != 0) {
            throw py::error_already_set();
        }
    }
    ~held_buffer() { PyBuffer_Release(&view_); }
    held_buffer(const held_buffer&) = delete;
    held_buffer& operator=(const held_buffer&) = delete;

    std::string_view text() const noexcept {
        return {static_cast<const char*>(view_.buf), static_cast<std::size_t>(view_.len)};
    }

  private:
    Py_buffer view_{};
};

// Whether the file object has a readinto() of its own: io.RawIOBase's, which a subclass that
// defines read() alone inherits, raises NotImplementedError.
bool has_own_readinto(const py::object& file) {
    if (!py::hasattr(file, "readinto")) return false;
    const py::object inherited = py::module_::import("io").attr("RawIOBase").attr("readinto");
    const py::object own = py::type::of(file).attr("readinto");
    return !own.is(inherited);
}

// A binary file object read a block at a time: into the block with its readinto(), or with
// read(size) when it has none of its own. Made and ended with the interpreter lock held;
// read_some takes the lock for its call.
class file_object_reader {
  public:
    explicit file_object_reader(const py::object& file) : bytes_left_(bytes_left(file)) {
        if (has_own_readinto(file)) {
            readinto_ = file.attr("readinto");
        } else {
            read_ = file.attr("read");
        }
    }

    // The bytes from the file object's position to the end of the regular file under it; 0
    // when it has none or does not tell.
    std::size_t size_hint() const noexcept { return bytes_left_; }

    std::size_t read_some(char* buffer, std::size_t size) {
        py::gil_scoped_acquire locked;
        auto length = static_cast<py::ssize_t>(size);
        if (read_) {
            py::object data = read_(length);
            if (!PyBytes_Check(data.ptr()) && !PyByteArray_Check(data.ptr())) {
                throw py::type_error("the file object's read() gave " +
                                     std::string(Py_TYPE(data.ptr())->tp_name) +
                                     ", not bytes: open the file in binary mode ('rb')");
            }
            std::string_view got = data.cast<std::string_view>();
            if (got.size() > size) throw py::value_error("the file object's read() gave too much");
            std::copy(got.begin(), got.end(), buffer);
            return got.size();
        }
        auto view =
            py::reinterpret_steal<py::object>(PyMemoryView_FromMemory(buffer, length, PyBUF_WRITE));
        if (!view) throw py::error_already_set();
        py::object got;
        try {
            got = readinto_(view);
        } catch (...) {
            view.attr("release")();
            throw;
        }
        // The block is the reader's again: the file object can no longer write into it.
        view.attr("release")();
        if (!PyLong_Check(got.ptr())) {
            throw py::type_error("the file object's readinto() gave " +
                                 std::string(Py_TYPE(got.ptr())->tp_name) +
                                 ", not a count of bytes (a non-blocking stream gives None "
                                 "when it has no data)");
        }
        auto count = got.cast<py::ssize_t>();
        if (count < 0 || count > length) {
            throw py::value_error("the file object's readinto() gave a count of " +
                                  std::to_string(count) + " for a buffer of " +
                                  std::to_string(size) + " bytes");
        }
        return static_cast<std::size_t>(count);
    }

  private:
    py::object readinto_;
    py::object read_;
    std::size_t bytes_left_;

    // Only a hint, for the room the values take: whatever fails in asking gives 0.
    static std::size_t bytes_left(const py::object& file) {
        try {
            struct stat status {};
            int fd = file.attr("fileno")().cast<int>();
            if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
            auto at = file.attr("tell")().cast<long long>();
            return status.st_size > at ? static_cast<std::size_t>(status.st_size - at) : 0;
        } catch (const py::error_already_set&) {
            return 0;
        } catch (const py::cast_error&) {
            return 0;
        }
    }
};

// Calls parse on the source's pieces without the interpreter lock. kind is "path" (source is
// then the path's bytes: the file is read a block at a time), "file" (a binary file object, read
// a block at a time) or "buffer" (bytes-like data, read where it is).
template <typename Parse>
auto parse_source(const py::object& source, const std::string& kind, Parse parse) {
    if (kind == "path") {
        std::string path = source.cast<std::string>();
        py::gil_scoped_release unlocked;
        input_file file(path);
        text_pieces pieces(
            [&file](char* buffer, std::size_t size) { return file.read_some(buffer, size); },
            file.size());
        return parse(pieces);
    }
    if (kind == "file") {
        file_object_reader file(source);
        py::gil_scoped_release unlocked;
        text_pieces pieces(
            [&file](char* buffer, std::size_t size) { return file.read_some(buffer, size); },
            file.size_hint());
        return parse(pieces);
    }
    held_buffer buffer(source);
    py::gil_scoped_release unlocked;
    text_pieces pieces(buffer.text());
    return parse(pieces);
}

// The bytes as a str, UTF-8 where they are, escaped where they are not.
py::str decoded(const std::string& text) {
    PyObject* str = PyUnicode_DecodeUTF8(text.data(), static_cast<py::ssize_t>(text.size()),
                                         "backslashreplace");
    if (str == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(str);
}

// A numpy array over the vector's elements, which it takes over: no copy.
template <typename T>
py::array_t<T> array_of(std::vector<T>&& values, std::vector<py::ssize_t> shape) {
    if (values.empty()) return py::array_t<T>(shape);
    auto owned = std::make_unique<std::vector<T>>(std::move(values));
    py::capsule owner(owned.get(), [](void* p) { delete static_cast<std::vector<T>*>(p); });
    const T* data = owned.release()->data();  // the capsule frees it from here on
    return py::array_t<T>(shape, data, owner);
}

template <typename T>
py::array_t<T> array_of(table<T>&& rows) {
    auto shape = {static_cast<py::ssize_t>(rows.rows), static_cast<py::ssize_t>(rows.columns)};
    return array_of(std::move(rows.values), shape);
}

template <typename T>
py::array_t<T> read_array(const py::object& source, const std::string& kind,
                          std::size_t max_values) {
    std::vector<T> values = parse_source(
        source, kind, [&](text_pieces& input) { return read_values<T>(input, max_values); });
    auto count = static_cast<py::ssize_t>(values.size());
    return array_of(std::move(values), {count});
}

template <typename T>
py::array_t<T> load_table(const py::object& source, const std::string& kind, std::size_t columns,
                          std::size_t skip_rows, std::optional<std::size_t> max_rows,
                          std::size_t max_values) {
    table_shape shape{columns, skip_rows, max_rows};
    return array_of(parse_source(
        source, kind, [&](text_pieces& input) { return read_table<T>(input, shape, max_values); }));
}

py::tuple load_bound_state(const py::object& source, const std::string& kind) {
    bound_state file =
        parse_source(source, kind, [](text_pieces& input) { return read_bound_state(input); });
    auto points = static_cast<py::ssize_t>(file.points);
    // Both arrays are views of the one block of numbers.
    py::array_t<double> numbers = array_of(std::move(file.numbers), {2 * points});
    py::object values = numbers[py::slice(0, points, 1)];
    py::object zeros = numbers[py::slice(points, 2 * points, 1)];
    return py::make_tuple(decoded(file.title), file.points, file.step, file.flag, values, zeros);
}

template <typename T>
py::list load_plot_sets(const py::object& source, const std::string& kind) {
    std::vector<table<T>> sets =
        parse_source(source, kind, [](text_pieces& input) { return read_plot_sets<T>(input); });
    py::list arrays;
    for (table<T>& set : sets) arrays.append(array_of(std::move(set)));
    return arrays;
}

template <typename T>
py::str shortest(T value) {
    char text[max_real_text_length];
    to_chars_result end = to_chars(text, text + sizeof text, value);
    return py::str(text, static_cast<std::size_t>(end.ptr - text));
}

// The text as a Python str, or as bytes when as_bytes.
py::object text_object(const std::string& text, bool as_bytes) {
    if (as_bytes) return py::bytes(text);
    return decoded(text);
}

// List output: the values in rows records of equal length (one record for a one-dimensional
// array, one a row for a two-dimensional one).
template <typename T>
py::object list_records(const py::array_t<T, py::array::c_style>& values, std::size_t rows,
                        bool as_bytes) {
    std::span<const T> all(values.data(), static_cast<std::size_t>(values.size()));
    std::string text;
    {
        py::gil_scoped_release unlocked;
        if (rows == 1) {
            text = write_numbers(all);
        } else if (rows > 1) {
            std::size_t length = all.size() / rows;
            for (std::size_t row = 0; row < rows; ++row) {
                text += write_numbers(all.subspan(row * length, length));
            }
        }
    }
    return text_object(text, as_bytes);
}

// Formatted output: every value in order under the layout, which makes the records.
template <typename T>
py::object layout_records(const py::array_t<T, py::array::c_style>& values,
                          const std::string& layout, bool as_bytes) {
    std::span<const T> all(values.data(), static_cast<std::size_t>(values.size()));
    std::string text;
    {
        py::gil_scoped_release unlocked;
        text = format_records(all, layout);
    }
    return text_object(text, as_bytes);
}

// The message, line, column and item of a failure as recio.ParseError's arguments.
void raise_parse_error(const parse_failure& failure) {
    try {
        py::object type = py::module_::import("recio").attr("ParseError");
        py::object error =
            type(decoded(failure.what()), failure.line, failure.column, decoded(failure.item));
        PyErr_SetObject(type.ptr(), error.ptr());
    } catch (py::error_already_set& error) {
        error.restore();
    }
}

void translate_failures(std::exception_ptr failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const parse_failure& error) {
        raise_parse_error(error);
    } catch (const io_error& error) {
        PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const file_failure& error) {
        if (!error.message.empty()) {
            PyErr_SetString(PyExc_OSError, error.message.c_str());
            return;
        }
        errno = error.error_number;
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, error.path.c_str());
    }
}

}  // namespace
}  // namespace recio::python

PYBIND11_MODULE(_recio, module) {
    using namespace recio::python;
    module.doc() = "The compiled part of recio; use the functions of the package recio.";
    py::register_exception_translator(translate_failures);
    module.attr("default_max_values") = recio::default_max_values;

    // Each reader takes the source as a path's bytes, a binary file object or a buffer, as kind
    // ("path", "file", "buffer") says.
    module.def("read_double", read_array<double>, py::arg("source"), py::arg("kind"),
               py::arg("max_values"));
    module.def("read_single", read_array<float>, py::arg("source"), py::arg("kind"),
               py::arg("max_values"));
    module.def("load_double", load_table<double>, py::arg("source"), py::arg("kind"),
               py::arg("columns"), py::arg("skip_rows"), py::arg("max_rows"),
               py::arg("max_values"));
    module.def("load_single", load_table<float>, py::arg("source"), py::arg("kind"),
               py::arg("columns"), py::arg("skip_rows"), py::arg("max_rows"),
               py::arg("max_values"));
    module.def("load_bound_state", load_bound_state, py::arg("source"), py::arg("kind"));
    module.def("load_plot_sets_double", load_plot_sets<double>, py::arg("source"), py::arg("kind"));
    module.def("load_plot_sets_single", load_plot_sets<float>, py::arg("source"), py::arg("kind"));
    module.def("shortest_double", shortest<double>, py::arg("value"));
    module.def("shortest_single", shortest<float>, py::arg("value"));
    module.def("list_double", list_records<double>, py::arg("values"), py::arg("rows"),
               py::arg("as_bytes"));
    module.def("list_single", list_records<float>, py::arg("values"), py::arg("rows"),
               py::arg("as_bytes"));
    module.def("list_int32", list_records<std::int32_t>, py::arg("values"), py::arg("rows"),
               py::arg("as_bytes"));
    module.def("layout_double", layout_records<double>, py::arg("values"), py::arg("layout"),
               py::arg("as_bytes"));
    module.def("layout_single", layout_records<float>, py::arg("values"), py::arg("layout"),
               py::arg("as_bytes"));
}
