// Whole-program robustness: mkbnd and rsum on random and hostile inputs. Whatever the input, a
// run ends by itself within the time limit, with status 0, 2 or 3 (never a signal), and leaves no
// file in its directory but fort.1 to fort.3 (rsum: none at all).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace {

using namespace recio::testing;

constexpr int run_timeout = 60;

struct program {
    const char* name;
    const char* path;
    std::set<std::string> allowed_files;
};

const program mkbnd{"mkbnd", MKBND_PATH, {"fort.1", "fort.2", "fort.3"}};
const program rsum{"rsum", RSUM_PATH, {}};

// Runs the program on the input file and checks the outcome every run must have; returns the
// result for checks of its own.
run_result run_hostile(const program& p, const fs::path& input, const std::string& what) {
    scratch_dir dir;
    const run_result r =
        run_program(p.path, dir, {.input_path = input, .timeout_seconds = run_timeout});
    EXPECT_FALSE(r.timed_out) << p.name << " on " << what << " did not end within " << run_timeout
                              << " s";
    EXPECT_TRUE(r.status == 0 || r.status == 2 || r.status == 3)
        << p.name << " on " << what << " ended with status " << r.status << "\n"
        << r.err.substr(0, 2000);
    for (const auto& e : fs::directory_iterator(dir.work()))
        EXPECT_TRUE(p.allowed_files.count(e.path().filename()) == 1)
            << p.name << " on " << what << " wrote " << e.path().filename();
    return r;
}

run_result run_hostile_text(const program& p, const std::string& input, const std::string& what) {
    scratch_dir holder;
    const fs::path file = holder.root / "input";
    write_file(file, input);
    return run_hostile(p, file, what);
}

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out.append(s);
    return out;
}

// A data set for rsum around the given arrays text.
std::string rsum_set(const std::string& header, const std::string& arrays) {
    return "hostile set\n" + header + "\n" + arrays;
}

struct hostile_case {
    const char* name;
    std::string text;
};

std::vector<hostile_case> hostile_texts() {
    const std::string digits = repeat("7", 100000);
    return {
        {"NUL bytes", std::string("1 2\n\0\0\0 3\n4\0 5\n", 16)},
        {"NUL inside a number", std::string("1\0"
                                            "5 2\n",
                                            6)},
        {"bytes above 0x7F", "1 2\n\xff\xfe 3\n\x80\xc3\xa9 4\n"},
        {"lone carriage returns", "1\r2\r3 4\r\r\n5\r 6\r"},
        {"carriage return line ends", "1 2\r\n3 4\r\n"},
        {"100000-digit integer part", digits + " " + digits + "\n"},
        {"100000-digit fraction", "0." + digits + " ." + digits + "\n"},
        {"100000 leading zeros", repeat("0", 100000) + "1 " + repeat("0", 100000) + ".5\n"},
        {"50-digit exponents", "1e" + repeat("9", 50) + " 1e-" + repeat("9", 50) + "\n"},
        {"50-digit exponents on long mantissas",
         digits + "e-" + repeat("8", 50) + " ." + digits + "d+" + repeat("1", 50) + "\n"},
        {"huge repeat counts", "99999999999999999999*1 2\n2147483647*3\n200000000*\n"},
        {"zero repeat count", "0*1 2\n"},
        {"stray separators", ",,,,/ ,/,\n**\n*1\n"},
        {"unterminated nan", "nan( 1\n-inf(\n+nan(ffff\n"},
        {"signs only", "+ - +- -+ . -. +.e\n"},
        {"integers past 32 bits", "3 1e0 0\n9999999999 1\n"},
        {"no final line feed", "1 2\n3 4"},
        {"only blanks", repeat(" \t", 5000)},
    };
}

std::string random_bytes(std::mt19937& gen, std::size_t n) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(byte(gen));
    return s;
}

// Random text from the characters numbers are made of, so that the readers get deep.
std::string random_numberish(std::mt19937& gen, std::size_t n) {
    static constexpr std::string_view alphabet =
        "0123456789012345678901234567890.+-eEdD*/, \t\n\rn";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string s(n, ' ');
    for (char& c : s) c = alphabet[pick(gen)];
    return s;
}

TEST(robustness, hostile_texts_on_both_programs) {
    for (const hostile_case& c : hostile_texts()) {
        run_hostile_text(mkbnd, c.text, c.name);
        // For rsum the text is the arrays of a set, its title, and its header.
        run_hostile_text(rsum, rsum_set("3 0.1 0", c.text), c.name + std::string(" (arrays)"));
        run_hostile_text(rsum, c.text, c.name + std::string(" (title)"));
        run_hostile_text(rsum, "title\n" + c.text, c.name + std::string(" (header)"));
    }
}

