// Micro-benchmarks of the record layer's conversions against the C and C++ standard libraries
// and the fastest published peers (fast_float, Dragonbox, {fmt}), all in one run and on the same
// generated inputs (fixed seeds), so that the ratios printed by bench/ratios.py compare like with
// like.
//
// Names are "<family>/<input>/<implementation>"; ratios.py pairs them by family and input.
#include <benchmark/benchmark.h>
#include <dragonbox/dragonbox.h>
#include <dragonbox/dragonbox_to_chars.h>
#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <fmt/compile.h>
#include <unistd.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/list_real.hpp"
#include "numeric/plain_number.hpp"
#include "numeric/plain_real.hpp"
#include "numeric/shortest_decimal.hpp"
#include "recio/decimal_to_binary.hpp"
#include "recio/list_input.hpp"
#include "recio/list_output.hpp"
#include "recio/numbers.hpp"
#include "recio/real_fields.hpp"
#include "recio/shortest_digits.hpp"
#include "recio/units.hpp"
#include "shortest_reference.hpp"

namespace {

constexpr std::size_t item_count = 10000;  // items per benchmark iteration

// ---------------------------------------------------------------------------------------------
// Inputs.

std::string format(const char* layout, double x) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, layout, x);
    return std::string(buf, static_cast<std::size_t>(n));
}

// Short table numbers: "0.04", "1.5e-3", "12.75", "-3", "2.5E+2", ".125".
std::vector<std::string> short_numbers() {
    std::mt19937_64 gen(20240601);
    std::vector<std::string> v;
    v.reserve(item_count);
    for (std::size_t i = 0; i < item_count; ++i) {
        const unsigned digits = 1 + static_cast<unsigned>(gen() % 4);  // 1 to 4 digits
        unsigned limit = 1;
        for (unsigned k = 0; k < digits; ++k) limit *= 10;
        std::string m = std::to_string(gen() % limit);
        const unsigned point = static_cast<unsigned>(gen() % (m.size() + 2));
        std::string s;
        if (gen() % 8 == 0) s += '-';
        if (point == 0) {
            s += "0.";
            s += m;
        } else if (point <= m.size()) {
            s += m.substr(0, point);
            s += '.';
            s += m.substr(point);
        } else {
            s += m;  // an integer-looking real
        }
        switch (gen() % 4) {
            case 0:
                s += "e-" + std::to_string(1 + gen() % 5);
                break;
            case 1:
                s += "E+" + std::to_string(gen() % 3);
                break;
            default:
                break;
        }
        v.push_back(std::move(s));
    }
    return v;
}

double random_finite_double(std::mt19937_64& gen) {
    for (;;) {
        const double x = std::bit_cast<double>(gen() & 0x7fffffffffffffffULL);
        if (std::isfinite(x) && x != 0) return x;
    }
}

float random_finite_float(std::mt19937_64& gen) {
    for (;;) {
        const float x = std::bit_cast<float>(static_cast<std::uint32_t>(gen()) & 0x7fffffffU);
        if (std::isfinite(x) && x != 0) return x;
    }
}

// Random binary64 bit patterns written with 17 significant digits.
std::vector<std::string> long_doubles() {
    std::mt19937_64 gen(17);
    std::vector<std::string> v;
    v.reserve(item_count);
    for (std::size_t i = 0; i < item_count; ++i)
        v.push_back(format("%.16e", random_finite_double(gen)));
    return v;
}

// Random binary32 bit patterns written with 9 significant digits.
std::vector<std::string> long_singles() {
    std::mt19937_64 gen(9);
    std::vector<std::string> v;
    v.reserve(item_count);
    for (std::size_t i = 0; i < item_count; ++i)
        v.push_back(format("%.8e", static_cast<double>(random_finite_float(gen))));
    return v;
}

// The numbers of whole_process.sh's inputs: mkbnd's pairs (a radius 0.001 i with three decimals,
// a value with eleven digits) and rsum's sets (values with ten digits), from the same formulas.
std::vector<std::string> program_numbers(bool sets) {
    std::vector<std::string> v;
    v.reserve(item_count);
    for (std::size_t i = 1; v.size() < item_count; ++i) {
        const double r = 0.001 * static_cast<double>(i);
        if (sets) {
            const double h = 0.0025 * static_cast<double>(i % 10000);
            v.push_back(format("%.9e", 2 * std::exp(-h / 3)));
            v.push_back(format("%.9e", 4 * h * h * std::exp(-2 * h / 3)));
        } else {
            v.push_back(format("%.3f", r));
            v.push_back(format("%.10e", 2 * r * std::exp(-r / 100)));
        }
    }
    return v;
}

