// The one-call helpers: list input from a text, list output into a string, through a unit of
// their own connected to memory for the one statement.
#include "recio/list_input.hpp"
#include "recio/list_output.hpp"

namespace recio {

namespace {

constexpr statement_locus read_locus{"read_numbers", 1};
constexpr statement_locus write_locus{"write_numbers", 1};

}  // namespace

std::vector<double> read_numbers(std::string_view text) {
    connect_input_text(helper_unit, text, read_locus);
    std::vector<double> values;
    statement_branches at_end;
    at_end.end = true;
    list_reader reader;
    reader.start(helper_unit, read_locus, at_end);
    for (;;) {
        double value = 0;
        reader.get_double(value);
        if (reader.status() != read_status::ok || reader.ended_by_slash()) break;
        values.push_back(value);
    }
    reader.finish();
    disconnect(helper_unit);
    return values;
}

std::string write_numbers(const std::vector<double>& values) {
    connect_output_text(helper_unit, write_locus);
    list_writer writer;
    writer.start(helper_unit, write_locus);
    for (double v : values) writer.put_double(v);
    writer.finish();
    std::string text = take_output_text(helper_unit);
    disconnect(helper_unit);
    return text;
}

}  // namespace recio
