#include "tables.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace recio::python {

parse_failure::parse_failure(const std::string& message, std::int64_t line, std::int64_t column,
                             std::string item)
    : std::runtime_error(message), line(line), column(column), item(std::move(item)) {}

namespace {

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

// The end of the text's count-th line that holds more than blanks, count lowered by the lines
// passed; the text's end when it has fewer. A byte-order mark is passed over first when
// at_input_start. Each such line gives at least one value or ends the input with a slash.
std::size_t filled_lines_end(std::string_view text, std::size_t& count, bool at_input_start) {
    std::size_t begin = 0;
    if (at_input_start && text.starts_with(byte_order_mark)) begin = byte_order_mark.size();
    while (begin < text.size() && count > 0) {
        std::size_t end = next_line(text, begin);
        if (!trimmed(text.substr(begin, end - begin)).empty()) --count;
        begin = end;
    }
    return begin;
}

// Reads an input part after part, as one read of all of it gives it, when each part is whole
// lines that end where a piece may end (or at the input's end).
template <typename T>
struct part_reader {
    std::size_t max_values = default_max_values;
    // The values of each line are counted: for last_value_line, and for the rows.
    bool count_lines = false;
    // Every line that gives values is a row of columns values (the first row's count when 0).
    bool line_rows = false;
    std::size_t columns = 0;
    // The input's size when known: the values' room is then reserved at the first part's rate.
    std::size_t input_bytes = 0;

    std::int64_t line = 1;  // the input's line of the next part's first line
    std::vector<T> values;
    std::size_t rows = 0;
    std::int64_t last_value_line = 0;  // 0 until a line gives values, when count_lines
    bool ended = false;                // a slash has ended the input: nothing more is read

    void read(std::string_view text);
};

template <typename T>
void part_reader<T>::read(std::string_view text) {
    if (ended || text.empty()) return;
    // Nothing after a slash is read: the part ends with the slash's line, and is the last.
    if (std::size_t slash = text.find('/'); slash != std::string_view::npos) {
        text = text.substr(0, next_line(text, slash));
        ended = true;
    }
    read_options options;
    options.max_values = max_values - values.size();
    std::vector<std::size_t> counts;
    if (count_lines) options.line_counts = &counts;
    std::vector<T> got = read_part<T>({text, line}, options, values.size());
    if (values.capacity() == 0 && !ended && input_bytes > text.size()) {
        // Room for all the values at the first part's rate, and a little more: the array takes
        // the vector as it is, so it is not copied when it grows.
        double per_byte = static_cast<double>(got.size()) / static_cast<double>(text.size());
        double expected = per_byte * static_cast<double>(input_bytes) * 1.02 + 64;
        values.reserve(static_cast<std::size_t>(
            std::min(expected, static_cast<double>(std::max(max_values, got.size())))));
    }
    if (values.capacity() == 0) {
        values = std::move(got);
    } else {
        values.insert(values.end(), got.begin(), got.end());
    }
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == 0) continue;
        std::int64_t at = line + static_cast<std::int64_t>(i);
        last_value_line = at;
        if (!line_rows) continue;
        if (columns == 0) columns = counts[i];
        if (counts[i] != columns) {
            throw parse_failure("line " + std::to_string(at) + " holds " +
                                    std::to_string(counts[i]) + " values where a row holds " +
                                    std::to_string(columns),
                                at, 0, "");
        }
        ++rows;
    }
    line += std::count(text.begin(), text.end(), '\n');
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
std::vector<T> read_values(text_pieces& input, std::size_t max_values) {
    part_reader<T> reader;
    reader.max_values = max_values;
    reader.input_bytes = input.size_hint();
    for (std::string_view piece = input.next(); !piece.empty() && !reader.ended;
         piece = input.next()) {
        reader.read(piece);
    }
    return std::move(reader.values);
}

template <typename T>
table<T> read_table(text_pieces& input, const table_shape& shape, std::size_t max_values) {
    part_reader<T> reader;
    reader.max_values = max_values;
    reader.count_lines = true;
    reader.line_rows = shape.columns == 0;
    reader.columns = shape.columns;
    reader.input_bytes = input.size_hint();
    std::size_t skip = shape.skip_rows;
    // The lines that hold more than blanks still to be read, when max_rows is given.
    std::size_t filled_lines = std::numeric_limits<std::size_t>::max();
    if (shape.max_rows) {
        filled_lines = saturated_product(*shape.max_rows, std::max<std::size_t>(shape.columns, 1));
    }
    for (std::string_view piece = input.next(); !piece.empty() && !reader.ended;
         piece = input.next()) {
        for (; skip > 0 && !piece.empty(); --skip) {
            piece.remove_prefix(next_line(piece, 0));
            ++reader.line;
        }
        if (shape.max_rows) {
            piece = piece.substr(0, filled_lines_end(piece, filled_lines, reader.line == 1));
        }
        reader.read(piece);
        if (filled_lines == 0) break;
    }

    table<T> result;
    result.columns = reader.columns;
    if (shape.columns == 0) {
        result.rows = reader.rows;
        result.values = std::move(reader.values);
        return result;
    }
    result.values = std::move(reader.values);
    if (shape.max_rows) {
        std::size_t kept = saturated_product(*shape.max_rows, shape.columns);
        if (result.values.size() > kept) result.values.resize(kept);
    }
    if (std::size_t left = result.values.size() % shape.columns; left != 0) {
        std::int64_t line = reader.last_value_line;
        throw parse_failure(std::to_string(result.values.size()) +
                                " values do not make whole rows of " +
                                std::to_string(shape.columns) + ": the last row, ending on line " +
                                std::to_string(line) + ", holds " + std::to_string(left),
                            line, 0, "");
    }
    result.rows = result.values.size() / shape.columns;
    return result;
}

