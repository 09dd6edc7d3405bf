// The tables the package reads, on the library's read_numbers: rows of numbers, mkbnd's
// bound-state file and rsum's plot table, each read a piece at a time. Pure C++: no interpreter
// lock needed (unless a read_function of the input takes it), safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "recio/numbers.hpp"
#include "text_pieces.hpp"

namespace recio::python {

// A text that cannot be read as the table asked for. line and column (from 1) are those of the
// whole input; column is 0 and item empty when the fault is a line's count of values rather than
// an item. what() names the place.
class parse_failure : public std::runtime_error {
  public:
    parse_failure(const std::string& message, std::int64_t line, std::int64_t column,
                  std::string item);
    std::int64_t line;
    std::int64_t column;
    std::string item;
};

// Part of an input: its text and the input's line number of its first line.
struct text_part {
    std::string_view text;
    std::int64_t first_line = 1;
};

// read_numbers on a part, its failures turned into parse_failure with the input's line numbers.
// values_before: how many values the parts before this one gave, which a message about the limit
// on the values counts with this part's.
template <typename T>
std::vector<T> read_part(text_part part, const read_options& options = {},
                         std::size_t values_before = 0);

// Every value of the input up to its end or a slash, as read_numbers gives them. Nothing after
// the slash is read.
template <typename T>
std::vector<T> read_values(text_pieces& input, std::size_t max_values);

// Values in rows of equal length, row after row.
template <typename T>
struct table {
    std::vector<T> values;
    std::size_t rows = 0;
    std::size_t columns = 0;
};

// How loadtxt cuts its input: skip_rows lines left out, then at most max_rows rows; columns 0
// for one row a line, else rows of that many values whatever the lines.
struct table_shape {
    std::size_t columns = 0;
    std::size_t skip_rows = 0;
    std::optional<std::size_t> max_rows;
};

template <typename T>
table<T> read_table(text_pieces& input, const table_shape& shape, std::size_t max_values);

// mkbnd's bound-state file: the title record, the header (point count, grid step, flag) and the
// grid values followed by as many zeros, in that order in numbers.
struct bound_state {
    std::string title;
    std::int32_t points = 0;
    double step = 0;
    std::int32_t flag = 0;
    std::vector<double> numbers;
};

bound_state read_bound_state(text_pieces& input);

// rsum's plot table: each set's rows of three values (radius, r times the first array, the second
// array), the sets closed by a line holding "&".
template <typename T>
std::vector<table<T>> read_plot_sets(text_pieces& input);

}  // namespace recio::python
