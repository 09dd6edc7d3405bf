// A shared object that uses the library: list output's text of a decimal number read back.
#include <cstring>

#include "recio/decimal_to_binary.hpp"
#include "recio/list_output.hpp"

extern "C" __attribute__((visibility("default"))) int plugin_round_trip(const char* digits,
                                                                        int exponent, char* out) {
    const double value = recio::to_binary64({digits, std::strlen(digits), exponent, false});
    return static_cast<int>(recio::render_list_real(value, out));
}
