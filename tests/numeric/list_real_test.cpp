#include "numeric/list_real.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The bounded form writes render_list_real's text where it fits in the room given, and nothing
// at all where it does not: for every room from none to more than render_list_real needs, no
// byte at or past the end is touched, and a text of n characters fits a room of n exactly.
template <typename Real>
void check_every_room(Real value, const std::string& expected) {
    constexpr char untouched = '\x5a';
    char whole[recio::detail::list_real_max];
    ASSERT_EQ(std::string(whole, recio::detail::render_list_real(value, whole)), expected);
    for (std::size_t room = 0; room <= recio::detail::list_real_max + 1; ++room) {
        char buffer[2 * recio::detail::list_real_max];
        std::memset(buffer, untouched, sizeof buffer);
        char* const end = recio::detail::render_list_real_within(buffer, buffer + room, value);
        const std::string label = expected + " in " + std::to_string(room);
        if (room < expected.size()) {
            EXPECT_EQ(end, nullptr) << label;
            EXPECT_EQ(std::string(buffer, room), std::string(room, untouched)) << label;
        } else {
            ASSERT_EQ(end, buffer + expected.size()) << label;
            EXPECT_EQ(std::string(buffer, expected.size()), expected) << label;
        }
        for (std::size_t i = room; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], untouched) << label << ", byte " << i;
    }
}

TEST(list_real, bounded_text_fits_its_room_or_is_not_written) {
    struct double_case {
        double value;
        const char* text;
    };
    const std::vector<double_case> doubles = {
        {-1.2345678901234567e-6, "-0.0000012345678901234567"},  // the longest text
        {-std::numeric_limits<double>::max(), "-1.7976931348623157E+308"},
        {std::numeric_limits<double>::denorm_min(), "5.E-324"},  // left to the exact method
        {0.04, "0.04"},
        {-0.0, "-0."},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const auto& c : doubles) check_every_room(c.value, c.text);
    struct float_case {
        float value;
        const char* text;
    };
    const std::vector<float_case> floats = {
        {-1.23456789e-6f, "-0.0000012345679"},
        {-std::numeric_limits<float>::max(), "-3.4028235E+38"},
        {std::numeric_limits<float>::denorm_min(), "1.E-45"},
        {1e7f, "1.E+7"},
        {0.0f, "0."},
    };
    for (const auto& c : floats) check_every_room(c.value, c.text);
}

}  // namespace
