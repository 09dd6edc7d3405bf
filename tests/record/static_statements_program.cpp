// Readers and writers at namespace scope, as a program may keep them for the whole run. They are
// constructed before the library's unit table (this file is linked first) and so destroyed after
// it: their destructors, which look the table up for a statement left unfinished, must still find
// it. Under the sanitizers a table destroyed before them is a use after free. Exit status 0 when
// the statements wrote and read what they should.
#include <cstdint>
#include <string>

#include "recio/formatted_output.hpp"
#include "recio/list_input.hpp"
#include "recio/list_output.hpp"
#include "recio/units.hpp"

namespace {

recio::list_writer kept_writer;
recio::list_reader kept_reader;
recio::formatted_writer kept_fields;
recio::list_writer unfinished_writer;  // its statement is never finished

constexpr recio::statement_locus locus{"static_statements", 1};

}  // namespace

int main() {
    recio::connect_input_text(20, "1.5 2\n", locus);
    recio::connect_output_text(21, locus);
    recio::connect_output_text(22, locus);
    double a = 0, b = 0;
    kept_reader.start(20, locus, {});
    kept_reader.get_double(a);
    kept_reader.get_double(b);
    kept_reader.finish();
    kept_writer.start(21, locus);
    kept_writer.put_double(a + b);
    kept_writer.finish();
    kept_fields.start(21, locus, "(f6.2)");
    kept_fields.put_double(a);
    kept_fields.finish();
    unfinished_writer.start(22, locus);
    unfinished_writer.put_integer(std::int32_t{7});
    return recio::take_output_text(21) == " 3.5\n  1.50\n" ? 0 : 1;
}
