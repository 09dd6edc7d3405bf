// The usual exponent field written straight into a caller's buffer, for record assembly in place.
#pragma once

#include <cstddef>

namespace recio::detail {

// How far past the field's w characters usual_exponent_text may store.
inline constexpr std::size_t exponent_text_slack = 16;

// Writes the w characters that put_exponent_field(out, x, w, d, k) appends at out, which has
// room for w + exponent_text_slack, and returns true, when the field has the usual shape; else
// returns false and what it stored at out means nothing. Exact as put_exponent_field is.
bool usual_exponent_text(char* out, double x, int w, int d, int k);

}  // namespace recio::detail
