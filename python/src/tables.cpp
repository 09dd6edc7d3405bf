#include "tables.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace recio::python {

parse_failure::parse_failure(const std::string& message, std::int64_t line, std::int64_t column,
                             std::string item)
    : std::runtime_error(message), line(line), column(column), item(std::move(item)) {}

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The offset just past the line that starts at begin: after its line feed, or the end.
std::size_t next_line(std::string_view text, std::size_t begin) {
    std::size_t end = text.find('\n', begin);
    return end == std::string_view::npos ? text.size() : end + 1;
}

// The line without its line feed, carriage return and surrounding blanks.
std::string_view trimmed(std::string_view line) {
    constexpr std::string_view blanks = " \t\r\n";
    std::size_t first = line.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

// The message of the library's failure with its line number given as the input's.
std::string renumbered(std::string message, std::int64_t line, std::int64_t input_line) {
    if (line == input_line) return message;
    const std::string token = "line " + std::to_string(line);
    for (std::size_t at = message.find(token); at != std::string::npos;
         at = message.find(token, at + 1)) {
        std::size_t after = at + token.size();
        if (after == message.size() || message[after] < '0' || message[after] > '9') {
            return message.replace(at, token.size(), "line " + std::to_string(input_line));
        }
    }
    return message;
}

std::size_t saturated_product(std::size_t a, std::size_t b) {
    if (b != 0 && a > std::numeric_limits<std::size_t>::max() / b) {
        return std::numeric_limits<std::size_t>::max();
    }
    return a * b;
}

// The part's text up to the end of its count-th line that holds more than blanks; all of it
// when it has fewer. Each such line gives at least one value or ends the input with a slash.
std::string_view first_filled_lines(text_part part, std::size_t count) {
    std::string_view text = part.text;
    std::size_t begin = 0;
    if (part.first_line == 1 && text.starts_with(byte_order_mark)) begin = byte_order_mark.size();
    while (begin < text.size() && count > 0) {
        std::size_t end = next_line(text, begin);
        if (!trimmed(text.substr(begin, end - begin)).empty()) --count;
        begin = end;
    }
    return text.substr(0, begin);
}

// The bytes a piece of a piecewise read takes at least (it ends at the end of a line).
constexpr std::size_t piece_bytes = std::size_t{1} << 20;

// Where a piece of the text that takes at least the bytes up to at_least may end: at the start of
// a line from which the first character that is not a blank is no comma (read alone, a leading
// comma is a null value; after the lines before it, a separator), and that does not begin with a
// byte-order mark (which is skipped only at the start of the input). The end of the text when
// there is no such line.
std::size_t piece_end(std::string_view text, std::size_t at_least) {
    for (std::size_t end = text.find('\n', at_least); end != std::string_view::npos;
         end = text.find('\n', end)) {
        std::size_t begin = end + 1;
        std::size_t first = text.find_first_not_of(" \t\r\n", begin);
        if (first == std::string_view::npos) return text.size();
        if (text[first] != ',' && !text.substr(begin).starts_with(byte_order_mark)) return begin;
        end = first;
    }
    return text.size();
}

// Reads the part piece by piece as one read of the whole part gives it, and calls
// on_piece(piece, counts) after each piece, with its line counts when with_counts.
template <typename T, typename OnPiece>
std::vector<T> read_in_pieces(text_part part, const piecewise_text& input, std::size_t max_values,
                              bool with_counts, OnPiece on_piece) {
    std::string_view text = part.text;
    std::vector<T> values;
    std::vector<std::size_t> counts;
    read_options options;
    if (with_counts) options.line_counts = &counts;
    std::int64_t line = part.first_line;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = piece_end(text, std::min(begin + piece_bytes, text.size()));
        // Nothing after a slash is read: the piece that holds one ends with its line, and is the
        // last.
        if (std::size_t slash = text.substr(0, end).find('/', begin);
            slash != std::string_view::npos) {
            text = text.substr(0, next_line(text, slash));
            end = text.size();
        }
        text_part piece{text.substr(begin, end - begin), line};
        options.max_values = max_values - values.size();
        std::vector<T> got = read_part<T>(piece, options, values.size());
        if (begin == 0 && end < text.size()) {
            // Room for all the values at the first piece's rate, and a little more: the array
            // takes the vector as it is, so it is not copied when it grows.
            double per_byte = static_cast<double>(got.size()) / static_cast<double>(end);
            double expected = per_byte * static_cast<double>(text.size()) * 1.02 + 64;
            values.reserve(static_cast<std::size_t>(
                std::min(expected, static_cast<double>(std::max(max_values, got.size())))));
        }
        if (values.empty() && end == text.size()) {
            values = std::move(got);
        } else {
            values.insert(values.end(), got.begin(), got.end());
        }
        on_piece(piece, counts);
        line += std::count(piece.text.begin(), piece.text.end(), '\n');
        if (input.done_before) input.done_before(piece.text.data() + piece.text.size());
        begin = end;
    }
    return values;
}

