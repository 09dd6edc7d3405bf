// The layout parser: a layout text such as "(1p,6e12.4)" parsed into its elements, and the
// reason texts of faults tied to a place in it. Private to the library.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace recio::detail {

// The kinds of element a layout is made of.
enum class layout_element_kind {
    group,
    literal,
    record_break,
    scale_factor,
    text_field,
    integer_field,
    fixed_field,
    exponent_field
};

// One element of a parsed layout; a group holds its elements as the range
// [first_child, first_child + child_count) of format_layout::elements.
struct layout_element {
    layout_element_kind kind = layout_element_kind::literal;
    int repeat = 1;    // passes of a group, uses of a field, ends of a record break
    int width = 0;     // 0 for a text field without width
    int decimals = 0;  // fixed-point and exponent fields
    int scale = 0;     // the scale factor that a scale-factor element sets
    std::string text;  // literal text
    int first_child = 0;
    int child_count = 0;
    // A group with no field, record break or nonempty literal anywhere inside: one pass has the
    // effect of all its passes, so the walk makes only one.
    bool inert = false;
    int position = 0;  // offset of the element in the layout text, for diagnostics
};

// A parsed layout; elements[0] is the root group.
struct format_layout {
    std::vector<layout_element> elements;
    int end_position = 0;  // offset of the root group's closing parenthesis
};

// Parses a layout text. On failure returns false and sets message to the fault's description
// and error_position to the offset of the offending character.
bool parse_layout(std::string_view text, format_layout& layout, std::string& message,
                  int& error_position);

// The reason text of a failure tied to a place in a layout: the message, then a line with (at
// most 80 characters of) the layout text and a line with a caret under the character at
// position.
std::string layout_fault_reason(std::string_view message, std::string_view text, int position);

}  // namespace recio::detail
