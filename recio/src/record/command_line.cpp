#include "recio/command_line.hpp"

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "recio/units.hpp"
#include "record/descriptor_io.hpp"
#include "record/shown_text.hpp"

#ifndef RECIO_VERSION
#define RECIO_VERSION "unknown"
#endif
#ifndef RECIO_COPYRIGHT
#define RECIO_COPYRIGHT "unknown"
#endif

namespace recio {

namespace {

constexpr std::string_view licence_text = "Copyright (C) " RECIO_COPYRIGHT
                                          "\n"
                                          "License MIT: <https://opensource.org/license/mit>.\n"
                                          "There is NO WARRANTY, to the extent permitted by law.\n";

// Answers an option on standard output. Output that cannot be written is a failure like any other
// output the programs lose: one line on standard error and exit status 2.
[[noreturn]] void answer(const program_description& program, std::string_view option,
                         std::string_view text) {
    // Past a file-size limit the write fails with "File too large" instead of the signal ending
    // the run unreported, as it does after the start.
    std::signal(SIGXFSZ, SIG_IGN);
    const int err = detail::write_text(1, text);
    if (err == 0) ::_exit(exit_normal);
    std::string line(program.name);
    line += ' ';
    line += option;
    line += ": standard output could not be written: ";
    line += std::strerror(err);
    line += '\n';
    detail::write_text(2, line);
    ::_exit(exit_fatal_io);
}

}  // namespace

void handle_command_line(int argc, char** argv, const program_description& program) {
    if (argc <= 1) return;
    const std::string_view arg = argv[1];
    const auto is_option = [](std::string_view a) {
        return a == "--help" || a == "-h" || a == "--version";
    };
    if (argc == 2 && arg == "--version") {
        std::string text(program.name);
        text += " (recio) " RECIO_VERSION "\n";
        text += licence_text;
        answer(program, arg, text);
    }
    if (argc == 2 && is_option(arg)) answer(program, arg, program.help);
    // An option is only taken alone: after one, the next argument is the one refused.
    std::string line(program.name);
    line += ": unexpected argument '";
    detail::append_shown(line, is_option(arg) ? std::string_view(argv[2]) : arg, false);
    line += "': it takes no arguments and reads standard input; run it as: ";
    line += program.usage;
    line += " (see --help)\n";
    detail::write_text(2, line);
    ::_exit(exit_fatal_io);
}

}  // namespace recio
