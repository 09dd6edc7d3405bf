// mkbnd: turns a table of (radius, value) pairs on standard input into a bound-state file on
// standard output, echoing the pairs to fort.1, the pairs after the division to fort.2 and the
// resampled grid to fort.3.
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "fival.hpp"
#include "recio/command_line.hpp"
#include "recio/errors.hpp"
#include "recio/formatted_output.hpp"
#include "recio/list_input.hpp"
#include "recio/list_output.hpp"
#include "recio/program.hpp"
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
constexpr recio::statement_locus at(int statement) {
    return {source, statement};
}

// The loci of the reading loop's statements, constants so that a statement's start gets its
// locus in registers without building it.
constexpr recio::statement_locus pair_read = at(121);
constexpr recio::statement_locus pair_echo = at(122);
constexpr recio::statement_locus quotient_echo = at(124);

// What the reading loop saw that can spoil the bound state, reported after the count line. The
// lines named are those of the pairs' radii.
struct table_findings {
    bool ended_at_item = false;             // the read stopped at an item that is not a number
    recio::input_position end;              // where it stopped
    std::int64_t unpaired_line = 0;         // the input ended after a radius, before its value
    std::int64_t first_unordered_line = 0;  // a radius not above the one before it
    std::int64_t first_zero_line = 0;       // a radius of zero
    std::int64_t split_pairs = 0;           // pairs whose value stands on a later line
    std::int64_t first_split_line = 0;
    recio::input_position digitless;  // the first item without digits, read as zero; line 0: none
    // A pair with an item that a null value or a slash left as it was.
    std::int64_t first_empty_line = 0;
};

// What a pair's items hold before the read: a signalling NaN, which the reader never stores. An
// item that a null value or a slash leaves as it was keeps it, and is given back the zero it
// had.
constexpr std::uint64_t unread_mark = 0x7ff0'0000'0000'0badULL;

// True, with the item set to zero, when the read left the item as it was.
bool take_unread(double& item) {
    if (std::bit_cast<std::uint64_t>(item) != unread_mark) return false;
    item = 0;
    return true;
}

void warn(int statement, const std::string& text) {
    recio::formatted_writer line;
    line.start(recio::stderr_unit, at(statement), "(a)");
    line.put_text(text);
    line.finish();
}

// The input line of the radius of the pair just read.
std::int64_t radius_line(const recio::list_input_notes& notes) {
    return notes.spread_from_line != 0 ? notes.spread_from_line
                                       : recio::input_line(recio::stdin_unit);
}

std::string line_text(std::int64_t line) {
    return "input line " + std::to_string(line);
}

// One line each on standard error: where the table ended early, the tables that cannot give a
// good bound state, and pairs that may not be what the table meant. The outputs do not change.
// True when a line was written.
bool report_findings(const table_findings& f, std::int64_t n) {
    const bool any = f.ended_at_item || f.unpaired_line != 0 || n < 4 ||
                     f.first_unordered_line != 0 || f.first_zero_line != 0 || f.split_pairs != 0 ||
                     f.digitless.line != 0 || f.first_empty_line != 0;
    if (f.ended_at_item) {
        const recio::input_position& e = f.end;
        warn(130, e.item.empty()
                      ? "mkbnd: the table ends at " + line_text(e.line) +
                            ", which cannot be read as numbers"
                      : "mkbnd: the table ends before \"" + e.item + "\" at " + line_text(e.line) +
                            ", column " + std::to_string(e.column) + ": not a number");
    }
    if (f.unpaired_line != 0) {
        warn(136, "mkbnd: the table ends inside a pair: the radius at " +
                      line_text(f.unpaired_line) + " has no value");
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
    if (f.split_pairs != 0) {
        warn(134, "mkbnd: warning: " + std::to_string(f.split_pairs) +
                      (f.split_pairs == 1 ? " pair takes its" : " pairs take their") +
                      " value from a later line than the radius, the first at " +
                      line_text(f.first_split_line) + ": is a number missing there?");
    }
    if (f.digitless.line != 0) {
        const recio::input_position& d = f.digitless;
        warn(135, "mkbnd: warning: the item \"" + d.item + "\" at " + line_text(d.line) +
                      ", column " + std::to_string(d.column) +
                      " has no digits and is read as zero");
    }
    if (f.first_empty_line != 0) {
        warn(137, "mkbnd: warning: the pair at " + line_text(f.first_empty_line) +
                      " has an empty item (a null value, or one after a slash), read as zero");
    }
    return any;
}

constexpr std::string_view help_text = R"(Usage: mkbnd [--strict] < table.dat > table.bnd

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
each says where the table ended if an item was not a number or the input ended
after a radius, and warns of no pairs, fewer than four, radii that do not
increase strictly, a zero radius, pairs whose value stands on a later line than
their radius (a number missing), an item without digits ("-", ".") read as zero
and an empty item (a null value, "1,,", or one after a slash) read as zero.
With --strict, any of these lines makes the exit status 5; the outputs are
written all the same.

A table of more than 10000 pairs gives no bound-state file: every pair is
echoed to fort.1 and fort.2, then mkbnd stops (STOP nrmax1) with status 3.
)";

