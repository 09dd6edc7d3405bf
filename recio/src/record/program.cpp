#include "recio/program.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "recio/units.hpp"
#include "record/failure.hpp"
#include "record/held_output.hpp"
#include "record/process_end.hpp"
#include "record/unit_table.hpp"

namespace recio {

namespace {

// Registered with atexit by the first init_units: a program that returns from main or calls exit
// without stopping gets its units written out and closed as at a stop. When held output could not
// be written the run ends with exit_fatal_io instead of the status it asked for, after the C
// streams are flushed; exit handlers registered before init_units are then skipped. A fatal report
// never gets here: it ends with _exit.
void write_out_at_exit() {
    // Not a report, as at a stop: a floating-point-exception signal meanwhile gets its own. After
    // a stop every unit is closed already and this does nothing.
    detail::units().ended = true;
    if (!close_units()) {
        std::fflush(nullptr);
        detail::end_process(exit_fatal_io);
    }
}

// The floating-point-exception signal's handler.
void on_fp_exception(int, siginfo_t* info, void*) {
    const int code = info != nullptr ? info->si_code : 0;
    detail::unit_table& t = detail::units();
    if (t.transferring) {
        // Reported by end_transfer, once the call under way is counted.
        t.signal_code = code;
        t.signal_waiting = true;
        return;
    }
    detail::report_fp_exception(code);
}

// The normal end of stop_program: the caller's exit handlers run, and the C and C++ streams are
// flushed, after the units are closed.
[[noreturn]] void end_run(bool units_written, int status) {
    std::exit(units_written ? status : exit_fatal_io);
}

}  // namespace

void init_units(int input_fd, int output_fd, int error_fd) {
    detail::unit_table& t = detail::units();
    t.units.clear();
    std::fill(std::begin(t.numbered), std::end(t.numbered), nullptr);
    t.statement = {};
    t.reporting = false;
    t.ended = false;
    if (!t.write_out_registered) t.write_out_registered = std::atexit(write_out_at_exit) == 0;
    detail::add_unit(stdin_unit, input_fd, {}, detail::access_mode::both, false);
    detail::add_unit(stdout_unit, output_fd, {}, detail::access_mode::both, false);
    detail::add_unit(stderr_unit, error_fd, {}, detail::access_mode::both, false);
}

void start_program() {
    std::fesetenv(FE_DFL_ENV);
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::signal(SIGHUP, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGQUIT, SIG_DFL);
    // Past a file-size limit a write then fails with EFBIG and is reported, naming the file.
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction fpe {};
    fpe.sa_sigaction = on_fp_exception;
    fpe.sa_flags = SA_SIGINFO;
    sigemptyset(&fpe.sa_mask);
    ::sigaction(SIGFPE, &fpe, nullptr);
    std::set_new_handler(detail::report_memory_failure);
    init_units();
}

void* zeroed_memory(std::size_t n) {
    // As operator new does: the handler reports the failure and ends the run, or makes room.
    for (;;) {
        void* const p = ::mmap(nullptr, n == 0 ? 1 : n, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) return p;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void release_zeroed_memory(void* p, std::size_t n) noexcept {
    if (p != nullptr) ::munmap(p, n == 0 ? 1 : n);
}

// A stop is no report: a floating-point-exception signal during its write-out gets its own. Held
// output that is lost outranks the stop's status.
void stop_program(int status) {
    detail::units().ended = true;
    end_run(close_units(), status);
}

void stop_program(std::string_view text, int status) {
    detail::units().ended = true;
    detail::write_files();
    detail::write_stderr("STOP ");
    detail::write_stderr(text);
    detail::write_stderr("\n");
    end_run(close_units(), status);
}

}  // namespace recio
