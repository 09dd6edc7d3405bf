// mkbnd: turns a table of (radius, value) pairs on standard input into a bound-state file on
// standard output, echoing the pairs to fort.1, the pairs after the division to fort.2 and the
// resampled grid to fort.3.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fival.hpp"
#include "recio/command_line.hpp"
#include "recio/formatted_output.hpp"
#include "recio/list_input.hpp"
#include "recio/list_output.hpp"
#include "recio/units.hpp"

namespace {

constexpr const char* source = "mkbnd";
constexpr int capacity = 10000;
constexpr double grid_step = static_cast<double>(0.04f);    // 0.03999999910593033
constexpr double tail_decay = static_cast<double>(0.306f);  // 0.3059999942779541
constexpr double grid_end = 25.0;
constexpr std::string_view table_layout = "(1p,6e12.4)";

// The locus of the I/O statement with this number. The numbers are those of the program's
// statement table, one fixed number a statement; they name the statements in diagnostics: a
// fatal report cites the one that failed ("At line 122 of file mkbnd (Unit 1 "fort.1")").
recio::statement_locus at(int statement) {
    return {source, statement};
}

// What the reading loop saw that can spoil the bound state, reported after the count line.
struct table_findings {
    bool ended_at_item = false;             // the read stopped at an item that is not a number
    recio::input_position end;              // where it stopped
    std::int64_t first_unordered_line = 0;  // a radius not above the one before it
    std::int64_t first_zero_line = 0;       // a radius of zero
};

void warn(int statement, const std::string& text) {
    recio::formatted_writer line;
    line.start(0, at(statement), "(a)");
    line.put_text(text);
    line.finish();
}

std::string line_text(std::int64_t line) {
    return "input line " + std::to_string(line);
}

// One line each on standard error: where the table ended early, and the tables that cannot give
// a good bound state. The outputs do not change.
void report_findings(const table_findings& f, std::int64_t n) {
    if (f.ended_at_item) {
        const recio::input_position& e = f.end;
        warn(130, e.item.empty()
                      ? "mkbnd: the table ends at " + line_text(e.line) +
                            ", which cannot be read as numbers"
                      : "mkbnd: the table ends before \"" + e.item + "\" at " + line_text(e.line) +
                            ", column " + std::to_string(e.column) + ": not a number");
    }
    if (n == 0) {
        warn(131, "mkbnd: warning: no pairs were read; the bound-state file holds only zeros");
    } else if (n < 4) {
        warn(131, "mkbnd: warning: only " + std::to_string(n) +
                      (n == 1 ? " pair was" : " pairs were") +
                      " read; the cubic needs four, so the values inside the table are not "
                      "meaningful");
    }
    if (f.first_unordered_line != 0) {
        warn(132, "mkbnd: warning: the radii do not increase strictly at " +
                      line_text(f.first_unordered_line) +
                      "; the cubic and the tail need increasing radii");
    }
    if (f.first_zero_line != 0) {
        warn(133, "mkbnd: warning: the radius at " + line_text(f.first_zero_line) +
                      " is zero; its value is not divided");
    }
}

constexpr std::string_view help_text = R"(Usage: mkbnd < table.dat > table.bnd

Reads pairs (radius, value) from standard input until the input ends or an item
is not a number, divides each value by its radius, resamples the quotient on 627
radii (step 0.04 to radius 25: a cubic through four table points inside the
table, an exponential tail of decay rate 0.306 beyond it) and writes the
bound-state file for TAVRIX, 212 lines, to standard output.

Files written in the working directory:
  fort.1   the pairs as read, one line each
  fort.2   the pairs after the division
  fort.3   the resampled grid: 626 lines of radius and value

Standard error receives a banner, the count line "number of points = N ,
spacing = S", and any stop line or diagnostic. After the count line, one line
each says where the table ended if an item was not a number, and warns of no
pairs, fewer than four, radii that do not increase strictly and a zero radius.
At most 10000 pairs are used.

Exit status:
  0   normal end (with or without those lines: read them)
  1   memory could not be obtained
  2   fatal I/O error, or output that could not be written at the end
  3   more than 10000 pairs (STOP nrmax1): pairs echoed, no bound-state file
  4   a failure while a fatal error was being reported
  95  a floating-point-exception signal

Options: --help, --version. Any other argument is refused.
)";

}  // namespace

