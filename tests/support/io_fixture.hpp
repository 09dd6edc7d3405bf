// Test support: the standard units connected to temporary files, and reading back what the units
// wrote.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "recio/units.hpp"

namespace recio::testing {

// A temporary file opened for reading and writing. Its name is removed at once unless the test
// opens the file by name: the descriptor keeps the file for as long as the fixture needs it, and
// a test whose process ends (a death test's child, a program stop) leaves nothing behind. A kept
// name is removed when the fixture ends.
enum class file_name { removed, kept };

struct temp_file {
    int fd = -1;
    std::string path;  // empty once the name is removed

    explicit temp_file(std::string_view content = {}, file_name name = file_name::removed) {
        char buffer[] = "/tmp/recio-test-XXXXXX";
        fd = ::mkstemp(buffer);
        if (fd < 0) std::abort();
        if (name == file_name::kept)
            path = buffer;
        else
            ::unlink(buffer);
        if (!content.empty() && ::write(fd, content.data(), content.size()) < 0) std::abort();
        ::lseek(fd, 0, SEEK_SET);
    }
    ~temp_file() {
        ::close(fd);
        if (!path.empty()) ::unlink(path.c_str());
    }
    temp_file(const temp_file&) = delete;
    temp_file& operator=(const temp_file&) = delete;

    std::string contents() const {
        std::string text;
        char buf[4096];
        for (off_t at = 0;;) {
            ssize_t n = ::pread(fd, buf, sizeof buf, at);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
            at += n;
        }
        return text;
    }
};

// Units 5, 6 and 0 on three temporary files, with the given text as standard input.
struct standard_units {
    temp_file input, output, error;

    explicit standard_units(std::string_view input_text) : input(input_text) {
        init_units(input.fd, output.fd, error.fd);
    }
    // Writes out what the units hold; afterwards output and error hold everything written.
    void close() { close_units(); }
};

}  // namespace recio::testing
