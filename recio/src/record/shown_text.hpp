// Text from the user's input or command line as a one-line diagnostic shows it.
#pragma once

#include <string>
#include <string_view>

namespace recio::detail {

// Appends text with its control bytes as \xNN, so that the message stays one line on a terminal;
// in a quoted text, '"' and '\\' after a backslash. Other bytes, UTF-8 included, as they are.
inline void append_shown(std::string& out, std::string_view text, bool quoted) {
    constexpr char hex[] = "0123456789abcdef";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        } else {
            if (quoted && (c == '"' || c == '\\')) out += '\\';
            out += c;
        }
    }
}

}  // namespace recio::detail
