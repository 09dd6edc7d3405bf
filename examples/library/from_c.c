/* The C interface: a text of list input read into an array, the shortest text of a value, and a
 * failure with its place. */
#include <stdio.h>
#include <string.h>

#include "recio/recio.h"

int main(void) {
    const char text[] = "0.1 0.2\n3*1e-3\n";
    double* values = NULL;
    size_t count = 0;
    recio_error error;
    if (recio_read_doubles(text, strlen(text), &values, &count, &error) != RECIO_OK) {
        fprintf(stderr, "%s\n", error.message);
        return 1;
    }
    char shortest[25];
    for (size_t i = 0; i < count; ++i) {
        const size_t n = recio_shortest(values[i] * 3, shortest, sizeof shortest);
        printf("%.*s ", (int)n, shortest);
    }
    printf("\n");
    recio_free(values);

    if (recio_read_doubles("1 2\nx", 5, &values, &count, &error) != RECIO_OK)
        printf("line %lld, column %lld: %s\n", (long long)error.line, (long long)error.column,
               error.message);
    return 0;
}
