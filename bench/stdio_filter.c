/* The echo work of mkbnd and rsum done with nothing but stdio (fgets, strtod, printf): the
 * yardstick of bench/whole_process.sh.
 *
 *   stdio_filter mkbnd < pairs     writes each pair to fort.1 and, with the value divided by
 *                                  the radius, to fort.2 ("%.17g"); no capacity limit
 *   stdio_filter rsum < sets       for each set: the echo and the volume integral and rms
 *                                  radius on standard error, the table "r r*A B" ("%.9g") and
 *                                  "&" on standard output
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { line_max = 4096, capacity = 10000 };

static int run_mkbnd(void) {
    FILE* f1 = fopen("fort.1", "w");
    FILE* f2 = fopen("fort.2", "w");
    if (f1 == NULL || f2 == NULL) return 2;
    char line[line_max];
    long n = 0;
    while (fgets(line, sizeof line, stdin) != NULL) {
        char* end;
        const double r = strtod(line, &end);
        if (end == line) break;
        char* rest = end;
        double y = strtod(rest, &end);
        if (end == rest) break;
        fprintf(f1, " %.17g %.17g\n", r, y);
        if (r != 0) y = y / r;
        fprintf(f2, " %.17g %.17g\n", r, y);
        ++n;
    }
    fprintf(stderr, " number of points = %ld\n", n);
    return fclose(f1) == 0 && fclose(f2) == 0 ? 0 : 2;
}

/* Reads count floats, free-form over as many lines as they take. */
static int read_floats(float* out, int count, char* line) {
    int got = 0;
    while (got < count) {
        if (fgets(line, line_max, stdin) == NULL) return 0;
        char* p = line;
        for (;;) {
            char* end;
            const float x = strtof(p, &end);
            if (end == p) break;
            if (got < count) out[got++] = x;
            p = end;
        }
    }
    return 1;
}

static int run_rsum(void) {
    static float a[capacity], b[capacity];
    char title[line_max], line[line_max];
    while (fgets(title, sizeof title, stdin) != NULL) {
        title[strcspn(title, "\n")] = '\0';
        if (fgets(line, sizeof line, stdin) == NULL) return 2;
        char* p = line;
        const int n = (int)strtol(p, &p, 10);
        const float h = strtof(p, &p);
        const float start = strtof(p, &p);
        fprintf(stderr,
                "\n  Input:%-80.80s\n  Reading %4d data points at %8.4f intervals, "
                "starting from r =%8.4f\n",
                title, n, (double)h, (double)start);
        if (n > capacity) return 3;
        if (!read_floats(a, n, line) || !read_floats(b, n, line)) return 2;
        float volume = 0, moment = 0;
        for (int i = 0; i < n; ++i) {
            const float r = h * (float)i;
            a[i] = r * a[i];
            const float g = h * (a[i] * a[i]);
            volume = volume + g;
            moment = moment + ((r * g) * r);
        }
        fprintf(stderr, " Wfntn volume integral =%8.4f, rms radius =%8.3f\n", (double)volume,
                (double)sqrtf(moment / volume));
        for (int i = 0; i < n; ++i)
            printf(" %.9g %.9g %.9g\n", (double)(h * (float)i), (double)a[i], (double)b[i]);
        puts(" &");
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "mkbnd") == 0) return run_mkbnd();
    if (argc == 2 && strcmp(argv[1], "rsum") == 0) return run_rsum();
    fputs("usage: stdio_filter mkbnd|rsum < input\n", stderr);
    return 2;
}
