// A choice made without a branch, for the places where the choice follows no pattern in the data
// and a mispredicted branch would cost more than computing both sides.
#pragma once

namespace recio::detail {

// The first of two values as a conditional move rather than a branch: the empty asm keeps both
// computed ahead of the choice, so that the compiler has nothing left to branch around.
template <typename T>
[[gnu::always_inline]] inline T select(bool which, T if_true, T if_false) {
    asm("" : "+r"(if_true), "+r"(if_false));
    return which ? if_true : if_false;
}

}  // namespace recio::detail
