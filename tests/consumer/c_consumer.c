/* The C interface of an installed recio, from a C program. */
#include <recio/recio.h>
#include <stdio.h>

/* Parses one good and one malformed list, then formats a float, exiting 1 only if the first parse
   fails. */
int main(void) {
    double* values = NULL;
    size_t count = 0;
    recio_error error;
    /* The repeat form 2*0.1 yields 0.1 twice, hence three values. */
    if (recio_read_doubles("1 2*0.1", 7, &values, &count, &error) != RECIO_OK) return 1;
    printf("%zu values: %g %g %g\n", count, values[0], values[1], values[2]);
    recio_free(values);
    if (recio_read_doubles("1\nx", 3, &values, &count, &error) == RECIO_BAD_INPUT)
        printf("failed: %s\n", error.message);
    char text[25];
    /* The returned length bounds the print, so text needs no terminator. */
    printf("%.*s\n", (int)recio_shortest_float(0.1f, text, sizeof text), text);
    return 0;
}
