// Reading a unit's descriptor: the counterpart of the write loop in units.cpp.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace recio::detail {

// Reads up to size bytes from fd, repeating after an interruption and waiting while the
// descriptor would block (a parent may have made it non-blocking). The count read (0 at the end
// of the data), or -1 with errno set.
ssize_t read_some(int fd, char* buffer, std::size_t size);

}  // namespace recio::detail
