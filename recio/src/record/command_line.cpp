#include "recio/command_line.hpp"

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "recio/program.hpp"
#include "record/descriptor_io.hpp"
#include "record/process_end.hpp"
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
    if (err == 0) detail::end_process(exit_normal);
    std::string line(program.name);
    line += ' ';
    line += option;
    line += ": standard output could not be written: ";
    line += std::strerror(err);
    line += '\n';
    detail::write_text(2, line);
    detail::end_process(exit_fatal_io);
}

// The exit statuses that mean the same for every program.
constexpr exit_status_meaning shared_statuses[] = {
    {exit_memory, "memory could not be obtained"},
    {exit_nested_failure, "a failure while a fatal error was being reported"},
    {exit_fp_exception, "a floating-point-exception signal"},
};

constexpr std::string_view options_line =
    "Options, each alone: --strict, --help (-h), --version. Others are refused.\n";

void append_status(std::string& text, const exit_status_meaning& s) {
    const std::string number = std::to_string(s.status);
    text += "  ";
    text += number;
    text.append(4 - number.size(), ' ');
    for (const char c : s.meaning) {
        text += c;
        if (c == '\n') text += "      ";
    }
    text += '\n';
}

// The help text: the program's own part, then every exit status in increasing order, then the
// options.
std::string help_text(const program_description& program) {
    std::string text(program.help);
    text += "\nExit status:\n";
    const exit_status_meaning* own = program.statuses;
    const exit_status_meaning* const own_end = own + program.status_count;
    for (const exit_status_meaning& shared : shared_statuses) {
        for (; own != own_end && own->status < shared.status; ++own) append_status(text, *own);
        append_status(text, shared);
    }
    for (; own != own_end; ++own) append_status(text, *own);
    text += '\n';
    text += options_line;
    return text;
}

}  // namespace

command_options handle_command_line(int argc, char** argv, const program_description& program) {
    if (argc <= 1) return {};
    const std::string_view arg = argv[1];
    if (argc == 2 && arg == "--strict") return {.strict = true};
    const auto is_option = [](std::string_view a) {
        return a == "--help" || a == "-h" || a == "--version" || a == "--strict";
    };
    if (argc == 2 && arg == "--version") {
        std::string text(program.name);
        text += " (recio) " RECIO_VERSION "\n";
        text += licence_text;
        answer(program, arg, text);
    }
    if (argc == 2 && is_option(arg)) answer(program, arg, help_text(program));
    // An option is only taken alone: after one, the next argument is the one refused, and the
    // same option twice is named as repeated.
    std::string line(program.name);
    const std::string_view refused = is_option(arg) ? std::string_view(argv[2]) : arg;
    if (is_option(arg) && refused == arg) {
        line += ": option '";
        line += arg;
        line += "' given more than once; run it as: ";
    } else {
        line += ": unexpected argument '";
        detail::append_shown(line, refused, false);
        line +=
            "': it takes only the options that --help lists and reads standard input; run it "
            "as: ";
    }
    line += program.usage;
    line += '\n';
    detail::write_text(2, line);
    detail::end_process(exit_fatal_io);
}

}  // namespace recio
