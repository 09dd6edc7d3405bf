// Writes to unit 6 and unit 1, then ends as its argument says, with an exit handler registered
// before start_program, so that it runs after the run's write-out, writing to both units again:
//   close      close_units(), then writes again, then returns from main
//   return     returns from main
//   exit       exit(3)
//   stop       stop_program()
//   stop-text  stop_program("done")
//   fork       flush_units(), fork(); the child writes and returns, the parent waits for it,
//              writes and returns (no exit handler)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "recio/list_output.hpp"
#include "recio/units.hpp"

namespace {

void write_line(int unit, std::string_view text) {
    recio::list_writer w;
    w.start(unit, {"late_output", unit});
    w.put_text(text);
    w.finish();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view how = argc > 1 ? argv[1] : "return";
    if (how != "fork") {
        std::atexit([] {
            write_line(6, "late");
            write_line(1, "late file");
        });
    }
    recio::start_program();
    write_line(6, "main");
    if (how == "fork") {
        recio::flush_units();
        const pid_t child = ::fork();
        if (child == 0) {
            write_line(6, "child");
            return 0;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        write_line(6, "parent");
        return 0;
    }
    write_line(1, "file 1");
    if (how == "close") {
        recio::close_units();
        write_line(6, "after close");
        write_line(1, "file 2");
    }
    if (how == "exit") std::exit(3);
    if (how == "stop") recio::stop_program();
    if (how == "stop-text") recio::stop_program("done");
    return 0;
}
