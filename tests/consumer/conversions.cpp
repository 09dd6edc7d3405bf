// Uses the value-level rendering and the two conversions on their own.
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "recio/decimal_to_binary.hpp"
#include "recio/numbers.hpp"
#include "recio/shortest_digits.hpp"

namespace {

// Appends to_chars's text of the value, or reports that it failed.
template <typename Real>
bool append_text(std::string& out, Real value) {
    char text[recio::max_real_text_length];
    const recio::to_chars_result r = recio::to_chars(text, text + sizeof text, value);
    if (r.ec != std::errc{}) return false;
    out.append(text, r.ptr);
    return true;
}

}  // namespace

int main() {
    std::string out;
    if (!append_text(out, 0.1)) return 1;
    out += ' ';
    if (!append_text(out, 1e7f)) return 1;
    const recio::decimal_digits d = recio::shortest_digits(0.3f);
    out += ' ';
    out.append(d.digits, static_cast<std::size_t>(d.count));
    out += 'e' + std::to_string(d.exponent);
    const char digits[] = "9007199254740993";
    const double big = recio::to_binary64({digits, std::strlen(digits), 0, false});
    out += ' ';
    if (!append_text(out, big)) return 1;
    std::printf("%s\n", out.c_str());
    return 0;
}
