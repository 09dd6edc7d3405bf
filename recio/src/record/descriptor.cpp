/*
 * Wraps POSIX descriptor calls so that callers of the transfer functions see a finished result or
 * an errno, not an interruption or a would-block. read_some and write_all share one loop shape:
 * try the call, wait in poll when it would block, and try again after EINTR. The looks by
 * descriptor and by path pass through one conversion into file_look. No state is kept between
 * calls.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "record/descriptor_io.hpp"

namespace recio::detail {

namespace {

constexpr int zero_write_tries = 8;  // a write that takes nothing is tried this often, then fails

// Waits until fd is ready for events. A descriptor that the parent made non-blocking reports that
// a read or write would block, which is no failure. 0 or the errno of the failed poll.
int wait_for_descriptor(int fd, short events) {
    pollfd p{fd, events, 0};
    for (;;) {
        // The wait has no time limit. POLLERR and POLLHUP count as ready, since the repeated read
        // or write then reports the real outcome; only POLLNVAL is turned into an error, because
        // poll itself succeeds on a closed descriptor.
        if (::poll(&p, 1, -1) >= 0) return (p.revents & POLLNVAL) != 0 ? EBADF : 0;
        if (errno != EINTR) return errno;
    }
}

file_look look_from(bool known, const struct stat& st) {
    file_look look;
    look.known = known;
    look.character_device = known && S_ISCHR(st.st_mode);
    look.regular = known && S_ISREG(st.st_mode);
    look.size = st.st_size;
    look.device = st.st_dev;
    look.inode = st.st_ino;
    return look;
}

}  // namespace

ssize_t read_some(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return n;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (int err = wait_for_descriptor(fd, POLLIN); err != 0) {
                // Needed because an EBADF made from POLLNVAL never passed through errno.
                errno = err;
                return -1;
            }
        } else if (errno != EINTR) {
            return -1;
        }
    }
}

int write_all(int fd, const char* data, std::size_t size, std::size_t& done) {
    int idle = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            // Only zero-byte writes in a row count: seven of them, one byte taken and seven more
            // do not fail.
            idle = 0;
        } else if (n == 0) {
            if (++idle == zero_write_tries) return EIO;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (int err = wait_for_descriptor(fd, POLLOUT); err != 0) return err;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int write_text(int fd, std::string_view text) {
    std::size_t done = 0;
    return write_all(fd, text.data(), text.size(), done);
}

int cut_descriptor(int fd, off_t length) {
    while (::ftruncate(fd, length) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

int close_descriptor(int fd, bool written, bool stays_open) {
    if (stays_open) {
        if (!written) return 0;
        fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return 0;
    }
    // Called once even if interrupted: Linux has freed the number by then, and a second close
    // could hit a descriptor opened since.
    const int err = ::close(fd) == 0 ? 0 : errno;
    return written ? err : 0;
}

file_look look_at_descriptor(int fd) {
    struct stat st {};
    const bool known = fd >= 0 && ::fstat(fd, &st) == 0;
    return look_from(known, st);
}

file_look look_at_path(const char* path) {
    struct stat st {};
    const bool known = ::stat(path, &st) == 0;
    return look_from(known, st);
}

bool is_terminal(int fd) {
    return ::isatty(fd) == 1;
}

void access_rights(const char* path, bool& readable, bool& writable) {
    readable = true;
    writable = true;
    if (::access(path, R_OK | W_OK) != 0) {
        readable = ::access(path, R_OK) == 0;
        writable = ::access(path, W_OK) == 0;
    }
}

int open_descriptor(const char* path, int flags) {
    const int fd = ::open(path, flags | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 || fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    // close may change errno, and when the duplication failed the caller needs fcntl's value with
    // the -1.
    const int err = errno;
    ::close(fd);
    errno = err;
    return moved;
}

off_t file_offset(int fd) {
    return ::lseek(fd, 0, SEEK_CUR);
}

int seek_descriptor(int fd, off_t offset) {
    return ::lseek(fd, offset, SEEK_SET) < 0 ? errno : 0;
}

int open_mode(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    // The mode is a value, not a set of bits: compare it with O_RDONLY, O_WRONLY or O_RDWR by
    // equality.
    return flags < 0 ? -1 : flags & O_ACCMODE;
}

}  // namespace recio::detail
