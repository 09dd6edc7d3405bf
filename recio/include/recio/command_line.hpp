// The programs' command line: they take no arguments for their work, but answer --help and
// --version, take --strict, and refuse anything else before reading any input.
#pragma once

#include <cstddef>
#include <string_view>

#include "recio/api.hpp"

namespace recio {

// An exit status that a program's --help explains: its number and what it means. A meaning of
// several lines has its lines separated by '\n'.
struct exit_status_meaning {
    int status;
    std::string_view meaning;
};

// What a program's --help and --version say about it.
struct program_description {
    std::string_view name;   // "mkbnd"
    std::string_view usage;  // how to run it: "mkbnd < table.dat > table.bnd"
    std::string_view help;   // what it does: the text of --help up to its exit statuses
    // The statuses particular to the program, in increasing order; --help lists them among the
    // statuses every program shares (1, 4 and 95), followed by the options line.
    const exit_status_meaning* statuses = nullptr;
    std::size_t status_count = 0;
};

// What the command line asked for.
struct command_options {
    bool strict = false;  // --strict: the program's findings make exit status exit_findings
};

// Returns when there are no arguments, or --strict alone. --help (or -h) and --version, each
// alone, print to standard output and exit with status 0, or with status 2 and one line on
// standard error when standard output cannot be written. Any other argument gets one line on
// standard error naming it, and exit status 2.
RECIO_API command_options handle_command_line(int argc, char** argv,
                                              const program_description& program);

}  // namespace recio
