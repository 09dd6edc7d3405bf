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
// limit, with reason set. A stream that cannot be read is fatal.
fetch_result fetch_record(unit& u, std::string& reason);

}  // namespace recio::detail
