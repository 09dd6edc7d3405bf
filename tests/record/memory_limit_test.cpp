// The value-level functions under a memory limit in a program that called start_program, whose
// memory-failure handler reports and ends the run for statements: they still report the failure
// to their caller and the process goes on. Each case runs in a child process of its own.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <string_view>

#include "recio/numbers.hpp"
#include "recio/program.hpp"
#include "recio/recio.h"

namespace {

// 60 million values: 480 MB of doubles, 240 MB of floats, far past the limit.
constexpr std::string_view many_values = "60000000*1";
constexpr rlim_t address_space_limit = 128u << 20;

template <typename Real>
bool read_numbers_throws_bad_alloc() {
    try {
        (void)recio::read_numbers<Real>(many_values);
    } catch (const std::bad_alloc&) {
        return true;
    }
    return false;
}

bool c_read_gives_no_memory() {
    double* values = nullptr;
    std::size_t count = 99;
    recio_error error;
    const int status =
        recio_read_doubles(many_values.data(), many_values.size(), &values, &count, &error);
    return status == RECIO_NO_MEMORY && values == nullptr && count == 0;
}

// Runs the case in a child with the memory-failure handler installed and the address space
// limited: its exit status, 0 when the case held and it returned to the caller.
int status_in_child(const std::function<bool()>& check) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        recio::start_program();
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = address_space_limit;
        if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
        // exit, not _exit, so that a coverage build writes its counters.
        std::exit(check() ? 0 : 4);
    }
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(memory_limit, value_level_functions_report_memory_that_runs_out) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers reserve far more address space than the limit";
#endif
    struct case_ {
        const char* name;
        bool (*check)();
    };
    const case_ cases[] = {
        {"read_numbers<double> throws std::bad_alloc", read_numbers_throws_bad_alloc<double>},
        {"read_numbers<float> throws std::bad_alloc", read_numbers_throws_bad_alloc<float>},
        {"recio_read_doubles gives RECIO_NO_MEMORY", c_read_gives_no_memory},
    };
    for (const case_& c : cases) EXPECT_EQ(status_in_child(c.check), 0) << c.name;
}
