// A program's start and end around its I/O statements: the process settings, the standard units,
// the write-out and close of every unit, the exit statuses, and tables in zeroed memory.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <type_traits>

#include "recio/api.hpp"
#include "recio/errors.hpp"

namespace recio {

// Exit statuses of the programs.
inline constexpr int exit_normal = 0;
inline constexpr int exit_memory = 1;
inline constexpr int exit_fatal_io = 2;
inline constexpr int exit_capacity = 3;
inline constexpr int exit_nested_failure = 4;
// With --strict: the run ended normally, but the program reported findings about its input.
inline constexpr int exit_findings = 5;
inline constexpr int exit_fp_exception = 95;

// Program start: IEEE default floating-point environment with every exception masked; hang-up,
// interrupt and quit reset to their default action; the file-size-limit signal ignored, so that a
// write past the limit fails and is reported; the floating-point-exception and memory failure
// handlers; units 5, 6 and 0 connected.
RECIO_API void start_program();

// n zero bytes in pages of their own, which the system gives zero-filled and maps only as they
// are written: a program's fixed-size table uses memory only as far as it is used. A failure goes
// to the memory-failure handler, as it does for new. Released with release_zeroed_memory.
RECIO_API void* zeroed_memory(std::size_t n);
RECIO_API void release_zeroed_memory(void* p, std::size_t n) noexcept;

// A table of count zero values of the trivial type T, in zeroed_memory.
template <typename T>
struct zeroed_release {
    std::size_t count;
    void operator()(T* p) const noexcept { release_zeroed_memory(p, count * sizeof(T)); }
};

template <typename T>
std::unique_ptr<T[], zeroed_release<T>> zeroed_table(std::size_t count) {
    static_assert(std::is_trivial_v<T>);
    return {static_cast<T*>(zeroed_memory(count * sizeof(T))), zeroed_release<T>{count}};
}

// Connects units 5, 6 and 0 to the descriptors given (0, 1 and 2 for a program).
RECIO_API void init_units(int input_fd = 0, int output_fd = 1, int error_fd = 2);

// Writes out every unit's held bytes and closes the units, unit 0 before unit 6. Reports each
// unit whose held bytes could not be written, or whose close failed after it was written, on
// standard error and returns false if any. A later statement on a closed unit opens it again
// where it was: the same descriptor, or the same file at the same offset, never cut again. Once
// the run's own write-out has begun (stop_program, the return from main, exit), such a unit
// writes every record at once, so output from an exit handler that runs after it is not lost.
// While a statement on a unit is in progress, nothing is closed and the call fails as a statement
// with the locus given on that unit (io_error in throw mode, else the fatal report, which closes
// every unit); the run's own write-out closes every unit.
RECIO_API bool close_units(statement_locus locus = {});

// Writes out every unit's held bytes without closing anything, and returns as close_units does.
// Call it before fork(): held bytes are copied into the child, and both processes would write
// them.
RECIO_API bool flush_units();

// Ends the run: the optional stop line "STOP <text>", then the units are closed, then exit runs the
// caller's exit handlers and flushes the C and C++ streams. A run whose held output could not be
// written ends with exit_fatal_io instead of the status given. A program that returns from main or
// calls exit instead has its units written out and closed the same way, at exit.
[[noreturn]] RECIO_API void stop_program(int status = exit_normal);
[[noreturn]] RECIO_API void stop_program(std::string_view text, int status = exit_normal);

}  // namespace recio