// Rows of one line each; every line that gives values gives as many as the first (or as
// columns when it is not 0).
template <typename T>
table<T> read_line_rows(text_part part, const piecewise_text& input, std::size_t max_values,
                        std::size_t columns = 0) {
    table<T> result;
    result.columns = columns;
    auto check_rows = [&](text_part piece, const std::vector<std::size_t>& counts) {
        for (std::size_t i = 0; i < counts.size(); ++i) {
            if (counts[i] == 0) continue;
            if (result.columns == 0) result.columns = counts[i];
            if (counts[i] != result.columns) {
                std::int64_t line = piece.first_line + static_cast<std::int64_t>(i);
                throw parse_failure("line " + std::to_string(line) + " holds " +
                                        std::to_string(counts[i]) + " values where a row holds " +
                                        std::to_string(result.columns),
                                    line, 0, "");
            }
            ++result.rows;
        }
    };
    result.values = read_in_pieces<T>(part, input, max_values, true, check_rows);
    return result;
}

// The line of the part on which its last value stands (the part's first line when none does).
template <typename T>
std::int64_t last_value_line(text_part part) {
    std::vector<std::size_t> counts;
    read_options options;
    options.line_counts = &counts;
    read_part<T>(part, options);
    std::int64_t line = part.first_line;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] != 0) line = part.first_line + static_cast<std::int64_t>(i);
    }
    return line;
}

