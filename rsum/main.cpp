// rsum: for each data set on standard input (a title, a header of count, step and start radius,
// and two arrays), reports the volume integral and rms radius on standard error and writes the
// table (radius, radius times first array, second array) to standard output, closed by "&".
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "recio/command_line.hpp"
#include "recio/errors.hpp"
#include "recio/formatted_output.hpp"
#include "recio/list_input.hpp"
#include "recio/list_output.hpp"
#include "recio/program.hpp"
#include "recio/units.hpp"

namespace {

constexpr const char* source = "rsum";
constexpr int capacity = 10000;
constexpr std::size_t title_length = 100;
constexpr std::string_view echo_layout =
    "(/'  Input:',a80,/'  Reading ',I4,' data points at ',F8.4,"
    "' intervals, starting from r =',F8.4)";
constexpr std::string_view report_layout =
    "(' Wfntn volume integral =',F8.4,', rms radius =',F8.3)";

// The locus of the I/O statement with this number. The numbers are those of the program's
// statement table, one fixed number a statement; they name the statements in diagnostics: a
// fatal report cites the one that failed ("At line 80 of file rsum (Unit 5)"). The stops carry
// no locus; a comment gives their number ("// 103").
constexpr recio::statement_locus at(int statement) {
    return {source, statement};
}

// The locus of the statement that writes each point's line, a constant so that the statement's
// start gets it in registers without building it.
constexpr recio::statement_locus point_line = at(98);

constexpr std::string_view help_text = R"(Usage: rsum [--strict] < sets.dat > sets.plot

Reads data sets from standard input until it ends. Each set is a title line,
a header "n h start" (point count, radial step, start radius) and two arrays
of n values, A and B, free-form over as many lines as they need. For each set,
with radius r = h (i - 1):

  standard error:  the title and header echoed, then the volume integral
                   sum h (r A)^2 and the rms radius
                   sqrt(sum r^2 h (r A)^2 / volume integral)
  standard output: one line per point "r  r*A  B", then a line "&"

All arithmetic is in single precision. rsum opens no files. A blank line is
read as a title. --strict changes nothing: what rsum finds wrong in its input
is a fatal error already (it is taken so that scripts can pass it to mkbnd
and rsum alike).
)";

// Its own exit statuses, in increasing order, for --help.
constexpr recio::exit_status_meaning own_statuses[] = {
    {recio::exit_normal,
     "normal end (the input ended where a title was expected, or only blank\n"
     "lines followed the last set)"},
    {recio::exit_fatal_io,
     "fatal I/O error: the input ended inside a set, or a value is not a\n"
     "number (the report says where in the input)"},
    {recio::exit_capacity, "a count above 10000 (\"Only room to read in 10000 potential points\")"},
};

}  // namespace

int main(int argc, char** argv) {
    recio::handle_command_line(argc, argv,
                               {source, "rsum [--strict] < sets.dat > sets.plot", help_text,
                                own_statuses, std::size(own_statuses)});
    recio::start_program();
    // Zero-filled: whatever no read has set reads as 0. The arrays are on the heap, after the
    // start has set the memory-failure handler, as in mkbnd.
    std::array<char, title_length> title{};
    const auto a = recio::zeroed_table<float>(capacity);
    const auto b = recio::zeroed_table<float>(capacity);
    recio::list_reader in;
    recio::list_writer out;
    recio::formatted_writer fmt;
    std::int32_t n = 0;
    float h = 0, start = 0;

    for (;;) {
        if (recio::read_text_record(recio::stdin_unit, at(70), {.end = true}, title.data(),
                                    title.size()) == recio::read_status::end)
            recio::stop_program();  // 103

        // Blank lines after the last set (editors add one) end the run as the end of the input
        // does: after a blank title, a header read that meets the end before its first value
        // ends it normally. Any other failure of the header after a blank title is fatal as
        // without the branches, its notice line naming the blank line read as the title.
        const bool blank_title = std::all_of(
            title.begin(), title.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
        const std::int64_t title_line = recio::input_line(recio::stdin_unit);
        in.start(recio::stdin_unit, at(71), {.error = blank_title, .end = blank_title});
        in.get_integer(n);
        in.get_single(h);
        in.get_single(start);
        if (const recio::read_status header = in.finish(); header != recio::read_status::ok) {
            if (header == recio::read_status::end && in.item_number() <= 1)
                recio::stop_program();  // 103
            recio::fatal_io_error(recio::last_failure().reason,
                                  "input line " + std::to_string(title_line) +
                                      " is blank and was read as the title of a set");
        }

        fmt.start(recio::stderr_unit, at(72), echo_layout);
        fmt.put_text(std::string_view(title.data(), title.size()));
        fmt.put_integer(n);
        fmt.put_single(h);
        fmt.put_single(start);
        fmt.finish();

        if (n > capacity) {
            out.start(recio::stderr_unit, at(76));
            out.put_text(" Only room to read in ");
            out.put_integer(capacity);
            out.put_text(" potential");
            out.put_text(" points, not ");
            out.put_integer(n);
            out.finish();
            recio::stop_program(recio::exit_capacity);  // 78
        }

        in.start(recio::stdin_unit, at(80));
        for (int i = 1; i <= n; ++i) in.get_single(a[i - 1]);
        in.finish();

        in.start(recio::stdin_unit, at(81));
        for (int i = 1; i <= n; ++i) in.get_single(b[i - 1]);
        in.finish();

        // Single precision throughout, each operation rounded in this order.
        float volume = 0, moment = 0;
        for (int i = 1; i <= n; ++i) {
            const float r = h * static_cast<float>(i - 1);
            a[i - 1] = r * a[i - 1];
            const float g = h * (a[i - 1] * a[i - 1]);
            volume = volume + g;
            moment = moment + ((r * g) * r);
        }
        const float rms_radius = std::sqrt(moment / volume);

        fmt.start(recio::stderr_unit, at(92), report_layout);
        fmt.put_single(volume);
        fmt.put_single(rms_radius);
        fmt.finish();

        for (int i = 1; i <= n; ++i) {
            out.start(recio::stdout_unit, point_line);
            out.put_single(h * static_cast<float>(i - 1));
            out.put_single(a[i - 1]);
            out.put_single(b[i - 1]);
            out.finish();
        }

        out.start(recio::stdout_unit, at(100));
        out.put_text("&");
        out.finish();
    }
}
