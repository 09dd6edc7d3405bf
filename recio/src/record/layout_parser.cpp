/*
 * Turns a layout text into a flat vector of elements by recursive descent, and builds the text
 * that shows where a faulty layout went wrong. parse_layout reserves slot 0 for the root group and
 * hands the text to a parser whose list and element readers call each other for nested groups.
 * They share one position in the text, moved past blanks by peek, and each returns false as soon
 * as a fault has been recorded, so the first fault ends the parse. Elements refer to each other by
 * index, which makes the order in which blocks are appended matter.
 */
#include "record/layout_parser.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "numeric/characters.hpp"

namespace recio::detail {

namespace {

using kind = layout_element_kind;

// Held in 64 bits so that adding 1 to it, as the limit for a negative scale factor does, cannot
// overflow.
constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t shown_layout_max = 80;  // characters of the layout in a diagnostic
constexpr int max_group_depth = 64;           // bounds the parser's recursion
constexpr int end_of_text = -1;

// Reads a layout text left to right; blanks and tabs outside literals are skipped by peek.
struct parser {
    std::string_view text;
    format_layout& layout;
    std::string& message;
    int& error_position;
    std::size_t pos = 0;
    std::size_t last_close = 0;  // offset of the closing parenthesis of the group parsed last

    // The constant false lets a reader record the fault and leave in one return statement.
    bool fail(std::string_view why, std::size_t at) {
        message = why;
        error_position = static_cast<int>(at);
        return false;
    }

    // An element of the layout language that this writer does not render (X, T, G, L, ...),
    // named as written: the run of letters at at.
    bool fail_unsupported(std::size_t at) {
        std::size_t end = at;
        while (end < text.size() && ((text[end] | 0x20) >= 'a' && (text[end] | 0x20) <= 'z')) ++end;
        std::string why = "Unsupported element \"";
        why.append(text.substr(at, end - at));
        why += "\" in format";
        return fail(why, at);
    }

    // The next character that is not a blank or tab, upper-cased, or end_of_text.
    int peek() {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        if (pos == text.size()) return end_of_text;
        const char c = text[pos];
        // The cast keeps bytes above 127 positive, so byte 0xFF gives 255 and is not mistaken for
        // end_of_text.
        return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : static_cast<unsigned char>(c);
    }

    // Reads a run of digits (blanks between them ignored) whose value may not pass limit.
    bool read_number(std::int64_t limit, std::int64_t& value) {
        const std::size_t start = pos;
        value = 0;
        // The call to peek also moves pos onto the digit that the next line reads, which is how "1
        // 2" gives 12.
        while (is_digit(peek())) {
            value = value * 10 + (text[pos] - '0');
            // Checked after every digit: value never passes ten times the limit plus 9, far inside
            // 64 bits, however long the run is.
            if (value > limit) return fail("Number too large in format", start);
            ++pos;
        }
        return true;
    }

    bool read_width(layout_element& e) {
        const bool has_digits = is_digit(peek());
        const std::size_t at = pos;
        std::int64_t w = 0;
        if (has_digits && !read_number(int32_max, w)) return false;
        // A missing width and a width of zero both leave w at 0 and share this fault.
        if (w == 0) return fail("Positive width required in format", at);
        e.width = static_cast<int>(w);
        return true;
    }

    // At the opening mark; a doubled mark inside stands for one.
    bool parse_literal(layout_element& e) {
        const std::size_t open = pos;
        const char mark = text[pos++];
        e.kind = kind::literal;
        // Characters are taken from text directly, not through peek, so blanks and letter case
        // inside a literal are kept. 'it''s' yields it's.
        for (;;) {
            if (pos == text.size()) return fail("Unterminated literal in format", open);
            const char c = text[pos++];
            if (c == mark) {
                if (pos == text.size() || text[pos] != mark) return true;
                ++pos;
            }
            e.text.push_back(c);
        }
    }

