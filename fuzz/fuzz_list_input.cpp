// Fuzz target: arbitrary bytes as standard input of a sequence of read statements.
//
// The first bytes choose the statements (list reads of integers, singles and doubles, text-record
// reads, reads without items) and the record limit; the rest is the input, on a memory file
// connected as unit 5. Every statement declares both branches, so that failures return. Checks:
// once a statement has ended with status end, no later statement returns ok; an item that a
// statement did not reach, or the item at which it failed, keeps its value; a text read fills
// exactly its buffer.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "recio/list_input.hpp"
#include "recio/units.hpp"
#include "record/unit_table.hpp"

namespace {

constexpr std::int32_t integer_sentinel = -777;
constexpr std::uint32_t single_sentinel = 0x7fc12345;             // a NaN with a payload
constexpr std::uint64_t double_sentinel = 0x7ff8123456789abcULL;  // likewise
constexpr recio::statement_branches both = {.error = true, .end = true};

enum class item : std::uint8_t { integer, single, real };

struct slot {
    item kind;
    std::int32_t i = integer_sentinel;
    float s = std::bit_cast<float>(single_sentinel);
    double d = std::bit_cast<double>(double_sentinel);

    bool unchanged() const {
        switch (kind) {
            case item::integer:
                return i == integer_sentinel;
            case item::single:
                return std::bit_cast<std::uint32_t>(s) == single_sentinel;
            case item::real:
                return std::bit_cast<std::uint64_t>(d) == double_sentinel;
        }
        return false;
    }
};

[[noreturn]] void violated(const char* what) {
    std::fprintf(stderr, "invariant violated: %s\n", what);
    std::abort();
}

struct descriptors {
    int input = -1, null = -1;
    descriptors() {
        input = ::memfd_create("fuzz-input", 0);
        null = ::open("/dev/null", O_WRONLY);
        if (input < 0 || null < 0) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static descriptors fds;
    FuzzedDataProvider fdp(data, size);

    struct statement {
        int kind;  // 0 text record, 1 no items, 2 list items
        std::size_t text_length = 0;
        std::vector<slot> items;
    };
    std::vector<statement> plan(fdp.ConsumeIntegralInRange<int>(1, 8));
    for (statement& st : plan) {
        st.kind = fdp.ConsumeIntegralInRange<int>(0, 2);
        if (st.kind == 0) st.text_length = fdp.ConsumeIntegralInRange<std::size_t>(0, 120);
        if (st.kind == 2) {
            const int n = fdp.ConsumeIntegralInRange<int>(1, 6);
            for (int k = 0; k < n; ++k)
                st.items.push_back({static_cast<item>(fdp.ConsumeIntegralInRange<int>(0, 2))});
        }
    }
    const bool small_limit = fdp.ConsumeBool();
    const std::size_t limit = fdp.ConsumeIntegralInRange<std::size_t>(1, 64);
    const std::vector<std::uint8_t> input = fdp.ConsumeRemainingBytes<std::uint8_t>();

    if (::ftruncate(fds.input, 0) != 0) std::abort();
    if (!input.empty() &&
        ::pwrite(fds.input, input.data(), input.size(), 0) != static_cast<ssize_t>(input.size()))
        std::abort();
    ::lseek(fds.input, 0, SEEK_SET);
    recio::init_units(fds.input, fds.null, fds.null);
    recio::detail::units().record_limit = small_limit ? limit : recio::detail::default_record_limit;

    bool ended = false;
    int line = 0;
    for (statement& st : plan) {
        recio::read_status status = recio::read_status::ok;
        if (st.kind == 0) {
            std::vector<char> text(st.text_length + 1, '\x7f');
            status =
                recio::read_text_record(5, {"fuzz", ++line}, both, text.data(), st.text_length);
            if (text.back() != '\x7f') violated("text read wrote past its buffer");
            if (status == recio::read_status::ok) {
                for (std::size_t k = 0; k < st.text_length; ++k)
                    if (text[k] == '\x7f' &&
                        std::memchr(input.data(), 0x7f, input.size()) == nullptr)
                        violated("text read left part of its buffer unfilled");
            }
        } else {
            recio::list_reader r;
            r.start(5, {"fuzz", ++line}, both);
            for (slot& s : st.items) {
                if (s.kind == item::integer) r.get_integer(s.i);
                if (s.kind == item::single) r.get_single(s.s);
                if (s.kind == item::real) r.get_double(s.d);
            }
            status = r.finish();
            if (status != recio::read_status::ok) {
                const std::size_t first_kept = r.item_number() > 0 ? r.item_number() - 1 : 0;
                for (std::size_t k = first_kept; k < st.items.size(); ++k)
                    if (!st.items[k].unchanged()) violated("a failing statement changed an item");
            }
        }
        if (ended && status == recio::read_status::ok)
            violated("a statement returned ok after the end of the input");
        if (status == recio::read_status::end) ended = true;
    }
    recio::close_units();
    return 0;
}
