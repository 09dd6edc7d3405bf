// The shortest-digit procedure of list output carried out step by step on exact big integers.
// Slow and literal; the fast shortest_digits is compared against it.
#pragma once

#include <recio/shortest_digits.hpp>

namespace recio::reference {

// The result of recio::shortest_digits for a finite non-zero v (its sign is ignored).
decimal_digits shortest_digits_reference(float v);
decimal_digits shortest_digits_reference(double v);

}  // namespace recio::reference
