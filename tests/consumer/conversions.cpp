// Uses list output's rendering and the two conversions on their own.
#include <cstdio>
#include <cstring>
#include <string>

#include "recio/decimal_to_binary.hpp"
#include "recio/list_output.hpp"
#include "recio/shortest_digits.hpp"

// Joins four results with spaces into one printed line; text is scratch space, and each rendering
// is copied into out by its returned length before the next overwrites it.
int main() {
    char text[recio::list_real_max];
    std::string out(text, recio::render_list_real(0.1, text));
    out += ' ';
    out.append(text, recio::render_list_real(1e7f, text));
    const recio::decimal_digits d = recio::shortest_digits(0.3f);
    out += ' ';
    out.append(d.digits, static_cast<std::size_t>(d.count));
    out += 'e' + std::to_string(d.exponent);
    // This is 2^53 + 1, exactly halfway between the doubles 9007199254740992 and 9007199254740994,
    // so the conversion has to settle a tie.
    const char digits[] = "9007199254740993";
    const double big = recio::to_binary64({digits, std::strlen(digits), 0, false});
    out += ' ';
    out.append(text, recio::render_list_real(big, text));
    std::printf("%s\n", out.c_str());
    return 0;
}
