// RECIO_API marks what the library exports. The library is compiled with hidden visibility, so a
// shared librecio.so exports exactly the declarations that carry the mark; in the static library
// the mark changes nothing.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define RECIO_API __attribute__((visibility("default")))
#else
#define RECIO_API
#endif
