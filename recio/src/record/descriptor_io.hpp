// Reading a unit's descriptor, the counterpart of the write loop in units.cpp, and that write
// loop for text written outside any unit.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace recio::detail {

// Reads up to size bytes from fd, repeating after an interruption and waiting while the
// descriptor would block (a parent may have made it non-blocking). The count read (0 at the end
// of the data), or -1 with errno set.
ssize_t read_some(int fd, char* buffer, std::size_t size);

// Writes all of text to fd with the units' write loop: repeating after short writes and
// interruptions, waiting while the descriptor would block. 0 or the errno of the failure.
int write_text(int fd, std::string_view text);

}  // namespace recio::detail
