// A file read from its path a block at a time with read(), never mapped: a file cut short by
// another process while it is read gives an error, not a fault that ends the process.
#pragma once

#include <cstddef>
#include <string>

namespace recio::python {

// A file that could not be opened or read: the system's error number and the path, or, when
// message is not empty, what went wrong instead of an error number.
struct file_failure {
    int error_number = 0;
    std::string path;
    std::string message;
};

// A file open for reading. Throws file_failure. Needs no interpreter lock.
class input_file {
  public:
    explicit input_file(const std::string& path);
    ~input_file();
    input_file(const input_file&) = delete;
    input_file& operator=(const input_file&) = delete;

    // Reads up to size bytes into buffer and gives how many it read: 0 at the end of the file.
    // A regular file that ends before the size it had when it was opened has been cut short
    // while it was read, and fails.
    std::size_t read_some(char* buffer, std::size_t size);
    // The size of a regular file when it was opened; 0 for anything else, and for the kernel's
    // files (/proc, /sys) that say 0 and still hold text.
    std::size_t size() const noexcept { return size_; }

  private:
    int fd_ = -1;
    std::string path_;
    std::size_t size_ = 0;
    std::size_t read_ = 0;  // the bytes read so far
};

}  // namespace recio::python
