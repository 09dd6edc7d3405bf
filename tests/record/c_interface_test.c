/* The C interface from a C11 program: reading texts into arrays, the failures, and the shortest
 * text of a real. Prints each check that fails; the exit status is the number of them. */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "recio/recio.h"

static int failures = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        printf("FAIL: %s\n", what);
        ++failures;
    }
}

static void check_shortest(double value, const char* expected) {
    char buffer[32];
    const size_t n = strlen(expected);
    memset(buffer, 'z', sizeof buffer);
    check(recio_shortest(value, buffer, n) == n && memcmp(buffer, expected, n) == 0 &&
              buffer[n] == 'z',
          expected);
    /* One byte short: nothing written. */
    memset(buffer, 'z', sizeof buffer);
    check(recio_shortest(value, buffer, n - 1) == 0 && buffer[0] == 'z', "a short buffer");
}

/* Memory that runs out while the values are stored: RECIO_NO_MEMORY with no array and the
 * message. In a child whose address space is limited to 160 MB, where 20 million values need
 * more; it ends with exit, not _exit, so that a coverage build writes its counters. Left out
 * under AddressSanitizer, which reserves far more address space. */
static void check_out_of_memory(void) {
#ifndef __SANITIZE_ADDRESS__
    const size_t n = 20u * 1000 * 1000;
    char* const text = malloc(2 * n);
    if (text == NULL) return;
    for (size_t i = 0; i < n; ++i) memcpy(text + 2 * i, "1 ", 2);
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        struct rlimit limit;
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = 160u * 1024 * 1024;
        if (setrlimit(RLIMIT_AS, &limit) != 0) exit(3);
        double* values = NULL;
        size_t count = 99;
        recio_error error;
        const int status = recio_read_doubles(text, 2 * n, &values, &count, &error);
        exit(status == RECIO_NO_MEMORY && values == NULL && count == 0 &&
                     strcmp(error.message, "out of memory") == 0
                 ? 0
                 : 1);
    }
    int status = -1;
    check(child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
              WEXITSTATUS(status) == 0,
          "memory that runs out gives RECIO_NO_MEMORY");
    free(text);
#endif
}

int main(void) {
    double* values = NULL;
    size_t count = 99;
    recio_error error;
    const char text[] = "1 2.5\r\n3*0.1, -0.0 / 7";
    check(recio_read_doubles(text, sizeof text - 1, &values, &count, &error) == RECIO_OK,
          "read_doubles succeeds");
    check(count == 6, "six values");
    if (count == 6) {
        check(values[0] == 1 && values[1] == 2.5 && values[2] == 0.1 && values[4] == 0.1,
              "the values");
        check(values[5] == 0 && 1 / values[5] < 0, "negative zero");
    }
    recio_free(values);

    /* The text need not end in a NUL: only size bytes are read. */
    check(recio_read_doubles("12345", 2, &values, &count, NULL) == RECIO_OK && count == 1 &&
              values[0] == 12,
          "only size bytes");
    recio_free(values);

    check(recio_read_doubles("", 0, &values, &count, &error) == RECIO_OK && count == 0 &&
              values == NULL,
          "an empty text gives no values");

    values = (double*)&count;
    check(recio_read_doubles("1 2\n5 x3", 8, &values, &count, &error) == RECIO_BAD_INPUT,
          "a bad item fails");
    check(values == NULL && count == 0, "no values after a failure");
    check(error.line == 2 && error.column == 3, "the line and column of the failure");
    check(strcmp(error.message, "bad real number \"x3\" at line 2, column 3") == 0, error.message);
    check(recio_read_doubles("1 infin", 7, &values, &count, NULL) == RECIO_BAD_INPUT,
          "a failure without an error record");

    float* floats = NULL;
    const char float_text[] = "0.1 1.000000059604644775390625000001 16777217";
    check(recio_read_floats(float_text, sizeof float_text - 1, &floats, &count, &error) == RECIO_OK,
          "read_floats succeeds");
    check(count == 3 && floats[0] == 0.1f && floats[1] == 1.0000001192092896f &&
              floats[2] == 16777216.0f,
          "floats rounded once from the text");
    recio_free(floats);
    recio_free(NULL);

    check_shortest(0.1, "0.1");
    check_shortest(1e7, "1.E+7");
    check_shortest(-0.0, "-0.");
    check_shortest(1.0 / 0.0, "+Inf");
    check_shortest(-1.2345678901234567e-6, "-0.0000012345678901234567");
    char buffer[25];
    check(recio_shortest_float(0.1f, buffer, sizeof buffer) == 3 && memcmp(buffer, "0.1", 3) == 0,
          "shortest_float of 0.1f");
    check(recio_shortest_float(3.4028235e38f, buffer, sizeof buffer) == 13 &&
              memcmp(buffer, "3.4028235E+38", 13) == 0,
          "shortest_float of the largest float");
    check_out_of_memory();
    return failures;
}
