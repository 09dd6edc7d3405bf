// List output: the items of one statement written as one free-form record, each real as to_chars
// (numbers.hpp) writes it. list_writer uses the units (units.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recio/api.hpp"
#include "recio/units.hpp"

namespace recio {

namespace detail {
struct list_writer_access;
}

// One list output statement at a time: start, one put per item, finish; the items make one
// record. What the statement keeps between the calls is private to the library, and start sets
// all of it: a writer is reused statement after statement, and not copied. A put or finish
// outside a statement does nothing. A statement on a unit where another writer's or reader's
// statement is in progress is refused; one left unfinished by this writer is dropped by its next
// start on that unit, and by its destruction.
class RECIO_API list_writer {
  public:
    list_writer();
    ~list_writer();
    list_writer(const list_writer&) = delete;
    list_writer& operator=(const list_writer&) = delete;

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
