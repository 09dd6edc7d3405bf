// Formatted output: the items of one statement written into records under a layout such as
// "(1p,6e12.4)".
#pragma once

#include <cstdint>
#include <string_view>

#include "recio/api.hpp"
#include "recio/units.hpp"

namespace recio {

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