const std::vector<std::string>& read_input(int which) {
    static const std::vector<std::string> inputs[] = {short_numbers(), long_doubles(),
                                                      long_singles(), program_numbers(false),
                                                      program_numbers(true)};
    return inputs[which];
}

constexpr int read_input_count = 5;
const char* const read_input_names[read_input_count] = {"short", "digits17", "digits9", "pairs",
                                                        "sets"};
// Which inputs each format reads: the short numbers, then its own.
constexpr bool read_input_for_single[read_input_count] = {true, false, true, false, true};
constexpr bool read_input_for_double[read_input_count] = {true, true, false, true, false};

// The numbers of an input laid out as list input finds them, the same text for every reader:
// two to a record with a blank between them, each record ended by a line feed, as in mkbnd's
// table (and in the list_reader benchmark's file). Each number is read from its first character
// with the rest of its record after it.
struct read_place {
    const char* record;
    const char* first;
    const char* record_end;
};

struct read_layout {
    std::string text;
    std::vector<read_place> numbers;
};

read_layout layout_of(const std::vector<std::string>& in) {
    read_layout l;
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < in.size(); ++i) {
        offsets.push_back(l.text.size());
        l.text += in[i];
        l.text += i % 2 == 0 ? ' ' : '\n';
    }
    const char* const text = l.text.c_str();
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const char* const first = text + offsets[i];
        const char* const record = text + offsets[i - i % 2];
        const char* const lf = std::strchr(first, '\n');
        l.numbers.push_back({record, first, lf != nullptr ? lf : text + l.text.size()});
    }
    return l;
}

const read_layout& read_text(int which) {
    static const read_layout layouts[] = {layout_of(read_input(0)), layout_of(read_input(1)),
                                          layout_of(read_input(2)), layout_of(read_input(3)),
                                          layout_of(read_input(4))};
    return layouts[which];
}

std::vector<double> random_doubles() {
    std::mt19937_64 gen(64);
    std::vector<double> v(item_count);
    for (double& x : v) x = random_finite_double(gen);
    return v;
}

std::vector<float> random_floats() {
    std::mt19937_64 gen(32);
    std::vector<float> v(item_count);
    for (float& x : v) x = random_finite_float(gen);
    return v;
}

// What the programs write: grid radii h*k on mkbnd's grid (h the binary32 step 0.04 widened, out
// to radius 25), the wave-function values 2 r exp(-r) and the densities 4 r^2 exp(-2r) there.
template <typename Real>
std::vector<Real> table_values() {
    std::vector<Real> v;
    v.reserve(item_count);
    const Real h = static_cast<Real>(0.04f);
    for (std::size_t k = 0; v.size() < item_count; k = (k + 1) % 625) {
        const Real r = h * static_cast<Real>(k + 1);
        const Real values[] = {r, 2 * r * std::exp(-r), 4 * r * r * std::exp(-2 * r)};
        for (Real x : values)
            if (x != 0 && v.size() < item_count) v.push_back(x);
    }
    return v;
}

// Values that a 1p,e12.4 table and an f8.4 field show: wave-function values over many decades,
// and moderate radii and integrals.
std::vector<double> field_values(bool moderate) {
    std::mt19937_64 gen(moderate ? 84 : 124);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> v(item_count);
    for (double& x : v) {
        if (moderate)
            x = 100 * u(gen) - 10;
        else
            x = std::exp(-40 * u(gen)) * (gen() % 2 == 0 ? 1 : -1);
    }
    return v;
}

