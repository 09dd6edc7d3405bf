// List input: free-form numbers read from a unit, and the whole-record text read "(a)".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "recio/api.hpp"
#include "recio/decimal_to_binary.hpp"
#include "recio/errors.hpp"
#include "recio/units.hpp"

namespace recio {

namespace detail {
struct list_reader_access;
}

// What a list input statement noticed about its items that a program may want to check in its
// input, each set anew by every statement.
struct list_input_notes {
    // The line of the statement's first item when a later item was taken from a later line (a
    // value missing on its line takes the next line's first item); 0 otherwise.
    std::int64_t spread_from_line = 0;
    // The statement's first real item without mantissa digits ("-", "+", ".", "-.e5"), which is
    // read as zero: its line, column and text; line 0 when there was none.
    input_position digitless;
};

// One list input statement at a time: start, one get per item, finish. An item that meets a null
// value, a slash or a failure keeps the value it had. What the statement keeps between the calls
// is private to the library; a reader is reused statement after statement, and not copied.
class RECIO_API list_reader {
  public:
    list_reader();
    ~list_reader();
    list_reader(const list_reader&) = delete;
    list_reader& operator=(const list_reader&) = delete;

    void start(int unit_number, statement_locus locus, statement_branches branches = {});
    void get_integer(std::int32_t& item);
    void get_single(float& item);
    void get_double(double& item);
    read_status finish();

    // The statement's outcome so far: ok until it fails or meets the end of the input; after
    // that its remaining gets leave their items as they are.
    read_status status() const;
    // The number of the item the statement is at: 0 before its first get, then 1, 2, ...; after
    // a failure or the end of the input, the item that met it.
    int item_number() const;
    // A slash ended the statement's input: its remaining items keep their values.
    bool ended_by_slash() const;
    // What the statement noticed about its items; the reference stays valid for the reader's
    // life, so that a program checking every statement reads it without a call.
    const list_input_notes& notes() const;

  private:
    friend struct detail::list_reader_access;
    alignas(8) unsigned char state_[208];
};

// Reads one record as text into text[0..length), padded with blanks or cut to length (text may
// be null when length is 0): the read statement under the layout "(a)".
RECIO_API read_status read_text_record(int unit_number, statement_locus locus,
                                       statement_branches branches, char* text, std::size_t length);

// Where the last read statement on the unit that failed (error or end) failed; all zero and
// empty when none did or the unit is not connected. Valid until the next failure on the unit.
RECIO_API input_position last_read_failure(int unit_number);

// The line the unit's input has reached: the line on which its last read statement took its last
// item (or that it used up), counted from 1; 0 before the first read.
RECIO_API std::int64_t input_line(int unit_number);

}  // namespace recio