    // Reads an optional sign and number first, since only the letter after them tells whether the
    // number is a scale factor or a repeat count. A scale factor returns right after its P, so
    // "1P6E12.4" needs no comma: the list reader calls again and gets 6E12.4 as the next element.
    bool parse_element(layout_element& e, int depth) {
        int c = peek();
        const std::size_t start = pos;
        e.position = static_cast<int>(start);
        if (c == '\'' || c == '"') return parse_literal(e);

        const bool has_sign = c == '+' || c == '-';
        const bool negative = c == '-';
        if (has_sign) {
            ++pos;
            c = peek();
            if (!is_digit(c)) return fail("Digits required after sign in format", pos);
        }
        const bool has_number = is_digit(c);
        std::int64_t n = 1;
        // The negative limit is one higher so that -2147483648, the lowest 32-bit value, is
        // accepted; n has 64 bits, so negating it is exact.
        if (has_number && !read_number(negative ? int32_max + 1 : int32_max, n)) return false;

        c = peek();
        const std::size_t at = pos;
        if (c == 'P') {
            if (!has_number) return fail("Number required before P in format", at);
            ++pos;
            e.kind = kind::scale_factor;
            e.scale = static_cast<int>(negative ? -n : n);
            return true;
        }
        if (has_sign) return fail("P required after a signed number in format", at);
        switch (c) {
            case '/':
                e.kind = kind::record_break;
                break;
            case '(':
                e.kind = kind::group;
                break;
            case 'A':
                e.kind = kind::text_field;
                break;
            case 'I':
                e.kind = kind::integer_field;
                break;
            case 'F':
                e.kind = kind::fixed_field;
                break;
            case 'E':
                e.kind = kind::exponent_field;
                break;
            case end_of_text:
                return fail("Missing closing parenthesis in format", at);
            default:
                if (c >= 'A' && c <= 'Z') return fail_unsupported(at);
                return fail(has_number ? "Descriptor required after repeat count in format"
                                       : "Unexpected element in format",
                            at);
        }
        // Tested only after the P case, because 0P is a valid scale factor while 0I5 is a fault.
        if (n == 0) return fail("Positive repeat count required in format", start);
        e.repeat = static_cast<int>(n);
        ++pos;
        switch (e.kind) {
            case kind::group:
                // The root list has depth 1, so 64 nested levels including the root are accepted
                // and one more fails before recursing.
                if (depth == max_group_depth) return fail("Groups nested too deeply in format", at);
                return parse_list(e, depth + 1);
            case kind::text_field:
                // Moves the position from the repeat count to the letter: in "(3A5)" from offset 1
                // to 2. Groups and record breaks keep the offset of their count.
                e.position = static_cast<int>(at);
                return !is_digit(peek()) || read_width(e);
            case kind::integer_field:
                e.position = static_cast<int>(at);
                return read_width(e);
            case kind::fixed_field:
            case kind::exponent_field: {
                e.position = static_cast<int>(at);
                if (!read_width(e)) return false;
                if (peek() != '.') return fail("Period required in format", pos);
                ++pos;
                if (!is_digit(peek())) return fail("Decimals required after period in format", pos);
                std::int64_t d = 0;
                if (!read_number(int32_max, d)) return false;
                e.decimals = static_cast<int>(d);
                return true;
            }
            default:
                return true;
        }
    }

    // Just after a group's opening parenthesis: its elements up to the matching one. The
    // children are appended to the layout as one block once the list is complete, after the
    // blocks of any groups nested in it.
    bool parse_list(layout_element& group, int depth) {
        std::vector<layout_element> children;
        bool after_comma = false;
        std::size_t comma_at = 0;
        for (;;) {
            const int c = peek();
            if (c == end_of_text) return fail("Missing closing parenthesis in format", pos);
            if (c == ')') {
                if (after_comma) return fail("Unexpected comma in format", comma_at);
                last_close = pos++;
                break;
            }
            if (c == ',') {
                // Commas are optional between elements, but one may not lead the list or follow
                // another comma; a trailing one is caught at the closing parenthesis.
                if (children.empty() || after_comma) return fail("Unexpected comma in format", pos);
                after_comma = true;
                comma_at = pos++;
                continue;
            }
            layout_element e;
            if (!parse_element(e, depth)) return false;
            children.push_back(std::move(e));
            after_comma = false;
        }
        // Taken after nested groups have appended their blocks and before this one does. For
        // "(I5,(A),F8.2)" the A goes to index 1, then the root's three children to 2 through 4, so
        // the root gets first_child 2 and child_count 3.
        group.first_child = static_cast<int>(layout.elements.size());
        group.child_count = static_cast<int>(children.size());
        // Starts true, so an empty group is inert; a single child that is not inert clears it for
        // good. A nested group's own flag is already final here.
        group.inert = true;
        for (layout_element& e : children) {
            const bool inert = e.kind == kind::scale_factor ||
                               (e.kind == kind::literal && e.text.empty()) ||
                               (e.kind == kind::group && e.inert);
            group.inert = group.inert && inert;
            layout.elements.push_back(std::move(e));
        }
        return true;
    }
};

}  // namespace

bool parse_layout(std::string_view text, format_layout& layout, std::string& message,
                  int& error_position) {
    layout.elements.clear();
    // Holds index 0 for the root, which is complete only after its children are stored. Inserting
    // it later would shift every first_child. After a failure this slot still holds a default
    // element, so the layout is usable only when true is returned.
    layout.elements.emplace_back();
    parser p{text, layout, message, error_position};
    // Comes before any parsing because offsets are narrowed to int throughout.
    if (text.size() > static_cast<std::size_t>(int32_max)) return p.fail("Format too long", 0);
    if (p.peek() != '(') return p.fail("Missing initial left parenthesis in format", p.pos);
    layout_element root;
    root.kind = kind::group;
    root.position = static_cast<int>(p.pos++);
    if (!p.parse_list(root, 1)) return false;
    layout.end_position = static_cast<int>(p.last_close);
    if (p.peek() != end_of_text) return p.fail("Unexpected text after format", p.pos);
    layout.elements[0] = std::move(root);
    return true;
}

std::string layout_fault_reason(std::string_view message, std::string_view text, int position) {
    // Clamped to the text's size, not its last character, so the caret can stand just past the
    // end, where a missing parenthesis is reported.
    const std::size_t at =
        position < 0 ? 0 : std::min(static_cast<std::size_t>(position), text.size());
    // A fault beyond the first 80 characters is shown in a window that ends well after it.
    const std::size_t first = at < shown_layout_max ? 0 : at - shown_layout_max / 2;
    std::string reason(message);
    reason.push_back('\n');
    // For a fault at offset 100 the window starts at 60 and shows up to 80 characters, with the
    // caret under its 41st.
    reason.append(text.substr(first, shown_layout_max));
    reason.push_back('\n');
    // Tabs are repeated as tabs so that the caret lines up with the line above at any tab width.
    for (std::size_t i = first; i < at; ++i) reason.push_back(text[i] == '\t' ? '\t' : ' ');
    reason.push_back('^');
    return reason;
}

}  // namespace recio::detail
