/* The input/output floor of a filter: reads standard input in 1 MiB blocks and writes, in 1 MiB
 * blocks, a given number of bytes to each named output, with no conversion. Given the sizes of
 * what mkbnd or rsum wrote, it moves the same bytes as they do, and nothing else.
 *
 *   io_floor NAME=BYTES ... < input     NAME "-" is standard output, "+" standard error; any
 *                                       other name is a file, created or emptied
 *
 * Each output is written as the input is read, in proportion to the input read so far (its size
 * from fstat), so that reads and writes interleave as they do in a filter.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { block = 1 << 20, outputs_max = 8 };

static char buffer[block];

struct output {
    int fd;
    long long size, written;
};

/* Writes out's bytes up to target (at most its size), from the block just read. */
static int write_up_to(struct output* out, long long target) {
    while (out->written < target) {
        long long n = target - out->written;
        if (n > block) n = block;
        const ssize_t w = write(out->fd, buffer, (size_t)n);
        if (w <= 0) return 0;
        out->written += w;
    }
    return 1;
}

int main(int argc, char** argv) {
    struct output outs[outputs_max];
    int count = 0;
    for (int i = 1; i < argc && count < outputs_max; ++i) {
        char* eq = strrchr(argv[i], '=');
        if (eq == NULL) {
            fputs("usage: io_floor NAME=BYTES ... < input\n", stderr);
            return 2;
        }
        *eq = '\0';
        int fd = strcmp(argv[i], "-") == 0   ? 1
                 : strcmp(argv[i], "+") == 0 ? 2
                                             : open(argv[i], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return 2;
        outs[count++] = (struct output){fd, atoll(eq + 1), 0};
    }
    struct stat st;
    const long long total = fstat(0, &st) == 0 && st.st_size > 0 ? (long long)st.st_size : 1;
    long long got = 0;
    ssize_t n;
    while ((n = read(0, buffer, block)) > 0) {
        got += n;
        for (int i = 0; i < count; ++i) {
            long long target = (long long)((double)outs[i].size * (double)got / (double)total);
            if (target > outs[i].size) target = outs[i].size;
            if (!write_up_to(&outs[i], target)) return 2;
        }
    }
    for (int i = 0; i < count; ++i)
        if (!write_up_to(&outs[i], outs[i].size) || (outs[i].fd > 2 && close(outs[i].fd) != 0))
            return 2;
    return 0;
}
