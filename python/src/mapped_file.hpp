// The bytes of a file, mapped into memory rather than copied: reading a table of any size takes
// address space, not a second copy of the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace recio::python {

// A file that could not be opened, examined or read: the system's error number and the path.
struct file_failure {
    int error_number = 0;
    std::string path;
};

// A regular file is mapped whole, read-only; anything else (a pipe, a character device, a file
// that reports a size of 0) is read to its end into memory. Throws file_failure. Needs no
// interpreter lock.
class mapped_file {
  public:
    explicit mapped_file(const std::string& path);
    ~mapped_file();
    mapped_file(const mapped_file&) = delete;
    mapped_file& operator=(const mapped_file&) = delete;

    std::string_view text() const noexcept { return {data_, size_}; }
    // Lets the mapped pages wholly before end go from memory: a later read of them maps them
    // from the file again.
    void release_before(const char* end) noexcept;

  private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::size_t released_ = 0;  // the bytes at the start whose pages were let go
    std::string read_text_;     // what was read from a file that cannot be mapped
};

}  // namespace recio::python
