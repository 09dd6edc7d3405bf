// A unit connected to a file of any name, and one connected to a descriptor the caller keeps.
// The named file is cut to what the run writes to it; the descriptor is left open for the caller.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "recio/list_input.hpp"
#include "recio/list_output.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const char* path = argv[1];
    recio::start_program();

    recio::connect_file(7, path, {"named_file", 1});
    for (int i = 1; i <= 3; ++i) {
        recio::list_writer w;
        w.start(7, {"named_file", 2});
        w.put_integer(i);
        w.put_double(i / 8.0);
        w.finish();
    }
    recio::disconnect(7);  // writes the records out and closes the file

    // The caller opens the file and lends the descriptor to unit 8.
    const int fd = ::open(path, O_RDONLY);
    recio::connect_descriptor(8, fd, {"named_file", 3});
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        std::int32_t n = 0;
        double v = 0;
        recio::list_reader r;
        r.start(8, {"named_file", 4});
        r.get_integer(n);
        r.get_double(v);
        r.finish();
        sum += v;
    }
    recio::disconnect(8);
    // The descriptor is still open: read the file again through it.
    char first[8] = {};
    const ssize_t n = ::pread(fd, first, sizeof first - 1, 0);
    ::close(fd);
    std::printf("sum %g, first bytes \"%.*s\"\n", sum,
                static_cast<int>(n > 0 ? std::strcspn(first, "\n") : 0), first);
    return 0;
}
