// The grid's interpolation resumes each stencil search where the last one ended: for radii that
// do not decrease it must give, bit for bit, what a search from the start gives, whatever the
// order of the table.
#include "fival.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct table_case {
    std::string name;
    std::vector<double> r;
};

std::vector<double> ascending(int n, double step) {
    std::vector<double> r(n);
    for (int k = 0; k < n; ++k) r[k] = step * (k + 1);
    return r;
}

std::vector<double> shuffled(int n, unsigned seed) {
    std::vector<double> r = ascending(n, 0.25);
    std::shuffle(r.begin(), r.end(), std::mt19937(seed));
    return r;
}

std::vector<table_case> table_cases() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> with_nan = ascending(40, 0.3);
    with_nan[5] = with_nan[17] = nan;
    std::vector<double> descending = ascending(30, 0.4);
    std::reverse(descending.begin(), descending.end());
    std::vector<double> zigzag = ascending(50, 0.2);
    for (std::size_t k = 1; k < zigzag.size(); k += 2) zigzag[k] = zigzag[k - 1] - 3.0;
    return {
        {"ascending", ascending(400, 0.05)},
        {"shuffled", shuffled(200, 7)},
        {"shuffled_again", shuffled(33, 11)},
        {"descending", descending},
        {"zigzag", zigzag},
        {"repeated_radii", {0.5, 0.5, 0.5, 1.0, 1.0, 2.0, 2.0, 2.0, 3.0, 3.0}},
        {"with_nan", with_nan},
        {"one_entry", {1.0}},
        {"two_entries", {1.0, 2.0}},
        {"three_entries", {2.0, 1.0, 3.0}},
        {"four_entries", {1.0, 3.0, 2.0, 4.0}},
    };
}

TEST(fival, a_resumed_search_gives_what_a_new_one_gives) {
    for (const table_case& c : table_cases()) {
        const int n = static_cast<int>(c.r.size());
        // The arrays hold at least four entries, zero past the table, as mkbnd's do.
        std::vector<double> r(c.r), y(c.r.size());
        r.resize(std::max<std::size_t>(r.size(), 4), 0.0);
        y.resize(r.size(), 0.0);
        for (int k = 0; k < n; ++k) y[k] = std::sin(0.7 * k) + 2.0;
        // Radii from below the table to past its end, some repeated, as a grid and jumps.
        std::vector<double> radii;
        for (int k = 0; k <= 700; ++k) radii.push_back(0.04 * k);
        const std::size_t grid_end = radii.size();
        for (const double x : {30.0, 30.0, 45.5, 100.0}) radii.push_back(x);
        mkbnd::stencil_search resumed;
        for (std::size_t k = 0; k < radii.size(); ++k) {
            const double x = radii[k];
            mkbnd::stencil_search fresh;
            const double expected = mkbnd::fival(x, r.data(), y.data(), n, 0.306, fresh);
            const double got = mkbnd::fival(x, r.data(), y.data(), n, 0.306, resumed);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
                << c.name << " at radius " << x << (k < grid_end ? " (grid)" : "");
        }
    }
}

}  // namespace
