// List output: the items of one statement written as one free-form record. render_list_real is
// pure and safe from any thread; list_writer uses the units (units.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recio/api.hpp"
#include "recio/units.hpp"

namespace recio {

// Longest text that render_list_real produces ("-1.7976931348623157E+308" and the like).
inline constexpr std::size_t list_real_max = 32;

// Writes a real as list output does (shortest exact digits, fixed notation for decimal exponents
// from -6 to 6, otherwise exponent notation) into out; returns the number of characters. out must
// have room for list_real_max characters: the text is stored in whole words, and bytes past the
// returned length, up to list_real_max from out, may be overwritten.
RECIO_API std::size_t render_list_real(double value, char* out);
RECIO_API std::size_t render_list_real(float value, char* out);

namespace detail {
struct list_writer_access;
}

// One list output statement at a time: start, one put per item, finish; the items make one
// record. What the statement keeps between the calls is private to the library, and start sets
// all of it: a writer is reused statement after statement.
class RECIO_API list_writer {
  public:
    void start(int unit_number, statement_locus locus);
    void put_text(std::string_view text);
    void put_integer(std::int32_t value);
    void put_integer(std::int64_t value);  // a count that may pass the 32-bit range
    void put_single(float value);
    void put_double(double value);
    void finish();

  private:
    friend struct detail::list_writer_access;
    alignas(8) unsigned char state_[48];
};

}  // namespace recio
