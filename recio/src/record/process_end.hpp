#pragma once

#include <unistd.h>

#ifdef RECIO_COVERAGE
#include <sys/resource.h>

// The coverage run-time's call that writes the counters gathered so far.
extern "C" void __gcov_dump();
#endif

namespace recio::detail {

// Ends the process at once with `status`, as _exit does: no atexit handlers run and no stream
// buffer is flushed. Every ending path of the library that must not run them comes here. A
// coverage build (RECIO_COVERAGE) writes its counters first, which _exit alone would lose, past
// any file-size limit below the hard one that the run was given.
[[noreturn]] inline void end_process(int status) {
#ifdef RECIO_COVERAGE
    rlimit file_size{};
    if (::getrlimit(RLIMIT_FSIZE, &file_size) == 0) {
        file_size.rlim_cur = file_size.rlim_max;
        ::setrlimit(RLIMIT_FSIZE, &file_size);
    }
    __gcov_dump();
#endif
    ::_exit(status);  // GCOVR_EXCL_LINE: runs after the counters are written
}

}  // namespace recio::detail
