// Character classes of the number texts, by code.
#pragma once

namespace recio::detail {

// Characters of a text, as codes 0 to 255 (or a negative marker that matches none of them).
constexpr bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
constexpr int lower(int c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}
constexpr int code_of(char c) {
    return static_cast<unsigned char>(c);
}

}  // namespace recio::detail
