#include "recio/command_line.hpp"

#include <unistd.h>

#include <string>

#include "recio/units.hpp"

#ifndef RECIO_VERSION
#define RECIO_VERSION "unknown"
#endif

namespace recio {

namespace {

void write_text(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

void handle_command_line(int argc, char** argv, const program_description& program) {
    if (argc <= 1) return;
    const std::string_view arg = argv[1];
    if (arg == "--help" || arg == "-h") {
        write_text(1, program.help);
        ::_exit(exit_normal);
    }
    if (arg == "--version") {
        std::string line(program.name);
        line += " (recio) " RECIO_VERSION "\n";
        write_text(1, line);
        ::_exit(exit_normal);
    }
    std::string line(program.name);
    line += ": takes no arguments and reads standard input; run it as: ";
    line += program.usage;
    line += " (see --help)\n";
    write_text(2, line);
    ::_exit(exit_fatal_io);
}

}  // namespace recio
