#include "recio/list_output.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "io_fixture.hpp"
#include "list_real_reference.hpp"
#include "mismatch_report.hpp"
#include "numeric/list_real.hpp"
#include "record/unit_table.hpp"

namespace {

using recio::list_writer;
using recio::testing::standard_units;

// Runs one list output statement on unit 6 and returns what reached standard output.
std::string record_of(const std::function<void(list_writer&)>& items) {
    standard_units io("");
    list_writer w;
    w.start(6, {"test", 1});
    items(w);
    w.finish();
    io.close();
    return io.output.contents();
}

struct record_case {
    const char* name;
    std::function<void(list_writer&)> items;
    const char* record;
};

TEST(list_output, records_have_the_lead_in_rules) {
    const std::vector<record_case> cases = {
        {"integer", [](list_writer& w) { w.put_integer(627); }, " 627\n"},
        {"header",
         [](list_writer& w) {
             w.put_integer(627);
             w.put_double(static_cast<double>(0.04f));
             w.put_integer(0);
         },
         " 627 0.03999999910593033 0\n"},
        {"text", [](list_writer& w) { w.put_text("&"); }, " &\n"},
        {"capacity message",
         [](list_writer& w) {
             w.put_text(" Only room to read in ");
             w.put_integer(10000);
             w.put_text(" potential");
             w.put_text(" points, not ");
             w.put_integer(12345);
         },
         "  Only room to read in  10000  potential points, not  12345\n"},
        {"count line",
         [](list_writer& w) {
             w.put_text("number of points =");
             w.put_integer(100);
             w.put_text(", spacing =");
             w.put_double(0.1);
         },
         " number of points = 100 , spacing = 0.1\n"},
        {"integers",
         [](list_writer& w) {
             w.put_integer(-5);
             w.put_integer(0);
             w.put_integer(std::numeric_limits<std::int32_t>::min());
         },
         " -5 0 -2147483648\n"},
        {"trailing blanks",
         [](list_writer& w) {
             w.put_text("ab  ");
             w.put_integer(3);
         },
         " ab   3\n"},
        {"empty texts",
         [](list_writer& w) {
             w.put_text("ab");
             w.put_text("cd");
             w.put_text("");
             w.put_integer(1);
             w.put_text("");
             w.put_text("x");
         },
         " abcd 1 x\n"},
        {"singles",
         [](list_writer& w) {
             w.put_single(0.0f);
             w.put_single(0.0f);
             w.put_single(4.0f);
         },
         " 0. 0. 4.\n"},
        {"control characters", [](list_writer& w) { w.put_text("a\tb\a"); }, " a\tb\a\n"},
        {"no item", [](list_writer&) {}, "\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(record_of(c.items), c.record) << c.name;
}

struct real_case {
    double value;
    const char* as_single;  // nullptr where the value is not a single
    const char* as_double;
};

std::string render(double v) {
    char buf[recio::detail::list_real_max];
    return std::string(buf, recio::detail::render_list_real(v, buf));
}
std::string render(float v) {
    char buf[recio::detail::list_real_max];
    return std::string(buf, recio::detail::render_list_real(v, buf));
}

TEST(list_output, reals_are_placed_by_their_shortest_exponent) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<real_case> cases = {
        {0.04, "0.04", "0.04"},
        {0.5, "0.5", "0.5"},
        {1.0, "1.", "1."},
        {627.0, "627.", "627."},
        {123.456, "123.456", "123.456"},
        {1e6, "1000000.", "1000000."},
        {9999999.0, "9999999.", "9999999."},
        {1e7, "1.E+7", "1.E+7"},
        {12345678.0, "1.2345678E+7", "1.2345678E+7"},
        {1e10, "1.E+10", "1.E+10"},
        {16777216.0, "1.6777216E+7", "1.6777216E+7"},
        {1e-5, "0.00001", "0.00001"},
        {1e-6, "0.000001", "0.000001"},
        {1e-7, "1.E-7", "1.E-7"},
        {-1.5e-10, "-1.5E-10", "-1.5E-10"},
        {0.0, "0.", "0."},
        {-0.0, "-0.", "-0."},
        {1e23, "1.E+23", "1.E+23"},
        {inf, "+Inf", "+Inf"},
        {-inf, "-Inf", "-Inf"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN", "NaN"},
        {-std::numeric_limits<double>::quiet_NaN(), "NaN", "NaN"},
        {std::numeric_limits<double>::max(), nullptr, "1.7976931348623157E+308"},
        {std::numeric_limits<double>::denorm_min(), nullptr, "5.E-324"},
        {1000000000000000.25, nullptr, "1.0000000000000003E+15"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render(c.value), c.as_double) << c.as_double;
        if (c.as_single != nullptr) {
            EXPECT_EQ(render(static_cast<float>(c.value)), c.as_single) << c.as_single;
        }
    }
    EXPECT_EQ(render(1.0f / 3.0f), "0.33333334");
    EXPECT_EQ(render(1.0 / 3.0), "0.3333333333333333");
    EXPECT_EQ(render(static_cast<double>(0.04f)), "0.03999999910593033");
    EXPECT_EQ(render(std::numeric_limits<float>::max()), "3.4028235E+38");
    EXPECT_EQ(render(std::numeric_limits<float>::denorm_min()), "1.E-45");
    EXPECT_EQ(render(17.0f / 1024.0f), "0.016601563");
    EXPECT_EQ(render(std::bit_cast<float>(0x7fc12345u)), "NaN");
}

// Sanitizers slow the reference down by an order of magnitude.
#if defined(__SANITIZE_ADDRESS__)
constexpr int random_double_count = 20'000;
constexpr int per_exponent_and_length = 1;
#else
constexpr int random_double_count = 300'000;
constexpr int per_exponent_and_length = 4;
#endif

// Compares render_list_real with the text built from the exact reference digits, and checks that
// rendering stores nothing past list_real_max bytes.
class render_check {
  public:
    void check(double v) {
        constexpr std::size_t guard = 32;
        constexpr char untouched = '\x5a';
        char buffer[recio::detail::list_real_max + guard];
        std::memset(buffer, untouched, sizeof buffer);
        const std::string fast(buffer, recio::detail::render_list_real(v, buffer));
        const std::string expected = recio::reference::list_real_reference(v);
        bool clean = true;
        for (std::size_t i = recio::detail::list_real_max; i < sizeof buffer; ++i)
            clean = clean && buffer[i] == untouched;
        report_.count(fast == expected && clean, [&] {
            char bits[32];
            std::snprintf(bits, sizeof bits, "%016llx",
                          static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
            return std::string(bits) + ": fast " + fast + ", reference " + expected +
                   (clean ? "" : ", stored past list_real_max");
        });
    }
    void expect_none() const { report_.expect_none(); }

  private:
    mismatch_report report_;
};

TEST(list_output, doubles_match_the_reference_text) {
    render_check c;
    std::mt19937_64 rng(64);
    // Random bit patterns, both signs, every special value among them by chance or below.
    for (int i = 0; i < random_double_count; ++i) c.check(std::bit_cast<double>(rng()));
    const double specials[] = {0.0, -0.0, std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
    for (const double v : specials) c.check(v);
    // Every decimal exponent with every digit count: each form and length of the text.
    std::uint64_t low = 1;
    for (int length = 1; length <= 17; ++length, low *= 10) {
        for (int exponent = -324; exponent <= 308; ++exponent) {
            for (int i = 0; i < per_exponent_and_length; ++i) {
                const std::uint64_t d = low + rng() % (9 * low);
                const std::string decimal =
                    std::to_string(d) + "e" + std::to_string(exponent - length + 1);
                const double v = std::strtod(decimal.c_str(), nullptr);
                if (v == 0 || !std::isfinite(v)) continue;
                c.check(i % 2 == 0 ? v : -v);
            }
        }
    }
    // Powers of two and their neighbours (unequal gaps, subnormals), the ends of the range, and
    // quarter ties, which the fast method leaves to its checked path.
    for (int i = -1074; i <= 1023; ++i) {
        const double v = std::ldexp(1.0, i);
        c.check(v);
        c.check(-std::nextafter(v, 0.0));
        c.check(std::nextafter(v, 2 * v));
    }
    for (std::uint64_t i = 1; i <= 1000; ++i) {
        c.check(std::bit_cast<double>(i));
        c.check(std::bit_cast<double>(
            std::bit_cast<std::uint64_t>(std::numeric_limits<double>::max()) - i + 1));
    }
    for (std::uint64_t n = std::uint64_t{1} << 49; n < std::uint64_t{1} << 50; n += 998'244'353) {
        c.check(double(n) + 0.25);
        c.check(-(double(n) + 0.75));
    }
    c.expect_none();
}

// Records are assembled in the unit's held output while they fit there, and moved to the
// unit's record otherwise; the bytes written are the same either way.
TEST(list_output, records_past_the_held_output_are_written_whole) {
    standard_units io("");
    std::string expected;
    list_writer w;
    for (int i = 0; i < 3000; ++i) {
        const double r = 0.001 * i, v = -1.0 / (i + 1);
        const float s = static_cast<float>(v);
        w.start(6, {"test", 1});
        w.put_double(r);
        w.put_double(v);
        w.put_single(s);
        w.put_integer(i);
        w.put_text("x");
        w.put_text("y");
        w.finish();
        expected +=
            " " + render(r) + " " + render(v) + " " + render(s) + " " + std::to_string(i) + " xy\n";
        if (i % 700 == 0) {
            // A record longer than the whole held output, its text first and then numbers.
            const std::string text(recio::detail::stream_buffer_size + 100, 'a');
            w.start(6, {"test", 2});
            w.put_text(text);
            for (int k = 0; k < 50; ++k) w.put_double(k + 0.5);
            w.finish();
            expected += " " + text;
            for (int k = 0; k < 50; ++k) expected += " " + render(k + 0.5);
            expected += "\n";
            // Numbers that reach past the held output in the middle of the record.
            w.start(6, {"test", 3});
            for (int k = 0; k < 2000; ++k) w.put_double(1.0 / (k + 3));
            w.finish();
            expected += "";
            for (int k = 0; k < 2000; ++k) expected += " " + render(1.0 / (k + 3));
            expected += "\n";
        }
    }
    io.close();
    EXPECT_EQ(io.output.contents(), expected);
}

// A record begun with the held output full or nearly so, where the place of its line feed or of
// a number rendered in place decides whether it can be built there.
TEST(list_output, records_after_a_nearly_full_held_output) {
    const std::function<void(list_writer&)> items[] = {
        [](list_writer&) {},
        [](list_writer& w) { w.put_text("x"); },
        [](list_writer& w) { w.put_double(0.1); },
        [](list_writer& w) {
            w.put_integer(7);
            w.put_single(-2.5f);
            w.put_text("ab");
        },
    };
    constexpr std::size_t m = recio::detail::list_real_max;
    const std::size_t gaps[] = {0, 1, 2, 3, m, m + 1, m + 2, m + 3};
    for (std::size_t gap : gaps) {
        for (const auto& put : items) {
            // The first record with its lead-in blank and line feed leaves gap bytes free.
            const std::string filler(recio::detail::stream_buffer_size - gap - 2, 'f');
            standard_units io("");
            list_writer w;
            w.start(6, {"test", 1});
            w.put_text(filler);
            w.finish();
            w.start(6, {"test", 2});
            put(w);
            w.finish();
            io.close();
            const std::string first = " " + filler + "\n";
            const std::string second = record_of(put);
            EXPECT_TRUE(io.output.contents() == first + second) << "gap " << gap;
        }
    }
}

// A terminal is written at once, a record at a time, from the unit's record.
TEST(list_output, terminal_records_are_written_at_once) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios raw{};
    ASSERT_EQ(::tcgetattr(terminal, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &raw), 0);
    {
        standard_units io("");
        recio::init_units(io.input.fd, terminal, io.error.fd);
        list_writer w;
        w.start(6, {"test", 1});
        w.put_double(1.5);
        w.put_integer(2);
        w.finish();
        w.start(6, {"test", 2});
        w.put_text("&");
        w.finish();
        // Before any close: already written. The terminal may hand the bytes over in pieces.
        const std::string expected = " 1.5 2\n &\n";
        std::string got;
        pollfd ready{master, POLLIN, 0};
        while (got.size() < expected.size() && ::poll(&ready, 1, 2000) > 0) {
            char buf[64];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(got, expected);
        recio::init_units(io.input.fd, io.output.fd, io.error.fd);
    }
    ::close(terminal);
    ::close(master);
}

// Once a statement is finished, a second finish or a put before the next start writes nothing:
// a cleanup path that finishes again must not repeat or spoil the record. Both ends of a record:
// in place in the held output, and past it.
TEST(list_output, nothing_is_written_between_finish_and_the_next_start) {
    for (const std::size_t length : {std::size_t{3}, std::size_t{40000}}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'a');
        standard_units io("");
        list_writer w;
        w.start(6, {"test", 1});
        w.put_text(text);
        w.finish();
        w.finish();
        w.put_integer(2);
        w.put_text("x");
        w.put_double(0.5);
        w.finish();
        w.start(6, {"test", 2});
        w.put_integer(3);
        w.finish();
        io.close();
        EXPECT_EQ(io.output.contents(), " " + text + "\n 3\n");
    }
}

// A writer starts outside a statement: its puts and finish before the first start write
// nothing, also in storage that held zeros before.
TEST(list_output, nothing_is_written_before_the_first_start) {
    standard_units io("");
    alignas(list_writer) unsigned char storage[sizeof(list_writer)];
    std::memset(storage, 0, sizeof storage);
    list_writer* const w = new (storage) list_writer;
    w->put_integer(2);
    w->put_double(0.5);
    w->put_text("x");
    w->finish();
    w->start(6, {"test", 1});
    w->put_integer(3);
    w->finish();
    w->~list_writer();
    io.close();
    EXPECT_EQ(io.output.contents(), " 3\n");
}

TEST(list_output, record_limit_fails_at_the_item_that_passes_it) {
    // Each kind of item, the reals on their own paths as well.
    const std::function<void(list_writer&)> items[] = {
        [](list_writer& w) { w.put_integer(5); },
        [](list_writer& w) { w.put_single(5.0f); },
        [](list_writer& w) { w.put_double(5.0); },
    };
    for (const auto& put : items) {
        EXPECT_EXIT(
            {
                standard_units io("");
                recio::init_units(io.input.fd, io.output.fd, 2);
                recio::detail::units().record_limit = 8;
                list_writer w;
                w.start(6, {"prog", 9});
                w.put_text("1234567");  // with its lead-in, exactly 8 characters
                put(w);
                w.finish();
                std::exit(0);
            },
            ::testing::ExitedWithCode(recio::exit_fatal_io),
            "At line 9 of file prog \\(Unit 6\\)\n.*: Writing more data than the record size "
            "\\(RECL\\)\n");
    }
}

}  // namespace