int main(int argc, char** argv) {
    recio::handle_command_line(argc, argv, {source, "mkbnd < table.dat > table.bnd", help_text});
    recio::start_program();
    // The table and the grid, zero-filled: an entry that no read or assignment sets reads as 0.
    // On the heap, after the start has set the memory-failure handler: a memory limit gets the
    // layer's report, and a small stack limit does not matter. Zero pages from the system, so a
    // small table touches only the memory it uses.
    const auto r = recio::zeroed_table<double>(capacity);
    const auto y = recio::zeroed_table<double>(capacity);
    const auto v = recio::zeroed_table<double>(capacity);
    recio::list_writer out;
    recio::list_reader in;

    out.start(0, at(119));
    out.put_text(" This program creates wf/potl*wf file for TAVRIX");
    out.finish();

    // Pairs past the capacity are read and echoed, but not kept.
    table_findings findings;
    double previous_r = 0;
    std::int64_t i = 1;
    for (;; ++i) {
        double spare_r = 0, spare_y = 0;
        double& ri = i <= capacity ? r[i - 1] : spare_r;
        double& yi = i <= capacity ? y[i - 1] : spare_y;
        in.start(5, at(121), {.error = true, .end = true});
        in.get_double(ri);
        in.get_double(yi);
        if (const recio::read_status status = in.finish(); status != recio::read_status::ok) {
            findings.ended_at_item = status == recio::read_status::error;
            if (findings.ended_at_item) findings.end = recio::last_read_failure(5);
            break;
        }
        // Not "ri <= previous_r": a NaN radius is out of order too.
        if (i > 1 && findings.first_unordered_line == 0 && !(ri > previous_r))
            findings.first_unordered_line = recio::input_line(5);
        if (ri == 0 && findings.first_zero_line == 0)
            findings.first_zero_line = recio::input_line(5);
        previous_r = ri;

        out.start(1, at(122));
        out.put_double(ri);
        out.put_double(yi);
        out.finish();

        if (ri != 0) yi = yi / ri;

        out.start(2, at(124));
        out.put_double(ri);
        out.put_double(yi);
        out.finish();
    }
    const std::int64_t n = i - 1;
    const double spacing = r[1] - r[0];

    out.start(0, at(129));
    out.put_text("number of points =");
    out.put_integer(n);
    out.put_text(", spacing =");
    out.put_double(spacing);
    out.finish();
    report_findings(findings, n);

    if (n > capacity) recio::stop_program("nrmax1", recio::exit_capacity);
    const int m = static_cast<int>(std::lround(grid_end / grid_step)) + 2;
    if (m > capacity) recio::stop_program("nrmax2", recio::exit_capacity);

    out.start(6, at(138));
    out.put_text(" Tavrix bound state created by mkbnd");
    out.finish();

    out.start(6, at(139));
    out.put_integer(m);
    out.put_double(grid_step);
    out.put_integer(0);
    out.finish();

    const int points = static_cast<int>(n);
    mkbnd::stencil_search search;  // the grid's radii grow
    for (int k = 2; k <= m; ++k) {
        const double x = grid_step * static_cast<double>(k - 1);
        v[k - 1] = mkbnd::fival(x, r.get(), y.get(), points, tail_decay, search);
        out.start(3, at(143));
        out.put_double(x);
        out.put_double(v[k - 1]);
        out.finish();
    }
    v[0] = v[1];

    recio::formatted_writer table;
    table.start(6, at(145), table_layout);
    for (int k = 1; k <= m; ++k) table.put_double(v[k - 1]);
    table.finish();

    table.start(6, at(146), table_layout);
    for (int k = 1; k <= m; ++k) table.put_single(0.0f);
    table.finish();

    recio::stop_program();
}
