/* The input/output floor of a filter: reads standard input in 1 MiB blocks and writes a given
 * number of bytes to each named output, with no conversion. Given the sizes of what mkbnd or rsum
 * wrote, it moves the same bytes as they do, and nothing else.
 *
 *   io_floor [-b BLOCK [-r RECORD]] NAME=BYTES ... < input
 *       NAME "-" is standard output, "+" standard error; any other name is a file, created or
 *       emptied. Each write call is BLOCK bytes (1 MiB if not given), or with -r the largest
 *       multiple of RECORD bytes that is at most BLOCK (blocks of whole records of that length);
 *       only the last write call to an output is shorter.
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

enum { input_block = 1 << 20, outputs_max = 8 };

static char buffer[input_block];

struct output {
    int fd;
    long long size, written;
};

/* Writes out's bytes up to target (at most its size) in write calls of block bytes; a last part
 * shorter than block waits for the next call unless target is the output's end. */
static int write_up_to(struct output* out, long long target, long long block) {
    while (out->written < target) {
        long long n = target - out->written;
        if (n > block)
            n = block;
        else if (n < block && target < out->size)
            return 1;
        const ssize_t w = write(out->fd, buffer, (size_t)n);
        if (w <= 0) return 0;
        out->written += w;
    }
    return 1;
}

static int usage(void) {
    fputs("usage: io_floor [-b BLOCK [-r RECORD]] NAME=BYTES ... < input\n", stderr);
    return 2;
}

int main(int argc, char** argv) {
    long long block = input_block, record = 0;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] != '\0' && argv[i][2] == '\0'; i += 2) {
        if (argv[i][1] == 'b')
            block = atoll(argv[i + 1]);
        else if (argv[i][1] == 'r')
            record = atoll(argv[i + 1]);
        else
            return usage();
    }
    if (record > 0) block -= block % record;
    if (block <= 0 || block > input_block) return usage();
    struct output outs[outputs_max];
    int count = 0;
    for (; i < argc && count < outputs_max; ++i) {
        char* eq = strrchr(argv[i], '=');
        if (eq == NULL) return usage();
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
    while ((n = read(0, buffer, input_block)) > 0) {
        got += n;
        for (int k = 0; k < count; ++k) {
            long long target = (long long)((double)outs[k].size * (double)got / (double)total);
            if (target > outs[k].size) target = outs[k].size;
            if (!write_up_to(&outs[k], target, block)) return 2;
        }
    }
    for (int k = 0; k < count; ++k)
        if (!write_up_to(&outs[k], outs[k].size, block) ||
            (outs[k].fd > 2 && close(outs[k].fd) != 0))
            return 2;
    return 0;
}
