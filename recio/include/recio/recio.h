/* The value-level functions of recio for C and for any language that calls C (ctypes, Julia, R):
 * whole texts of list input read into arrays, and the shortest text of one real. Compiles as C11
 * and as C++. No function keeps state or touches the unit table, so any thread may call them at
 * once; none ends the process. */
#ifndef RECIO_RECIO_H
#define RECIO_RECIO_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define RECIO_C_API __attribute__((visibility("default")))
#else
#define RECIO_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Room for the message of a recio_error, its terminating NUL included. */
#define RECIO_MESSAGE_SIZE 256

/* Where and why a read failed. line and column count from 1 (column: the failing item's first
 * byte; 0 when no item is to blame); message is NUL-terminated, cut to fit, for example
 * `bad real number "x3" at line 2, column 3`. */
typedef struct recio_error {
    int64_t line;
    int64_t column;
    char message[RECIO_MESSAGE_SIZE];
} recio_error;

/* The outcomes of recio_read_doubles and recio_read_floats. */
#define RECIO_OK 0
#define RECIO_BAD_INPUT 1 /* the text is not list input of numbers, or gives too many values */
#define RECIO_NO_MEMORY 2 /* the values could not be stored */

/* Every value of text[0..size) in the syntax of list input, up to its end or a slash, as
 * recio::read_numbers reads it (at most 67,108,864 values; a null value gives 0). On success
 * returns RECIO_OK with *values an array of *count values, to be released with recio_free (null
 * when *count is 0). Otherwise returns RECIO_BAD_INPUT or RECIO_NO_MEMORY, sets *values to null
 * and *count to 0, and fills *error when error is not null. text need not end in a NUL. */
RECIO_C_API int recio_read_doubles(const char* text, size_t size, double** values, size_t* count,
                                   recio_error* error);
/* The same into floats, each rounded once from the text. */
RECIO_C_API int recio_read_floats(const char* text, size_t size, float** values, size_t* count,
                                  recio_error* error);

/* Writes the shortest text of value as list output writes it, without the leading blank ("0.1",
 * "1.E+7", "-0.", "+Inf", "NaN"), into buffer[0..size), with no NUL after it. Returns its length,
 * or 0, with nothing written, when it does not fit; 25 bytes always suffice. */
RECIO_C_API size_t recio_shortest(double value, char* buffer, size_t size);
RECIO_C_API size_t recio_shortest_float(float value, char* buffer, size_t size);

/* Releases an array that recio_read_doubles or recio_read_floats returned; null is allowed. */
RECIO_C_API void recio_free(void* p);

#ifdef __cplusplus
}
#endif

#endif
