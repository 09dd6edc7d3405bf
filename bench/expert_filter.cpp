// mkbnd's and rsum's work written the way an expert would with the fastest published peers:
// read(2) in 1 MiB blocks, fast_float to read, Dragonbox to write the shortest digits, {fmt}'s
// compiled formats for the fields, write(2) in 1 MiB blocks, fixed arrays (flat memory). The
// yardstick that bench/whole_process.sh times mkbnd and rsum against.
//
//   expert_filter mkbnd < pairs > table.bnd
//       each pair "r y" (one a line) to fort.1 and, y divided by r, to fort.2; past 10000 pairs
//       "STOP nrmax1" and exit status 3, else the grid to fort.3 and the bound-state table to
//       standard output, as mkbnd does
//   expert_filter rsum < sets > sets.plot
//       for each set (title, "n h start", n values of A, n of B over as many lines as they take)
//       the echo and the report on standard error, the table "r r*A B" and "&" on standard output
//
// The output's layout is Dragonbox's and {fmt}'s (1.5E-3, not list output's 0.0015): the same
// values rendered, not the same bytes.
#include <dragonbox/dragonbox_to_chars.h>
#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <fmt/compile.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "fival.hpp"

namespace {

constexpr std::size_t block = std::size_t{1} << 20;
constexpr int capacity = 10000;

// Standard input in 1 MiB blocks, handed out a line at a time; a line that a block cuts is moved
// to the front before the next read.
struct line_source {
    char buffer[2 * block];
    std::size_t begin = 0, end = 0;
    bool at_end = false;

    // The next line without its line feed; false at the end of the input.
    bool next(std::string_view& line) {
        for (;;) {
            char* const first = buffer + begin;
            if (const void* lf = std::memchr(first, '\n', end - begin)) {
                const char* const last = static_cast<const char*>(lf);
                line = {first, static_cast<std::size_t>(last - first)};
                begin += line.size() + 1;
                return true;
            }
            if (at_end) {
                if (begin == end) return false;
                line = {first, end - begin};
                begin = end;
                return true;
            }
            std::memmove(buffer, first, end - begin);
            end -= begin;
            begin = 0;
            const ssize_t n = ::read(0, buffer + end, block);
            if (n <= 0)
                at_end = true;
            else
                end += static_cast<std::size_t>(n);
        }
    }
};

// Output held in 1 MiB and written in whole blocks.
struct block_sink {
    int fd;
    std::size_t held = 0;
    off_t written = 0;
    char buffer[block + 512];

    explicit block_sink(int descriptor) : fd(descriptor) {}

