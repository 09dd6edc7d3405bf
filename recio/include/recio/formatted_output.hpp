// Formatted output: the items of one statement written into records under a layout such as
// "(1p,6e12.4)".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recio/api.hpp"
#include "recio/units.hpp"

namespace recio {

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
RECIO_API bool parse_layout(std::string_view text, format_layout& layout, std::string& message,
                            int& error_position);

// The reason text of a failure tied to a place in a layout: the message, then a line with (at
// most 80 characters of) the layout text and a line with a caret under the character at
// position.
RECIO_API std::string layout_fault_reason(std::string_view message, std::string_view text,
                                          int position);

namespace detail {
struct formatted_writer_access;
}

// One formatted output statement at a time: start with the layout, one put per item, finish; the
// layout decides the records. What the statement keeps between the calls is private to the
// library; a writer is reused statement after statement, and not copied.
class RECIO_API formatted_writer {
  public:
    formatted_writer();
    ~formatted_writer();
    formatted_writer(const formatted_writer&) = delete;
    formatted_writer& operator=(const formatted_writer&) = delete;

    void start(int unit_number, statement_locus locus, std::string_view layout_text);
    void put_text(std::string_view text);
    void put_integer(std::int32_t value);
    void put_single(float value);
    void put_double(double value);
    void finish();

  private:
    friend struct detail::formatted_writer_access;
    alignas(8) unsigned char state_[160];
};

}  // namespace recio
