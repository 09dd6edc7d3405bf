// Fuzz target: arbitrary binary32 and binary64 bit patterns through the real renderings.
//
// List output then list input must give back the same value (any NaN reads back as a NaN), and
// the exponent and fixed-point fields (w, d and k from the input, in small ranges) must match
// the exact big-integer reference in tests/reference.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "field_reference.hpp"
#include "numeric/list_real.hpp"
#include "recio/list_input.hpp"
#include "recio/list_output.hpp"
#include "recio/real_fields.hpp"
#include "recio/units.hpp"

namespace {

// Opened once and shared by each round trip: the memory file carries the rendered text to the
// reader, and the null descriptor takes the other two units. A failed open aborts, since no check
// could run without them.
struct descriptors {
    int input = -1, null = -1;
    descriptors() {
        input = ::memfd_create("fuzz-reals", 0);
        null = ::open("/dev/null", O_WRONLY);
        if (input < 0 || null < 0) std::abort();
    }
};

// The bit pattern as an unsigned integer of the same width, so that a comparison tells -0 from +0,
// which == on the reals would not.
template <typename Real>
auto bits_of(Real v) {
    return std::bit_cast<std::conditional_t<sizeof(Real) == 4, std::uint32_t, std::uint64_t>>(v);
}

template <typename Real>
void round_trip(const descriptors& fds, Real value) {
    // The extra byte is for the newline that ends the record. It takes the place of a terminator,
    // so the report below prints the text by its length.
    char text[recio::detail::list_real_max + 1];
    const std::size_t n = recio::detail::render_list_real(value, text);
    if (n == 0 || n > recio::detail::list_real_max) std::abort();
    text[n] = '\n';
    // Truncating first removes the tail of a longer earlier text. pwrite does not move the file
    // offset, so the seek is what puts the reader at the start.
    if (::ftruncate(fds.input, 0) != 0 ||
        ::pwrite(fds.input, text, n + 1, 0) != static_cast<ssize_t>(n + 1))
        std::abort();
    ::lseek(fds.input, 0, SEEK_SET);
    recio::init_units(fds.input, fds.null, fds.null);
    Real back = 0;
    recio::list_reader r;
    r.start(5, {"fuzz", 1}, {.error = true, .end = true});
    if constexpr (sizeof(Real) == sizeof(float))
        r.get_single(back);
    else
        r.get_double(back);
    const recio::read_status status = r.finish();
    recio::close_units();
    // A NaN has to come back only as some NaN; its sign and payload may differ. Any other value
    // must match bit for bit.
    const bool same = std::isnan(value) ? std::isnan(back) : bits_of(back) == bits_of(value);
    if (status != recio::read_status::ok || !same) {
        std::fprintf(stderr, "list output \"%.*s\" read back %s as %a (value %a)\n",
                     static_cast<int>(n), text,
                     status == recio::read_status::ok ? "ok" : "with a failure",
                     static_cast<double>(back), static_cast<double>(value));
        std::abort();
    }
}

template <typename Real>
void fields(Real value, int w, int d, int k) {
    // Widening a binary32 to double is exact, so one reference serves both types.
    const double exact = static_cast<double>(value);
    std::string got;
    recio::put_exponent_field(got, value, w, d, k);
    std::string want = recio::reference::exponent_field(exact, w, d, k);
    if (got != want) {
        std::fprintf(stderr, "%s %a in E%d.%d, scale %d: \"%s\", reference \"%s\"\n",
                     sizeof(Real) == 4 ? "binary32" : "binary64", exact, w, d, k, got.c_str(),
                     want.c_str());
        std::abort();
    }
    // Emptied so that the next comparison sees the fixed-point field alone.
    got.clear();
    recio::put_fixed_field(got, value, w, d);
    want = recio::reference::fixed_field(exact, w, d);
    if (got != want) {
        std::fprintf(stderr, "%s %a in F%d.%d: \"%s\", reference \"%s\"\n",
                     sizeof(Real) == 4 ? "binary32" : "binary64", exact, w, d, got.c_str(),
                     want.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static descriptors fds;
    // Eight bytes for the binary64 and four for the binary32; a shorter input has no complete pair
    // of values.
    if (size < 12) return 0;
    std::uint64_t bits64 = 0;
    std::uint32_t bits32 = 0;
    // Copied because the input bytes need not be aligned for these types.
    std::memcpy(&bits64, data, 8);
    std::memcpy(&bits32, data + 8, 4);
    const double d64 = std::bit_cast<double>(bits64);
    const float f32 = std::bit_cast<float>(bits32);
    round_trip(fds, d64);
    round_trip(fds, f32);

    // Field shapes from the next bytes: w 1..48, d 0..24, k from -3 to d + 3.
    for (std::size_t at = 12; at + 3 <= size && at < 12 + 3 * 8; at += 3) {
        // At most eight triples are used, at offsets 12 to 33; one or two leftover bytes are
        // ignored.
        const int w = 1 + data[at] % 48;
        const int d = data[at + 1] % 25;
        // The modulus follows d: with d = 2 a byte of 200 gives 200 % 9 = 2, so k = -1.
        const int k = -3 + data[at + 2] % (d + 7);
        fields(d64, w, d, k);
        fields(f32, w, d, k);
    }
    return 0;
}