TEST(robustness, long_numbers_are_read_exactly) {
    // One 100000-digit value next to its rounding boundary: the echo must be the nearest double.
    const std::string near_one = "0." + repeat("9", 100000);
    scratch_dir holder;
    const fs::path file = holder.root / "input";
    write_file(file, near_one + " 1e-" + repeat("0", 49) + "1\n");
    scratch_dir dir;
    const run_result r = run_program(mkbnd.path, dir, {.input_path = file, .timeout_seconds = 60});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.work() / "fort.1"), " 1. 0.1\n");
}

TEST(robustness, rsum_headers_out_of_range) {
    const std::vector<hostile_case> headers = {
        {"negative count", "-5 0.1 0\n1 2\n"},
        {"count at the capacity's edge", "10001 0.1 0\n"},
        {"largest count", "2147483647 1 1\n"},
        {"count past 32 bits", "2147483648 1 1\n"},
        {"infinite step", "2 inf -inf\n1 2\n3 4\n"},
        {"NaN step", "2 nan nan\n1 2\n3 4\n"},
        {"huge step", "3 1e38 0\n1e30 1e30 1e30\n1 1 1\n"},
        {"zero values", "3 0 0\n0 0 0\n0 0 0\n"},
    };
    for (const hostile_case& c : headers) run_hostile_text(rsum, "title\n" + c.text, c.name);
}

TEST(robustness, random_bytes) {
    std::mt19937 gen(20240611);
    const int runs = sanitized ? 6 : 20;
    for (int i = 0; i < runs; ++i) {
        const std::string bytes = random_bytes(gen, 1 + gen() % 20000);
        run_hostile_text(mkbnd, bytes, "random bytes #" + std::to_string(i));
        run_hostile_text(rsum, bytes, "random bytes #" + std::to_string(i));
        const std::string numbers = random_numberish(gen, 1 + gen() % 20000);
        run_hostile_text(mkbnd, numbers, "random number text #" + std::to_string(i));
        run_hostile_text(rsum, rsum_set(std::to_string(gen() % 200) + " 0.1 0", numbers),
                         "random number text #" + std::to_string(i));
    }
}

TEST(robustness, a_million_tiny_records) {
    const std::size_t count = sanitized ? 100000 : 1000000;
    const run_result m = run_hostile_text(mkbnd, repeat("1\n", count), "tiny records");
    EXPECT_EQ(m.status, 3);  // half a million pairs: past the capacity
    const run_result e = run_hostile_text(mkbnd, repeat("\n", count), "empty records");
    EXPECT_EQ(e.status, 0);
    run_hostile_text(rsum, repeat("t\n0 1 0\n\n\n", count / 4), "tiny sets");
}

TEST(robustness, a_100_megabyte_line) {
    // Under the sanitizers a tenth of it keeps the run reasonable.
    const std::size_t size = sanitized ? 10'000'000 : 100'000'000;
    scratch_dir holder;
    const fs::path digits_file = holder.root / "digits";
    const fs::path pairs_file = holder.root / "pairs";
    {
        std::FILE* f = std::fopen(digits_file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string chunk(1 << 20, '3');
        for (std::size_t done = 0; done < size; done += chunk.size())
            std::fwrite(chunk.data(), 1, chunk.size(), f);
        std::fputs(" 1\n2 2\n", f);
        std::fclose(f);
        f = std::fopen(pairs_file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string pairs = repeat("1 2 ", (1 << 20) / 4);
        for (std::size_t done = 0; done < size; done += pairs.size())
            std::fwrite(pairs.data(), 1, pairs.size(), f);
        std::fputs("\n3 4\n", f);
        std::fclose(f);
    }
    // One number of a hundred million digits, far past the largest double.
    {
        scratch_dir dir;
        const run_result r = run_program(
            mkbnd.path, dir, {.input_path = digits_file, .timeout_seconds = run_timeout});
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir.work() / "fort.1"), " +Inf 1.\n 2. 2.\n");
    }
    // A line of many pairs: only the first pair of the line is taken.
    {
        scratch_dir dir;
        const run_result r = run_program(
            mkbnd.path, dir, {.input_path = pairs_file, .timeout_seconds = run_timeout});
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir.work() / "fort.1"), " 1. 2.\n 3. 4.\n");
    }
    run_hostile(rsum, digits_file, "a 100 MB title");
    run_hostile(rsum, pairs_file, "a 100 MB title of pairs");
}

}  // namespace