bound_state read_bound_state(text_pieces& input) {
    // Pieces are whole lines: the title and the header line are each in one.
    std::string_view piece = input.next();
    auto next_line_of_input = [&]() {
        if (piece.empty()) piece = input.next();
        std::string_view line = piece.substr(0, next_line(piece, 0));
        piece.remove_prefix(line.size());
        return line;
    };
    std::string_view title = next_line_of_input();
    if (title.starts_with(byte_order_mark)) title.remove_prefix(byte_order_mark.size());
    if (piece.empty()) piece = input.next();
    if (piece.empty()) {
        throw parse_failure("a bound-state file needs a title line and a header line", 1, 0, "");
    }

    bound_state result;
    result.title = trimmed(title);
    std::vector<double> head = read_part<double>({next_line_of_input(), 2});
    if (head.size() != 3 || !is_int32(head[0]) || head[0] < 0 || !is_int32(head[2])) {
        throw parse_failure(
            "line 2 is not a bound-state header: a point count, the grid step and a flag", 2, 0,
            "");
    }
    result.points = static_cast<std::int32_t>(head[0]);
    result.step = head[1];
    result.flag = static_cast<std::int32_t>(head[2]);

    part_reader<double> body;
    body.count_lines = true;
    body.line = 3;
    body.last_value_line = 3;
    std::size_t expected = 2 * static_cast<std::size_t>(result.points);
    // Room for what the header says, within what the read can give and (each value takes two
    // bytes but for repeat counts) what the input's size suggests.
    std::size_t room = std::min(expected, default_max_values);
    if (input.size_hint() != 0) room = std::min(room, input.size_hint() / 2 + 64);
    body.values.reserve(room);
    for (; !piece.empty() && !body.ended; piece = input.next()) body.read(piece);
    result.numbers = std::move(body.values);
    if (result.numbers.size() != expected) {
        std::int64_t line = body.last_value_line;
        throw parse_failure("the bound-state file holds " + std::to_string(result.numbers.size()) +
                                " values after its header, not " + std::to_string(expected) +
                                " (the grid values, then as many zeros); the last is on line " +
                                std::to_string(line),
                            line, 0, "");
    }
    return result;
}

template <typename T>
std::vector<table<T>> read_plot_sets(text_pieces& input) {
    constexpr std::size_t plot_columns = 3;
    std::vector<table<T>> sets;
    auto new_set = [](std::int64_t line) {
        part_reader<T> set;
        set.count_lines = true;
        set.line_rows = true;
        set.columns = plot_columns;
        set.line = line;
        return set;
    };
    part_reader<T> set = new_set(1);
    std::int64_t set_line = 1;
    bool set_filled = false;  // the set being read holds more than blanks
    // A fault in the set being read is raised when its "&" comes: a set the input ends inside
    // is a fault of its own.
    std::optional<parse_failure> fault;
    auto read_set_part = [&](std::string_view text) {
        if (fault) return;
        try {
            set.read(text);
        } catch (const parse_failure& failure) {
            fault = failure;
        }
    };
    std::int64_t line = 1;
    for (std::string_view piece = input.next(); !piece.empty(); piece = input.next()) {
        std::size_t set_begin = 0;
        for (std::size_t begin = 0; begin < piece.size(); ++line) {
            std::size_t end = next_line(piece, begin);
            std::string_view text = piece.substr(begin, end - begin);
            if (line == 1 && text.starts_with(byte_order_mark)) {
                text.remove_prefix(byte_order_mark.size());
            }
            if (trimmed(piece.substr(begin, end - begin)) == "&") {
                read_set_part(piece.substr(set_begin, begin - set_begin));
                if (fault) throw *fault;
                sets.push_back({std::move(set.values), set.rows, plot_columns});
                set = new_set(line + 1);
                set_line = line + 1;
                set_filled = false;
                set_begin = end;
            } else if (!trimmed(text).empty()) {
                set_filled = true;
            }
            begin = end;
        }
        read_set_part(piece.substr(set_begin));
    }
    if (set_filled) {
        throw parse_failure("the plot table ends inside the set that starts on line " +
                                std::to_string(set_line) + ": no line \"&\" closes it",
                            set_line, 0, "");
    }
    return sets;
}

template std::vector<double> read_part<double>(text_part, const read_options&, std::size_t);
template std::vector<float> read_part<float>(text_part, const read_options&, std::size_t);
template std::vector<double> read_values<double>(text_pieces&, std::size_t);
template std::vector<float> read_values<float>(text_pieces&, std::size_t);
template table<double> read_table<double>(text_pieces&, const table_shape&, std::size_t);
template table<float> read_table<float>(text_pieces&, const table_shape&, std::size_t);
template std::vector<table<double>> read_plot_sets<double>(text_pieces&);
template std::vector<table<float>> read_plot_sets<float>(text_pieces&);

}  // namespace recio::python
