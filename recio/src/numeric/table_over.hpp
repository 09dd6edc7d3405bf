// Tables of a function over a range of integers, built at compile time.
#pragma once

#include <array>
#include <cstddef>

namespace recio::detail {

// The table of f(i) for i from First to Last, entry i - First, for tables built at compile time.
template <int First, int Last, class F>
constexpr auto table_over(F f) {
    std::array<decltype(f(First)), std::size_t(Last - First + 1)> table{};
    for (int i = First; i <= Last; ++i) table[std::size_t(i - First)] = f(i);
    return table;
}

}  // namespace recio::detail