bool is_int32(double v) {
    return std::floor(v) == v && v >= std::numeric_limits<std::int32_t>::min() &&
           v <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

template <typename T>
std::vector<T> read_part(text_part part, const read_options& options, std::size_t values_before) {
    try {
        return read_numbers<T>(part.text, options);
    } catch (const io_error& error) {
        const input_position& at = error.failure().input;
        std::int64_t line = at.line == 0 ? 0 : at.line + part.first_line - 1;
        std::string message = renumbered(error.what(), at.line, line);
        if (values_before != 0) {
            std::string limit = "more than " + std::to_string(options.max_values) + " values";
            if (message.starts_with(limit)) {
                message.replace(
                    0, limit.size(),
                    "more than " + std::to_string(options.max_values + values_before) + " values");
            }
        }
        throw parse_failure(message, line, at.column, at.item);
    }
}

template <typename T>
std::vector<T> read_values(const piecewise_text& input, std::size_t max_values) {
    return read_in_pieces<T>({input.text, 1}, input, max_values, false,
                             [](text_part, const std::vector<std::size_t>&) {});
}

template <typename T>
table<T> read_table(const piecewise_text& input, const table_shape& shape, std::size_t max_values) {
    text_part part{input.text, 1};
    for (std::size_t i = 0; i < shape.skip_rows && !part.text.empty(); ++i) {
        part.text.remove_prefix(next_line(part.text, 0));
        ++part.first_line;
    }
    if (shape.max_rows) {
        std::size_t row_lines = std::max<std::size_t>(shape.columns, 1);
        part.text = first_filled_lines(part, saturated_product(*shape.max_rows, row_lines));
    }
    if (shape.columns == 0) return read_line_rows<T>(part, input, max_values);

    table<T> result;
    result.values = read_in_pieces<T>(part, input, max_values, false,
                                      [](text_part, const std::vector<std::size_t>&) {});
    result.columns = shape.columns;
    if (shape.max_rows) {
        std::size_t kept = saturated_product(*shape.max_rows, shape.columns);
        if (result.values.size() > kept) result.values.resize(kept);
    }
    if (std::size_t left = result.values.size() % shape.columns; left != 0) {
        std::int64_t line = last_value_line<T>(part);
        throw parse_failure(std::to_string(result.values.size()) +
                                " values do not make whole rows of " +
                                std::to_string(shape.columns) + ": the last row, ending on line " +
                                std::to_string(line) + ", holds " + std::to_string(left),
                            line, 0, "");
    }
    result.rows = result.values.size() / shape.columns;
    return result;
}

bound_state read_bound_state(std::string_view text) {
    std::size_t header_begin = next_line(text, 0);
    std::size_t body_begin = next_line(text, header_begin);
    std::string_view title = text.substr(0, header_begin);
    if (title.starts_with(byte_order_mark)) title.remove_prefix(byte_order_mark.size());
    if (header_begin == text.size()) {
        throw parse_failure("a bound-state file needs a title line and a header line", 1, 0, "");
    }

    bound_state result;
    result.title = trimmed(title);
    std::string_view header = text.substr(header_begin, body_begin - header_begin);
    std::vector<double> head = read_part<double>({header, 2});
    if (head.size() != 3 || !is_int32(head[0]) || head[0] < 0 || !is_int32(head[2])) {
        throw parse_failure(
            "line 2 is not a bound-state header: a point count, the grid step and a flag", 2, 0,
            "");
    }
    result.points = static_cast<std::int32_t>(head[0]);
    result.step = head[1];
    result.flag = static_cast<std::int32_t>(head[2]);

    text_part body{text.substr(body_begin), 3};
    result.numbers = read_part<double>(body);
    std::size_t expected = 2 * static_cast<std::size_t>(result.points);
    if (result.numbers.size() != expected) {
        std::int64_t line = last_value_line<double>(body);
        throw parse_failure("the bound-state file holds " + std::to_string(result.numbers.size()) +
                                " values after its header, not " + std::to_string(expected) +
                                " (the grid values, then as many zeros); the last is on line " +
                                std::to_string(line),
                            line, 0, "");
    }
    return result;
}

template <typename T>
std::vector<table<T>> read_plot_sets(std::string_view text) {
    constexpr std::size_t plot_columns = 3;
    std::vector<table<T>> sets;
    std::size_t set_begin = 0;
    std::int64_t set_line = 1;
    std::int64_t line = 1;
    for (std::size_t begin = 0; begin < text.size(); ++line) {
        std::size_t end = next_line(text, begin);
        if (trimmed(text.substr(begin, end - begin)) == "&") {
            text_part set{text.substr(set_begin, begin - set_begin), set_line};
            sets.push_back(read_line_rows<T>(set, {}, default_max_values, plot_columns));
            set_begin = end;
            set_line = line + 1;
        }
        begin = end;
    }
    std::string_view rest = text.substr(set_begin);
    if (set_begin == 0 && rest.starts_with(byte_order_mark))
        rest.remove_prefix(byte_order_mark.size());
    if (!trimmed(rest).empty()) {
        throw parse_failure("the plot table ends inside the set that starts on line " +
                                std::to_string(set_line) + ": no line \"&\" closes it",
                            set_line, 0, "");
    }
    return sets;
}

template std::vector<double> read_part<double>(text_part, const read_options&, std::size_t);
template std::vector<float> read_part<float>(text_part, const read_options&, std::size_t);
template std::vector<double> read_values<double>(const piecewise_text&, std::size_t);
template std::vector<float> read_values<float>(const piecewise_text&, std::size_t);
template table<double> read_table<double>(const piecewise_text&, const table_shape&, std::size_t);
template table<float> read_table<float>(const piecewise_text&, const table_shape&, std::size_t);
template std::vector<table<double>> read_plot_sets<double>(std::string_view);
template std::vector<table<float>> read_plot_sets<float>(std::string_view);

}  // namespace recio::python
