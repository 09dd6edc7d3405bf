// The C interface: the value-level functions of numbers.hpp behind extern "C" names, with every
// exception turned into a status.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "recio/numbers.hpp"
#include "recio/recio.h"

// Parses a text into a malloc'd array that the C caller owns, and writes the text of one real into
// a buffer the caller supplies. The extern "C" functions only fix the type; the two templates do
// the work. Nothing is kept between calls: results, counts and messages leave through the caller's
// pointers.
static_assert(recio::max_real_text_length <= 25, "recio.h promises 25 bytes for a real's text");

namespace {

// A null `error` means the caller wants no details. A longer message is cut to RECIO_MESSAGE_SIZE
// - 1 bytes, leaving room for the terminator.
void set_error(recio_error* error, std::int64_t line, std::int64_t column,
               std::string_view message) {
    if (error == nullptr) return;
    error->line = line;
    error->column = column;
    const std::size_t n =
        message.size() < RECIO_MESSAGE_SIZE - 1 ? message.size() : RECIO_MESSAGE_SIZE - 1;
    std::memcpy(error->message, message.data(), n);
    error->message[n] = '\0';
}

// The outputs are cleared first and set only once the copy is complete, so empty input and
// reported failures both leave null and 0.
template <typename Real>
int read_values(const char* text, std::size_t size, Real** values, std::size_t* count,
                recio_error* error) {
    *values = nullptr;
    *count = 0;
    try {
        const std::vector<Real> read = recio::read_numbers<Real>(std::string_view(text, size));
        if (!read.empty()) {
            // The vector dies on return, so the values are copied out; malloc matches the free in
            // recio_free.
            auto* array = static_cast<Real*>(std::malloc(read.size() * sizeof(Real)));
            if (array == nullptr) throw std::bad_alloc();
            std::memcpy(array, read.data(), read.size() * sizeof(Real));
            *values = array;
            *count = read.size();
        }
        set_error(error, 0, 0, "");
        return RECIO_OK;
    } catch (const recio::io_error& e) {
        const recio::input_position& at = e.failure().input;
        set_error(error, at.line, at.column, e.what());
        return RECIO_BAD_INPUT;
    } catch (const std::bad_alloc&) {
        set_error(error, 0, 0, "out of memory");
        return RECIO_NO_MEMORY;
    }
}

// Returns the length written, or 0 on failure; no terminator is added here.
template <typename Real>
std::size_t shortest(Real value, char* buffer, std::size_t size) {
    const recio::to_chars_result r = recio::to_chars(buffer, buffer + size, value);
    return r.ec == std::errc{} ? static_cast<std::size_t>(r.ptr - buffer) : 0;
}

}  // namespace

extern "C" {

int recio_read_doubles(const char* text, size_t size, double** values, size_t* count,
                       recio_error* error) {
    return read_values(text, size, values, count, error);
}

int recio_read_floats(const char* text, size_t size, float** values, size_t* count,
                      recio_error* error) {
    return read_values(text, size, values, count, error);
}

size_t recio_shortest(double value, char* buffer, size_t size) {
    return shortest(value, buffer, size);
}

size_t recio_shortest_float(float value, char* buffer, size_t size) {
    return shortest(value, buffer, size);
}

// Null is accepted, so the result of an empty read can be passed too.
void recio_free(void* p) {
    std::free(p);
}
}