// ---------------------------------------------------------------------------------------------
// Reading. The digit text that the general list input path gathers, for the text conversion and
// the input check: the digits of a real without leading zeros or the point, and the power of ten of
// the last one.
struct gathered {
    char digits[72];  // 64 digits and room for the last eight-byte copy
    recio::decimal_text text;
};

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Copies the run of digits at p to out[n...], eight at a time while eight are there.
inline void copy_digit_run(const char*& p, const char* end, char* out, std::size_t& n) {
    constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0ULL, zeros = 0x3030303030303030ULL;
    while (end - p >= 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        if ((v & high) != zeros || ((v + 0x0606060606060606ULL) & high) != zeros) break;
        std::memcpy(out + n, p, 8);
        n += 8;
        p += 8;
    }
    while (p != end && is_digit(*p)) out[n++] = *p++;
}

// Scans the numbers of the inputs here (well formed, under 64 digits) a run of digits at a time,
// as list input takes them from its record.
inline void gather(std::string_view s, gathered& g) {
    const char* p = s.data();
    const char* const end = p + s.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    while (p != end && *p == '0') ++p;
    std::size_t n = 0;
    copy_digit_run(p, end, g.digits, n);
    std::int64_t fraction = 0;
    if (p != end && *p == '.') {
        const char* const first = ++p;
        if (n == 0)
            while (p != end && *p == '0') ++p;
        copy_digit_run(p, end, g.digits, n);
        fraction = p - first;
    }
    std::int64_t power = 0;
    if (p != end) {
        if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') ++p;
        bool minus = false;
        if (p != end && (*p == '+' || *p == '-')) minus = *p++ == '-';
        for (; p != end && is_digit(*p); ++p) power = power * 10 + (*p - '0');
        if (minus) power = -power;
    }
    g.text = {g.digits, n, power - fraction, negative};
}

template <typename Real>
Real to_binary(const recio::decimal_mantissa& m) {
    if constexpr (sizeof(Real) == 4)
        return recio::to_binary32(m);
    else
        return recio::to_binary64(m);
}

