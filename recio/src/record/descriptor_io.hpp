// The system calls on descriptors and file names, each with its retries: reading, writing,
// cutting, closing, looking at and opening files. Nothing here knows of units.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace recio::detail {

// Reads up to size bytes from fd, repeating after an interruption and waiting while the
// descriptor would block (a parent may have made it non-blocking). The count read (0 at the end
// of the data), or -1 with errno set.
ssize_t read_some(int fd, char* buffer, std::size_t size);

// Writes data[done, size) to fd, adding to done what each write call takes, so that a path that
// ends the program meanwhile writes none of those bytes again. Repeats after short writes and
// interruptions, waits while the descriptor would block, and fails with EIO when a write takes
// nothing several times in a row. 0 or the errno of the failure.
int write_all(int fd, const char* data, std::size_t size, std::size_t& done);

// Writes all of text to fd with write_all. 0 or the errno of the failure.
int write_text(int fd, std::string_view text);

// Cuts the file behind fd to length bytes, repeating after an interruption. 0 or the errno.
int cut_descriptor(int fd, off_t length);

// Closes fd, or for a descriptor that stays open (a standard stream's or a caller's), a duplicate
// of it, which asks the file system the same (and is skipped when no descriptor is free for it,
// or when nothing was written). The close is where file systems that store on close (NFS, FUSE,
// quotas) report a store that failed: for a descriptor that was written, 0 or the errno of the
// close; 0 otherwise.
int close_descriptor(int fd, bool written, bool stays_open);

// What a look at a file (fstat or stat) found; known is false when the look failed.
struct file_look {
    bool known = false;
    bool character_device = false;
    bool regular = false;
    off_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

file_look look_at_descriptor(int fd);
file_look look_at_path(const char* path);

// Whether fd is a terminal.
bool is_terminal(int fd);

// Whether this process may read and write path, with one check for the usual case of both.
void access_rights(const char* path, bool& readable, bool& writable);

// Opens path with flags, creating it if missing, close-on-exec; a descriptor that would be 0, 1
// or 2 (a standard stream was closed at start) is moved above them. The descriptor, or -1 with
// errno set.
int open_descriptor(const char* path, int flags);

// The file offset of fd, or -1 when it has none (a pipe, a terminal).
off_t file_offset(int fd);

// Moves the file offset of fd to offset. 0 or the errno.
int seek_descriptor(int fd, off_t offset);

// The access mode of an open descriptor (its flags masked by O_ACCMODE), or -1 with errno set.
int open_mode(int fd);

}  // namespace recio::detail
