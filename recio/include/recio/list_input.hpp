// List input: free-form numbers read from a unit, and the whole-record text read "(a)".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recio/api.hpp"
#include "recio/decimal_to_binary.hpp"
#include "recio/units.hpp"

namespace recio {

// The state of one list input statement: start, one get per item, finish. An item that meets a
// null value, a slash or a failure keeps the value it had.
struct RECIO_API list_reader {
    void start(int unit_number, statement_locus locus, statement_branches branches = {});
    void get_integer(std::int32_t& item);
    void get_single(float& item);
    void get_double(double& item);
    read_status finish();

    enum class copy_kind { none, null, integer, real };

    unit* source = nullptr;
    int item_number = 0;
    bool first_item = true;
    bool slash = false;
    read_status outcome = read_status::ok;
    // The value of the last repeat constant and how many items still take a copy of it.
    std::int64_t pending_copies = 0;
    copy_kind saved = copy_kind::none;
    std::int32_t saved_integer = 0;
    std::string saved_digits;
    std::int64_t saved_exponent = 0;
    bool saved_negative = false;
    // Digits of the number being read, without leading zeros or the point.
    std::string number_text;
};

// Reads one record as text into text[0..length), padded with blanks or cut to length: the read
// statement under the layout "(a)".
RECIO_API read_status read_text_record(int unit_number, statement_locus locus,
                                       statement_branches branches, char* text, std::size_t length);

// Where the last read statement on the unit that failed (error or end) failed; all zero and
// empty when none did or the unit is not connected. Valid until the next failure on the unit.
RECIO_API input_position last_read_failure(int unit_number);

// The line the unit's input has reached: the line on which its last read statement took its last
// item (or that it used up), counted from 1; 0 before the first read.
RECIO_API std::int64_t input_line(int unit_number);

// The numbers of text read as list input, in order, as doubles: every item up to the end of the
// text or a slash (a null value gives 0). An item that is not a number fails the read, with the
// fatal report or io_error, as a read with no error branch. Uses helper_unit; not to be called
// while a statement is in progress.
RECIO_API std::vector<double> read_numbers(std::string_view text);

}  // namespace recio
