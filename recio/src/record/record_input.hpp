// Record input: the records of a unit read one at a time from its stream's input buffer.
#pragma once

#include <string>
#include <string_view>

#include "recio/units.hpp"

namespace recio::detail {

inline constexpr int record_end = '\n';
inline constexpr std::string_view end_of_file = "End of file";

// The characters of one record, the line feed left out. See fetch_record for the outcome.
enum class fetch_result { ok, end, failed };

// Makes the next record of u its current one, at position 0: ok; end at the end of the input
// after its last record, with reason set; failed when the record is longer than the record
// limit, with reason set. A stream that cannot be read is fatal. Counts the input's lines and
// leaves a UTF-8 byte-order mark at the start of the input out of the first record.
fetch_result fetch_record(unit& u, std::string& reason);

// Where a read fails: at an item, at the end of the input, or at the current line as a whole (a
// line too long, a stream that cannot be read).
enum class failure_place { item, end, line };

// Keeps the line where the current statement's read failed, as the unit's last failure and the
// one the fatal report names; the caller adds the item for failure_place::item.
input_position& note_failure(unit& u, failure_place place);

}  // namespace recio::detail
