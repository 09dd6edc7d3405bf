// The programs' command line: they take no arguments for their work, but answer --help and
// --version, and refuse anything else before reading any input.
#pragma once

#include <string_view>

#include "recio/api.hpp"

namespace recio {

// What a program's --help and --version say about it.
struct program_description {
    std::string_view name;   // "mkbnd"
    std::string_view usage;  // how to run it: "mkbnd < table.dat > table.bnd"
    std::string_view help;   // the text --help prints
};

// Returns when there are no arguments. --help (or -h) and --version, each alone, print to standard
// output and exit with status 0, or with status 2 and one line on standard error when standard
// output cannot be written. Any other argument gets one line on standard error naming it, and exit
// status 2.
RECIO_API void handle_command_line(int argc, char** argv, const program_description& program);

}  // namespace recio