    // Room for at least 512 more characters.
    char* room() {
        if (held > block) flush();
        return buffer + held;
    }
    void advance(char* to) { held = static_cast<std::size_t>(to - buffer); }
    void flush() {
        for (std::size_t done = 0; done < held;) {
            const ssize_t n = ::write(fd, buffer + done, held - done);
            if (n <= 0) std::_Exit(2);
            done += static_cast<std::size_t>(n);
        }
        written += static_cast<off_t>(held);
        held = 0;
    }
    // For a named file: the last block, then the file cut to what was written. Opened without
    // O_TRUNC and cut at the end, a file that a run before left is not emptied first, which would
    // make ext4 write it out at close (as mkbnd's files are not).
    void close_file() {
        flush();
        if (::ftruncate(fd, written) != 0 || ::close(fd) != 0) std::_Exit(2);
    }
};

int open_output(const char* name) {
    const int fd = ::open(name, O_WRONLY | O_CREAT, 0644);
    if (fd < 0) std::_Exit(2);
    return fd;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '\r';
}

// The next number of a line after blanks; false if none is there.
template <typename Real>
bool read_number(const char*& p, const char* end, Real& x) {
    while (p != end && is_blank(*p)) ++p;
    const auto r = fast_float::from_chars(p, end, x);
    if (r.ec != std::errc{}) return false;
    p = r.ptr;
    return true;
}

template <typename Real>
char* put_values(char* out, Real a, Real b) {
    *out++ = ' ';
    out = jkj::dragonbox::to_chars_n(a, out);
    *out++ = ' ';
    out = jkj::dragonbox::to_chars_n(b, out);
    *out++ = '\n';
    return out;
}

line_source input;
block_sink standard_output(1), standard_error(2), unit1(-1), unit2(-1), unit3(-1);
double radii[capacity], values[capacity], grid[capacity];
float a[capacity], b[capacity];

int finish(int status) {
    standard_output.flush();
    standard_error.flush();
    return status;
}

int run_mkbnd() {
    constexpr double step = static_cast<double>(0.04f), decay = static_cast<double>(0.306f);
    unit1.fd = open_output("fort.1");
    unit2.fd = open_output("fort.2");
    standard_error.advance(
        fmt::format_to(standard_error.room(), FMT_COMPILE(" This program creates wf/potl*wf file "
                                                          "for TAVRIX\n")));
    long n = 0;
    std::string_view line;
    while (input.next(line)) {
        const char* p = line.data();
        const char* const end = p + line.size();
        double r, y;
        if (!read_number(p, end, r) || !read_number(p, end, y)) break;
        unit1.advance(put_values(unit1.room(), r, y));
        if (r != 0) y = y / r;
        unit2.advance(put_values(unit2.room(), r, y));
        if (n < capacity) {
            radii[n] = r;
            values[n] = y;
        }
        ++n;
    }
    unit1.close_file();
    unit2.close_file();
    char* err = fmt::format_to(standard_error.room(),
                               FMT_COMPILE(" number of points = {} , "
                                           "spacing = "),
                               n);
    err = jkj::dragonbox::to_chars_n(radii[1] - radii[0], err);
    *err++ = '\n';
    standard_error.advance(err);
    if (n > capacity) {
        standard_error.advance(fmt::format_to(standard_error.room(), FMT_COMPILE("STOP nrmax1\n")));
        return finish(3);
    }

    const int m = static_cast<int>(std::lround(25.0 / step)) + 2;
    unit3.fd = open_output("fort.3");
    char* out = fmt::format_to(standard_output.room(),
                               FMT_COMPILE(" Tavrix bound state created by mkbnd\n {} "), m);
    out = jkj::dragonbox::to_chars_n(step, out);
    standard_output.advance(fmt::format_to(out, FMT_COMPILE(" 0\n")));
    mkbnd::stencil_search search;
    for (int k = 2; k <= m; ++k) {
        const double x = step * static_cast<double>(k - 1);
        grid[k - 1] = mkbnd::fival(x, radii, values, static_cast<int>(n), decay, search);
        unit3.advance(put_values(unit3.room(), x, grid[k - 1]));
    }
    grid[0] = grid[1];
    unit3.close_file();
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < m; ++k) {
            out = fmt::format_to(standard_output.room(), FMT_COMPILE("{:12.4E}"),
                                 pass == 0 ? grid[k] : 0.0);
            if (k % 6 == 5 || k == m - 1) *out++ = '\n';
            standard_output.advance(out);
        }
    return finish(0);
}

// Reads count values free-form over as many lines as they take.
bool read_values(float* to, int count) {
    std::string_view line;
    for (int got = 0; got < count;) {
        if (!input.next(line)) return false;
        const char* p = line.data();
        const char* const end = p + line.size();
        while (got < count && read_number(p, end, to[got])) ++got;
    }
    return true;
}

int run_rsum() {
    std::string_view title, header;
    while (input.next(title)) {
        if (!title.empty() && title.back() == '\r') title.remove_suffix(1);
        const std::string_view kept = title.substr(0, 80);
        if (!input.next(header)) return finish(2);
        const char* p = header.data();
        const char* const end = p + header.size();
        double count;
        float h, start;
        if (!read_number(p, end, count) || !read_number(p, end, h) || !read_number(p, end, start))
            return finish(2);
        const int n = static_cast<int>(count);
        standard_error.advance(
            fmt::format_to(standard_error.room(),
                           FMT_COMPILE("\n  Input:{:<80}\n  Reading {:4d} data points at {:8.4f} "
                                       "intervals, starting from r ={:8.4f}\n"),
                           kept, n, h, start));
        if (n > capacity) return finish(3);
        if (!read_values(a, n) || !read_values(b, n)) return finish(2);
        float volume = 0, moment = 0;
        for (int i = 0; i < n; ++i) {
            const float r = h * static_cast<float>(i);
            a[i] = r * a[i];
            const float g = h * (a[i] * a[i]);
            volume = volume + g;
            moment = moment + ((r * g) * r);
        }
        standard_error.advance(
            fmt::format_to(standard_error.room(),
                           FMT_COMPILE(" Wfntn volume integral ={:8.4f}, rms radius ={:8.3f}\n"),
                           volume, std::sqrt(moment / volume)));
        for (int i = 0; i < n; ++i) {
            char* out = standard_output.room();
            *out++ = ' ';
            out = jkj::dragonbox::to_chars_n(h * static_cast<float>(i), out);
            standard_output.advance(put_values(out, a[i], b[i]));
        }
        char* out = standard_output.room();
        std::memcpy(out, " &\n", 3);
        standard_output.advance(out + 3);
    }
    return finish(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "mkbnd") == 0) return run_mkbnd();
    if (argc == 2 && std::strcmp(argv[1], "rsum") == 0) return run_rsum();
    std::fputs("usage: expert_filter mkbnd|rsum < input\n", stderr);
    return 2;
}
