/* Writes one line to standard output and one to standard error, then ends: the start-up floor
   of any program whose output goes to files, which whole_process.sh shows beside empty_main. */
#include <unistd.h>

int main(void) {
    return write(1, "x\n", 2) == 2 && write(2, "y\n", 2) == 2 ? 0 : 1;
}
