/*
 * Opens a path, notes a regular file's size, then hands out its bytes block by block, checking the
 * running total against that size at the end.
 */
#include "input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace recio::python {

input_file::input_file(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), path_(path) {
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0) {
        // Saved first, since close() may overwrite errno; the destructor does not run when the
        // constructor throws, so the descriptor is closed here.
        int error = errno;
        if (fd_ >= 0) ::close(fd_);
        throw file_failure{error, path, ""};
    }
    if (S_ISREG(status.st_mode)) size_ = static_cast<std::size_t>(status.st_size);
}

input_file::~input_file() {
    ::close(fd_);
}

std::size_t input_file::read_some(char* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(fd_, buffer, size);
        if (n > 0) {
            read_ += static_cast<std::size_t>(n);
            return static_cast<std::size_t>(n);
        }
        if (n == 0) break;
        if (errno != EINTR) throw file_failure{errno, path_, ""};
    }
    // Never true while size_ is 0; a file that grew passes too, say 100 bytes at opening and 120
    // read.
    if (read_ < size_) {
        throw file_failure{
            0, path_,
            path_ + ": the file shrank while it was read: it held " + std::to_string(size_) +
                " bytes when it was opened, and ended after " + std::to_string(read_)};
    }
    return 0;
}

}  // namespace recio::python
