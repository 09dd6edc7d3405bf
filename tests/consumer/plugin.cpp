// A shared object that uses the library: list output's text of a decimal number read back.
#include <cstring>
#include <system_error>

#include "recio/decimal_to_binary.hpp"
#include "recio/numbers.hpp"

// Writes the text into the size bytes at out; returns its length, or -1 when it does not fit.
extern "C" __attribute__((visibility("default"))) int plugin_round_trip(const char* digits,
                                                                        int exponent, char* out,
                                                                        int size) {
    const double value = recio::to_binary64({digits, std::strlen(digits), exponent, false});
    const recio::to_chars_result r = recio::to_chars(out, out + size, value);
    if (r.ec != std::errc{}) return -1;
    return static_cast<int>(r.ptr - out);
}