// Its own exit statuses, in increasing order, for --help.
constexpr recio::exit_status_meaning own_statuses[] = {
    {recio::exit_normal, "normal end (with or without those lines, unless --strict)"},
    {recio::exit_fatal_io, "fatal I/O error, or output that could not be written at the end"},
    {recio::exit_capacity,
     "more than 10000 pairs (STOP nrmax1): pairs echoed, no bound-state file"},
    {recio::exit_findings, "with --strict: one of those lines was written (outputs complete)"},
};

}  // namespace

int main(int argc, char** argv) {
    const recio::command_options options =
        recio::handle_command_line(argc, argv,
                                   {source, "mkbnd [--strict] < table.dat > table.bnd", help_text,
                                    own_statuses, std::size(own_statuses)});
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
    const recio::list_input_notes& notes = in.notes();

    out.start(recio::stderr_unit, at(119));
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
        ri = yi = std::bit_cast<double>(unread_mark);
        in.start(recio::stdin_unit, pair_read, {.error = true, .end = true});
        in.get_double(ri);
        in.get_double(yi);
        const recio::read_status status = in.finish();
        const bool empty_r = take_unread(ri);
        const bool empty_y = take_unread(yi);
        if (status != recio::read_status::ok) {
            findings.ended_at_item = status == recio::read_status::error;
            if (findings.ended_at_item) findings.end = recio::last_read_failure(recio::stdin_unit);
            // The end met by the value: the radius just read has no partner and is not used.
            else if (in.item_number() == 2)
                findings.unpaired_line = radius_line(notes);
            break;
        }
        // Not "ri <= previous_r": a NaN radius is out of order too.
        if (i > 1 && findings.first_unordered_line == 0 && !(ri > previous_r))
            findings.first_unordered_line = radius_line(notes);
        if (ri == 0 && findings.first_zero_line == 0) findings.first_zero_line = radius_line(notes);
        previous_r = ri;
        if (notes.spread_from_line != 0 && findings.split_pairs++ == 0)
            findings.first_split_line = notes.spread_from_line;
        if (notes.digitless.line != 0 && findings.digitless.line == 0)
            findings.digitless = notes.digitless;
        if ((empty_r || empty_y) && findings.first_empty_line == 0)
            findings.first_empty_line = radius_line(notes);

        out.start(1, pair_echo);
        out.put_double(ri);
        out.put_double(yi);
        out.finish();

        if (ri != 0) yi = yi / ri;

        out.start(2, quotient_echo);
        out.put_double(ri);
        out.put_double(yi);
        out.finish();
    }
    const std::int64_t n = i - 1;
    const double spacing = r[1] - r[0];

    out.start(recio::stderr_unit, at(129));
    out.put_text("number of points =");
    out.put_integer(n);
    out.put_text(", spacing =");
    out.put_double(spacing);
    out.finish();
    const bool found = report_findings(findings, n);

    if (n > capacity) recio::stop_program("nrmax1", recio::exit_capacity);
    const int m = static_cast<int>(std::lround(grid_end / grid_step)) + 2;
    if (m > capacity) recio::stop_program("nrmax2", recio::exit_capacity);

    out.start(recio::stdout_unit, at(138));
    out.put_text(" Tavrix bound state created by mkbnd");
    out.finish();

    out.start(recio::stdout_unit, at(139));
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
    table.start(recio::stdout_unit, at(145), table_layout);
    for (int k = 1; k <= m; ++k) table.put_double(v[k - 1]);
    table.finish();

    table.start(recio::stdout_unit, at(146), table_layout);
    for (int k = 1; k <= m; ++k) table.put_single(0.0f);
    table.finish();

    recio::stop_program(options.strict && found ? recio::exit_findings : recio::exit_normal);
}