// Times read(place, value) on every number of the input, each call converting one number into a
// Value and returning where it ended.
template <typename Value, typename Read>
void time_reads(benchmark::State& state, int which, Read read) {
    const auto& in = read_text(which).numbers;
    for (auto _ : state) {
        for (const read_place& n : in) {
            Value x{};
            benchmark::DoNotOptimize(read(n, x));
            benchmark::DoNotOptimize(x);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// List input's own scanner for plain numbers with the conversion of the mantissa it gathered:
// what list_reader does per value when the number lies in its record. Inline in the loop, as
// list_reader's item reader runs it and as the peers run here; scan_plain_real, the same code
// out of line, would add a call's entry and exit to each number.
template <typename Real>
void read_recio(benchmark::State& state, int which) {
    time_reads<Real>(state, which, [](const read_place& n, Real& x) {
        return recio::detail::scan_plain_value(n.record, n.first, n.record_end, x);
    });
}

// The scanner alone: the plain numbers to their mantissas, not converted.
void read_recio_scan_only(benchmark::State& state, int which) {
    time_reads<recio::decimal_mantissa>(
        state, which, [](const read_place& n, recio::decimal_mantissa& m) {
            return recio::detail::scan_plain(n.record, n.first, n.record_end, m);
        });
}

// The conversion alone, on mantissas scanned beforehand.
template <typename Real>
void read_recio_convert_only(benchmark::State& state, int which) {
    const auto& in = read_text(which).numbers;
    std::vector<recio::decimal_mantissa> pre(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        recio::detail::scan_plain_real(in[i].record, in[i].first, in[i].record_end, pre[i]);
    for (auto _ : state) {
        for (const recio::decimal_mantissa& m : pre) {
            Real x = to_binary<Real>(m);
            benchmark::DoNotOptimize(x);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// The conversion of digit text, which the general list input path hands over (numbers with more
// than 19 significant digits, repeat constants), on digits gathered beforehand.
template <typename Real>
void read_recio_text_convert_only(benchmark::State& state, int which) {
    const auto& in = read_input(which);
    std::vector<gathered> pre(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        gather(in[i], pre[i]);
        pre[i].text.digits = pre[i].digits;
    }
    for (auto _ : state) {
        for (const gathered& g : pre) {
            Real x;
            if constexpr (sizeof(Real) == 4)
                x = recio::to_binary32(g.text);
            else
                x = recio::to_binary64(g.text);
            benchmark::DoNotOptimize(x);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

template <typename Real>
void read_from_chars(benchmark::State& state, int which) {
    time_reads<Real>(state, which, [](const read_place& n, Real& x) {
        return std::from_chars(n.first, n.record_end, x).ptr;
    });
}

// The value-level recio::from_chars, as a user of numbers.hpp calls it.
template <typename Real>
void read_recio_from_chars(benchmark::State& state, int which) {
    time_reads<Real>(state, which, [](const read_place& n, Real& x) {
        return recio::from_chars(n.first, n.record_end, x).ptr;
    });
}

template <typename Real>
void read_fast_float(benchmark::State& state, int which) {
    time_reads<Real>(state, which, [](const read_place& n, Real& x) {
        return fast_float::from_chars(n.first, n.record_end, x).ptr;
    });
}

// strtod and strtof stop at the blank or line feed after the number.
template <typename Real>
void read_strtod(benchmark::State& state, int which) {
    const auto& in = read_text(which).numbers;
    for (auto _ : state) {
        for (const read_place& n : in) {
            Real x;
            if constexpr (sizeof(Real) == 4)
                x = std::strtof(n.first, nullptr);
            else
                x = std::strtod(n.first, nullptr);
            benchmark::DoNotOptimize(x);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// The whole list input path: one statement reading every value from a file on unit 5, the
// values two to a line as mkbnd's table has them.
template <typename Real>
void read_list_reader(benchmark::State& state, int which) {
    const auto& in = read_input(which);
    const std::string& text = read_text(which).text;
    char name[] = "/tmp/recio-bench-XXXXXX";
    const int fd = ::mkstemp(name);
    ::unlink(name);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        state.SkipWithError("cannot write the input file");
        return;
    }
    const int null_fd = ::open("/dev/null", O_WRONLY);
    std::vector<Real> values(in.size());
    for (auto _ : state) {
        state.PauseTiming();
        ::lseek(fd, 0, SEEK_SET);
        recio::init_units(fd, null_fd, null_fd);
        state.ResumeTiming();
        recio::list_reader r;
        r.start(5, {"bench", 1});
        for (Real& x : values) {
            if constexpr (sizeof(Real) == 4)
                r.get_single(x);
            else
                r.get_double(x);
        }
        r.finish();
        benchmark::DoNotOptimize(values.data());
    }
    ::close(null_fd);
    ::close(fd);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// ---------------------------------------------------------------------------------------------
// Writing: list output's shortest digits against std::to_chars and the big-integer reference.

// What the programs write in whole_process.sh: mkbnd echoes each pair (r, y) and (r, y / r);
// rsum writes (h i, r A, B) for its sets' values.
template <typename Real>
std::vector<Real> program_values() {
    const std::vector<std::string>& text = read_input(sizeof(Real) == 4 ? 4 : 3);
    std::vector<Real> read(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        std::from_chars(text[i].data(), text[i].data() + text[i].size(), read[i]);
    std::vector<Real> v, line;
    for (std::size_t i = 0; i + 1 < read.size() && v.size() < item_count; i += 2) {
        const Real a = read[i], b = read[i + 1];
        if constexpr (sizeof(Real) == 4) {
            const Real r = 0.0025f * static_cast<Real>(i / 2 % 10000);
            line = {r, r * a, b};
        } else {
            line = {a, b, a, b / a};
        }
        // Zero has no shortest digits to time (the peers take no zero).
        for (const Real x : line)
            if (x != 0 && v.size() < item_count) v.push_back(x);
    }
    return v;
}

template <typename Real>
std::vector<Real> random_values() {
    if constexpr (sizeof(Real) == 4)
        return random_floats();
    else
        return random_doubles();
}

template <typename Real>
const std::vector<Real>& write_input(int which) {
    static const std::vector<Real> inputs[] = {random_values<Real>(), table_values<Real>(),
                                               program_values<Real>()};
    return inputs[which];
}

constexpr int write_input_count = 3;
// The third is "pairs" for binary64 (mkbnd's echo), "sets" for binary32 (rsum's table).
const char* const write_input_names[2][write_input_count] = {{"random_bits", "table", "pairs"},
                                                             {"random_bits", "table", "sets"}};

// Times fn(x, buffer) on every value, each call writing a text into the 64-byte buffer.
template <typename Values, typename Fn>
void time_text(benchmark::State& state, const Values& in, Fn fn) {
    char buffer[64];
    static_assert(sizeof buffer >= recio::detail::list_real_max);
    for (auto _ : state) {
        for (const auto x : in) {
            benchmark::DoNotOptimize(fn(x, buffer));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

template <typename Real>
void write_recio(benchmark::State& state, int which) {
    time_text(state, write_input<Real>(which),
              [](Real x, char* out) { return recio::detail::render_list_real(x, out); });
}

// The value-level recio::to_chars, with the end of its buffer.
template <typename Real>
void write_recio_to_chars(benchmark::State& state, int which) {
    time_text(state, write_input<Real>(which),
              [](Real x, char* out) { return recio::to_chars(out, out + 64, x).ptr; });
}

template <typename Real>
void write_to_chars(benchmark::State& state, int which) {
    time_text(state, write_input<Real>(which),
              [](Real x, char* out) { return std::to_chars(out, out + 64, x).ptr; });
}

template <typename Real>
void write_dragonbox_to_chars(benchmark::State& state, int which) {
    time_text(state, write_input<Real>(which),
              [](Real x, char* out) { return jkj::dragonbox::to_chars_n(x, out); });
}

// Times digits(x) on every value of a writing input: the shortest digits without their text.
template <typename Real, typename Digits>
void time_digits(benchmark::State& state, int which, Digits digits) {
    const auto& in = write_input<Real>(which);
    for (auto _ : state) {
        for (Real x : in) benchmark::DoNotOptimize(digits(x));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

template <typename Real>
void write_shortest_digits(benchmark::State& state, int which) {
    time_digits<Real>(state, which, [](Real x) { return recio::shortest_digits(x); });
}

// The same digits as one integer without trailing zeros and the exponent of its last digit, the
// form that to_decimal returns: the library's internal kernel, inline as to_decimal is.
template <typename Real>
void write_shortest_decimal(benchmark::State& state, int which) {
    time_digits<Real>(state, which, [](Real x) { return recio::detail::shortest_decimal(x); });
}

// Dragonbox's digits and exponent under the rule of shortest_digits: the interval's ends inside
// for an even significand, of two equally near candidates the larger, trailing zeros removed.
template <typename Real>
void write_dragonbox_to_decimal(benchmark::State& state, int which) {
    time_digits<Real>(state, which, [](Real x) {
        namespace policy = jkj::dragonbox::policy;
        return jkj::dragonbox::to_decimal(x, policy::sign::ignore, policy::trailing_zero::remove,
                                          policy::decimal_to_binary_rounding::nearest_to_even,
                                          policy::binary_to_decimal_rounding::away_from_zero);
    });
}

template <typename Real>
void write_reference(benchmark::State& state, int which) {
    time_digits<Real>(state, which,
                      [](Real x) { return recio::reference::shortest_digits_reference(x); });
}

// ---------------------------------------------------------------------------------------------
// Real fields against snprintf, {fmt}'s compiled formats and std::to_chars with a precision
// (which pads nothing: the width's blanks are recio's and snprintf's work only).

const std::vector<double>& field_input(int which) {
    static const std::vector<double> inputs[] = {field_values(false), field_values(true)};
    return inputs[which];
}

void field_exponent_recio(benchmark::State& state) {
    const auto& in = field_input(0);
    std::string out;
    out.reserve(64);
    for (auto _ : state) {
        for (double x : in) {
            out.clear();
            recio::put_exponent_field(out, x, 12, 4, 1);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void field_fixed_recio(benchmark::State& state) {
    const auto& in = field_input(1);
    std::string out;
    out.reserve(64);
    for (auto _ : state) {
        for (double x : in) {
            out.clear();
            recio::put_fixed_field(out, x, 8, 4);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void field_exponent_snprintf(benchmark::State& state) {
    time_text(state, field_input(0),
              [](double x, char* out) { return std::snprintf(out, 64, "%12.4E", x); });
}

void field_exponent_fmt(benchmark::State& state) {
    time_text(state, field_input(0),
              [](double x, char* out) { return fmt::format_to(out, FMT_COMPILE("{:12.4E}"), x); });
}

void field_exponent_to_chars(benchmark::State& state) {
    time_text(state, field_input(0), [](double x, char* out) {
        return std::to_chars(out, out + 64, x, std::chars_format::scientific, 4).ptr;
    });
}

void field_fixed_snprintf(benchmark::State& state) {
    time_text(state, field_input(1),
              [](double x, char* out) { return std::snprintf(out, 64, "%8.4f", x); });
}

void field_fixed_fmt(benchmark::State& state) {
    time_text(state, field_input(1),
              [](double x, char* out) { return fmt::format_to(out, FMT_COMPILE("{:8.4f}"), x); });
}

void field_fixed_to_chars(benchmark::State& state) {
    time_text(state, field_input(1), [](double x, char* out) {
        return std::to_chars(out, out + 64, x, std::chars_format::fixed, 4).ptr;
    });
}

// ---------------------------------------------------------------------------------------------
// Registration under "<family>/<input>/<implementation>".

template <typename Fn>
void add_read(const char* family, const char* impl, bool single, Fn fn) {
    for (int i = 0; i < read_input_count; ++i) {
        if (!(single ? read_input_for_single : read_input_for_double)[i]) continue;
        std::string name = std::string(family) + "/" + read_input_names[i] + "/" + impl;
        benchmark::RegisterBenchmark(name.c_str(), fn, i)->Unit(benchmark::kMicrosecond);
    }
}

template <typename Fn>
void add_write(const char* family, const char* impl, bool single, Fn fn) {
    for (int i = 0; i < write_input_count; ++i) {
        std::string name = std::string(family) + "/" + write_input_names[single][i] + "/" + impl;
        benchmark::RegisterBenchmark(name.c_str(), fn, i)->Unit(benchmark::kMicrosecond);
    }
}

void register_all() {
    add_read("read_double", "recio", false, read_recio<double>);
    add_read("read_double", "recio_scan_only", false, read_recio_scan_only);
    add_read("read_double", "recio_convert_only", false, read_recio_convert_only<double>);
    add_read("read_double", "recio_text_convert_only", false, read_recio_text_convert_only<double>);
    add_read("read_double", "list_reader", false, read_list_reader<double>);
    add_read("read_double", "from_chars", false, read_from_chars<double>);
    add_read("read_double", "recio_from_chars", false, read_recio_from_chars<double>);
    add_read("read_double", "fast_float", false, read_fast_float<double>);
    add_read("read_double", "strtod", false, read_strtod<double>);
    add_read("read_single", "recio", true, read_recio<float>);
    add_read("read_single", "recio_convert_only", true, read_recio_convert_only<float>);
    add_read("read_single", "recio_text_convert_only", true, read_recio_text_convert_only<float>);
    add_read("read_single", "list_reader", true, read_list_reader<float>);
    add_read("read_single", "from_chars", true, read_from_chars<float>);
    add_read("read_single", "recio_from_chars", true, read_recio_from_chars<float>);
    add_read("read_single", "fast_float", true, read_fast_float<float>);
    add_read("read_single", "strtod", true, read_strtod<float>);

    add_write("write_double", "recio", false, write_recio<double>);
    add_write("write_double", "shortest_digits", false, write_shortest_digits<double>);
    add_write("write_double", "shortest_decimal", false, write_shortest_decimal<double>);
    add_write("write_double", "recio_to_chars", false, write_recio_to_chars<double>);
    add_write("write_double", "to_chars", false, write_to_chars<double>);
    add_write("write_double", "dragonbox_to_chars", false, write_dragonbox_to_chars<double>);
    add_write("write_double", "dragonbox_to_decimal", false, write_dragonbox_to_decimal<double>);
    add_write("write_double", "reference", false, write_reference<double>);
    add_write("write_single", "recio", true, write_recio<float>);
    add_write("write_single", "shortest_digits", true, write_shortest_digits<float>);
    add_write("write_single", "shortest_decimal", true, write_shortest_decimal<float>);
    add_write("write_single", "recio_to_chars", true, write_recio_to_chars<float>);
    add_write("write_single", "to_chars", true, write_to_chars<float>);
    add_write("write_single", "dragonbox_to_chars", true, write_dragonbox_to_chars<float>);
    add_write("write_single", "dragonbox_to_decimal", true, write_dragonbox_to_decimal<float>);
    add_write("write_single", "reference", true, write_reference<float>);

    auto field = [](const char* name, void (*fn)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond);
    };
    field("field_e12.4/wave/recio", field_exponent_recio);
    field("field_e12.4/wave/snprintf", field_exponent_snprintf);
    field("field_e12.4/wave/fmt", field_exponent_fmt);
    field("field_e12.4/wave/to_chars", field_exponent_to_chars);
    field("field_f8.4/moderate/recio", field_fixed_recio);
    field("field_f8.4/moderate/snprintf", field_fixed_snprintf);
    field("field_f8.4/moderate/fmt", field_fixed_fmt);
    field("field_f8.4/moderate/to_chars", field_fixed_to_chars);
}

// The benchmarks are worth something only if every implementation gives the same values.
int check_inputs() {
    int mismatches = 0;
    gathered g;
    for (int i = 0; i < read_input_count; ++i) {
        std::size_t k = 0;
        for (const std::string& s : read_input(i)) {
            gather(s, g);
            // Out of range, from_chars leaves the value alone: compare only what it converts.
            double d = 0;
            float f = 0;
            const bool d_ok = std::from_chars(s.data(), s.data() + s.size(), d).ec == std::errc{};
            const bool f_ok = std::from_chars(s.data(), s.data() + s.size(), f).ec == std::errc{};
            if ((d_ok && std::bit_cast<std::uint64_t>(recio::to_binary64(g.text)) !=
                             std::bit_cast<std::uint64_t>(d)) ||
                (f_ok && std::bit_cast<std::uint32_t>(recio::to_binary32(g.text)) !=
                             std::bit_cast<std::uint32_t>(f))) {
                std::fprintf(stderr, "conversion differs from std::from_chars: %s\n", s.c_str());
                ++mismatches;
            }
            // List input's scanner takes every input here as a plain number, alone or in its
            // record.
            recio::decimal_mantissa m, in_record;
            const char* const end = s.data() + s.size();
            const read_place& place = read_text(i).numbers[k++];
            const char* const after = recio::detail::scan_plain_real(place.record, place.first,
                                                                     place.record_end, in_record);
            if (recio::detail::scan_plain_real(s.data(), s.data(), end, m) != end ||
                after != place.first + s.size() || in_record.digits != m.digits ||
                in_record.exponent != m.exponent || in_record.negative != m.negative ||
                (d_ok && std::bit_cast<std::uint64_t>(recio::to_binary64(m)) !=
                             std::bit_cast<std::uint64_t>(d)) ||
                (f_ok && std::bit_cast<std::uint32_t>(recio::to_binary32(m)) !=
                             std::bit_cast<std::uint32_t>(f))) {
                std::fprintf(stderr, "plain scan and conversion differ: %s\n", s.c_str());
                ++mismatches;
            }
            // The values as read_recio (the scanner and conversion inline) and
            // read_recio_from_chars time them, each ending where the plain scan ended.
            auto same = [&](const char* end_d, double value_d, const char* end_f, float value_f) {
                return end_d == after && end_f == after &&
                       (!d_ok ||
                        std::bit_cast<std::uint64_t>(value_d) == std::bit_cast<std::uint64_t>(d)) &&
                       (!f_ok ||
                        std::bit_cast<std::uint32_t>(value_f) == std::bit_cast<std::uint32_t>(f));
            };
            double timed_d = 0;
            float timed_f = 0;
            const char* const end_d = recio::detail::scan_plain_value(place.record, place.first,
                                                                      place.record_end, timed_d);
            const char* const end_f = recio::detail::scan_plain_value(place.record, place.first,
                                                                      place.record_end, timed_f);
            if (!same(end_d, timed_d, end_f, timed_f)) {
                std::fprintf(stderr, "inline scan and conversion differ: %s\n", s.c_str());
                ++mismatches;
            }
            const char* const from_d =
                recio::from_chars(place.first, place.record_end, timed_d).ptr;
            const char* const from_f =
                recio::from_chars(place.first, place.record_end, timed_f).ptr;
            if (!same(from_d, timed_d, from_f, timed_f)) {
                std::fprintf(stderr, "recio::from_chars differs: %s\n", s.c_str());
                ++mismatches;
            }
        }
    }
    return mismatches;
}

}  // namespace

int main(int argc, char** argv) {
    if (check_inputs() != 0) return 1;
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
