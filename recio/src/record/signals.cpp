/*
 * Turns a floating-point-exception signal and a failed allocation into a report on standard error,
 * a close of the units and the end of the process. install_handlers sets both routes up. A signal
 * is reported at once unless begin_transfer has marked a call as under way; then its code waits in
 * the unit table until end_transfer reports it.
 */
#include "record/signals.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>

#include "recio/program.hpp"
#include "record/failure.hpp"
#include "record/process_end.hpp"
#include "record/unit_table.hpp"

namespace recio::detail {

namespace {

// An atomic that took a lock could deadlock when the handler interrupts the code holding it.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler shares these flags");

const char* fp_exception_name(int code) {
    switch (code) {
        case FPE_INTDIV:
            return "Integer divide by zero";
        case FPE_INTOVF:
            return "Integer overflow";
        case FPE_FLTDIV:
            return "Division by zero";
        case FPE_FLTOVF:
            return "Overflow";
        case FPE_FLTUND:
            return "Underflow";
        case FPE_FLTRES:
            return "Inexact result";
        case FPE_FLTINV:
            return "Invalid operation";
        case FPE_FLTSUB:
            return "Subscript out of range";
        default:
            return "Erroneous arithmetic operation";
    }
}

void report_fp_exception(int code) {
    enter_report();
    line_buffer line;
    line.add("Floating point exception: ");
    line.add(fp_exception_name(code));
    line.add("\n");
    write_stderr(line.view());
    write_locus_line();
    write_stderr(traceback_notice);
    close_units();
    detail::end_process(exit_fp_exception);
}

void on_fp_exception(int, siginfo_t* info, void*) {
    // Code 0 matches no FPE_ case, so the report reads "Erroneous arithmetic operation".
    const int code = info != nullptr ? info->si_code : 0;
    unit_table& t = units();
    if (t.transferring) {
        // Reported by end_transfer, once the call under way is counted.
        t.signal_code = code;
        // Set after the code, so that a raised flag always has its code stored.
        t.signal_waiting = true;
        return;
    }
    report_fp_exception(code);
}

// Memory for a unit, stream or record could not be obtained.
void on_memory_failure() {
    // operator new tries again whenever its handler returns, so this one has to end the process.
    enter_report();
    close_units();
    write_locus_line();
    write_stderr(traceback_notice);
    line_buffer line;
    line.add("Operating system error: ");
    line.add(std::strerror(ENOMEM));
    line.add("\nMemory allocation failed\n");
    write_stderr(line.view());
    detail::end_process(exit_memory);
}

}  // namespace

void install_handlers() {
    std::signal(SIGHUP, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGQUIT, SIG_DFL);
    // Past a file-size limit a write then fails with EFBIG and is reported, naming the file.
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction fpe {};
    fpe.sa_sigaction = on_fp_exception;
    // Without SA_SIGINFO the handler would get no siginfo_t to take the code from.
    fpe.sa_flags = SA_SIGINFO;
    sigemptyset(&fpe.sa_mask);
    ::sigaction(SIGFPE, &fpe, nullptr);
    std::set_new_handler(on_memory_failure);
}

void begin_transfer() {
    units().transferring = true;
}

void end_transfer() {
    unit_table& t = units();
    // Cleared before the test: a signal from here on is reported by the handler itself, an earlier
    // one is found waiting. Tested first, a signal landing in between would be stored and left
    // unreported.
    t.transferring = false;
    if (t.signal_waiting) {
        // Lowered before the report, whose closing of units may itself pass through end_transfer.
        t.signal_waiting = false;
        report_fp_exception(t.signal_code);
    }
}

}  // namespace recio::detail
