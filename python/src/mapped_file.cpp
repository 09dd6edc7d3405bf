#include "mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace recio::python {

namespace {

// Closes the descriptor when the constructor is done with it, also when it throws.
struct descriptor {
    int fd;
    ~descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

mapped_file::mapped_file(const std::string& path) {
    descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat status {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0) throw file_failure{errno, path};
    // A regular file of size 0 is read like a pipe: the kernel's files (/proc, /sys) say 0 and
    // still hold text.
    if (S_ISREG(status.st_mode) && status.st_size > 0) {
        size_ = static_cast<std::size_t>(status.st_size);
        void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file.fd, 0);
        if (data == MAP_FAILED) throw file_failure{errno, path};
        ::madvise(data, size_, MADV_SEQUENTIAL);
        data_ = static_cast<const char*>(data);
        mapped_ = true;
        return;
    }
    char block[65536];
    for (;;) {
        ssize_t n = ::read(file.fd, block, sizeof block);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw file_failure{errno, path};
        }
        read_text_.append(block, static_cast<std::size_t>(n));
    }
    data_ = read_text_.data();
    size_ = read_text_.size();
}

void mapped_file::release_before(const char* end) noexcept {
    if (!mapped_ || end < data_ || end > data_ + size_) return;
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::size_t whole_pages = static_cast<std::size_t>(end - data_) / page * page;
    if (whole_pages <= released_) return;
    ::madvise(const_cast<char*>(data_) + released_, whole_pages - released_, MADV_DONTNEED);
    released_ = whole_pages;
}

mapped_file::~mapped_file() {
    if (mapped_) ::munmap(const_cast<char*>(data_), size_);
}

}  // namespace recio::python
