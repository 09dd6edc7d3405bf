// The public decimal corpus: every string that list input takes as one real must convert to the
// correctly rounded binary32 and binary64 given beside it, in a statement, with from_chars and
// with read_numbers.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io_fixture.hpp"
#include "recio/list_input.hpp"
#include "recio/numbers.hpp"

namespace {

namespace fs = std::filesystem;

struct corpus_entry {
    std::uint32_t f32;
    std::uint64_t f64;
    std::string text;
    std::string file;
};

std::vector<corpus_entry> load_corpus() {
    std::vector<corpus_entry> entries;
    for (const auto& e : fs::directory_iterator(fs::path(RECIO_TEST_DATA) / "parse-number-fxx")) {
        if (e.path().extension() != ".txt") continue;
        std::ifstream f(e.path());
        std::string f16, f32, f64, f128, text;
        while (f >> f16 >> f32 >> f64 >> f128) {
            std::getline(f, text);
            text.erase(0, text.find_first_not_of(' '));
            entries.push_back({static_cast<std::uint32_t>(std::stoul(f32, nullptr, 16)),
                               std::stoull(f64, nullptr, 16), text, e.path().filename()});
        }
    }
    return entries;
}

// A string with a separator in it would be several values, not one.
bool is_one_item(const std::string& s) {
    return !s.empty() && s.find_first_of(" \t,/\r") == std::string::npos;
}

template <typename Real, typename Bits>
void expect_value(Real value, Bits want, const corpus_entry& e) {
    if (std::isnan(std::bit_cast<Real>(want))) {
        EXPECT_TRUE(std::isnan(value)) << e.file << ": " << e.text;
    } else {
        EXPECT_EQ(std::bit_cast<Bits>(value), want) << e.file << ": " << e.text;
    }
}

template <typename Real, typename Bits>
void check_corpus(Bits corpus_entry::*expected) {
    const auto corpus = load_corpus();
    ASSERT_GT(corpus.size(), 50000u) << "corpus not found under " << RECIO_TEST_DATA;
    std::vector<const corpus_entry*> items;
    std::string input;
    for (const auto& e : corpus) {
        if (!is_one_item(e.text)) continue;
        items.push_back(&e);
        input += e.text;
        input += '\n';
    }
    recio::testing::standard_units io(input);
    std::size_t compared = 0, rejected = 0;
    std::vector<const corpus_entry*> taken;
    std::string taken_text;
    for (const corpus_entry* e : items) {
        Real value = 0;
        recio::list_reader r;
        r.start(5, {"corpus", 1}, {.error = true, .end = true});
        if constexpr (sizeof(Real) == 4)
            r.get_single(value);
        else
            r.get_double(value);
        const recio::read_status s = r.finish();
        ASSERT_NE(s, recio::read_status::end) << e->text;
        if (s == recio::read_status::error) {
            ++rejected;
            continue;
        }
        ++compared;
        const Bits want = e->*expected;
        // from_chars takes the whole text and gives the same value as list input.
        Real parsed = 0;
        const char* const end = e->text.data() + e->text.size();
        EXPECT_EQ(recio::from_chars(e->text.data(), end, parsed).ptr, end) << e->text;
        expect_value(parsed, want, *e);
        expect_value(value, want, *e);
        taken.push_back(e);
        taken_text += e->text;
        taken_text += '\n';
    }
    std::printf("compared %zu strings, %zu not taken by list input\n", compared, rejected);
    EXPECT_GT(compared, 45000u);
    // read_numbers of all the texts list input took, one a line.
    const std::vector<Real> values = recio::read_numbers<Real>(taken_text);
    ASSERT_EQ(values.size(), taken.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        expect_value(values[i], taken[i]->*expected, *taken[i]);
}

// The conversion must not depend on the floating-point rounding mode.
class corpus_under_rounding : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { ASSERT_EQ(std::fesetround(GetParam()), 0); }
    void TearDown() override { std::fesetround(FE_TONEAREST); }
};

TEST_P(corpus_under_rounding, binary64) {
    check_corpus<double>(&corpus_entry::f64);
}
TEST_P(corpus_under_rounding, binary32) {
    check_corpus<float>(&corpus_entry::f32);
}

INSTANTIATE_TEST_SUITE_P(modes, corpus_under_rounding,
                         ::testing::Values(FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO));

}  // namespace
