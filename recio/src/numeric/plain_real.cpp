/*
 * Gives the inline scanners of plain_number.hpp linkable entry points: scan_plain yields the
 * unconverted decimal, scan_plain_value a float or double.
 */
#include "numeric/plain_real.hpp"

#include "numeric/plain_number.hpp"

namespace recio::detail {

const char* scan_plain_real(const char* record, const char* p, const char* end,
                            decimal_mantissa& number) {
    return scan_plain(record, p, end, number);
}

const char* scan_plain_real(const char* record, const char* p, const char* end, float& value) {
    // Passes the float itself; narrowing a scanned double here would round twice.
    return scan_plain_value(record, p, end, value);
}

const char* scan_plain_real(const char* record, const char* p, const char* end, double& value) {
    return scan_plain_value(record, p, end, value);
}

}  // namespace recio::detail
