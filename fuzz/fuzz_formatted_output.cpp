// Fuzz target: arbitrary layout texts and item sequences through recio::formatted_writer.
//
// Every layout goes through the layout parser. A layout that parses is then walked twice: by the
// writer, on unit 6 connected to a memory file, and by a small model here that flattens the
// layout into its sequence of literals, record breaks, scale factors and field uses and follows
// the reuse rule. The model picks each item so that it matches the field that will take it, and
// stops before any item (or the statement's start) that would fail, since a failure ends the
// process. The bytes unit 6 writes must be exactly the records the model predicts.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "recio/formatted_output.hpp"
#include "recio/real_fields.hpp"
#include "recio/units.hpp"
#include "record/layout_parser.hpp"
#include "record/unit_table.hpp"

namespace {

using kind = recio::detail::layout_element_kind;

constexpr std::size_t record_limit = 2048;
constexpr std::size_t max_events = 4096;  // layouts whose one pass is longer are skipped
constexpr int max_items = 64;
constexpr int reuse_break = -1;  // the record break that starts a reuse of the layout

bool is_field(kind k) {
    return k == kind::text_field || k == kind::integer_field || k == kind::fixed_field ||
           k == kind::exponent_field;
}

// Appends the events of one element (a group with all its passes) to out; false when the
// sequence would pass max_events.
bool flatten(const recio::detail::format_layout& layout, int index, std::vector<int>& out) {
    const recio::detail::layout_element& e = layout.elements[static_cast<std::size_t>(index)];
    if (e.kind == kind::group) {
        const int passes = e.inert ? 1 : e.repeat;
        for (int p = 0; p < passes; ++p)
            for (int c = 0; c < e.child_count; ++c)
                if (!flatten(layout, e.first_child + c, out)) return false;
        return true;
    }
    const int uses = is_field(e.kind) || e.kind == kind::record_break ? e.repeat : 1;
    if (out.size() + static_cast<std::size_t>(uses) > max_events) return false;
    // A record break of repeat r is one element that ends r records.
    if (e.kind == kind::record_break) {
        out.push_back(index);
        return true;
    }
    out.insert(out.end(), static_cast<std::size_t>(uses), index);
    return true;
}

struct model {
    const recio::detail::format_layout* layout = nullptr;
    std::vector<int> first_pass, reuse_pass;
    // The walk: the segment (0 the first pass, then reuses), the position in it, whether the
    // segment reached a field.
    bool in_reuse = false;
    std::size_t at = 0;
    bool field_seen = false;
    bool break_due = false;
    bool ended = false;
    int scale = 0;
    std::string record, written;

    const std::vector<int>& segment() const { return in_reuse ? reuse_pass : first_pass; }

    // The next event: an element index, reuse_break, or nothing at the end of the walk.
    std::optional<int> next() {
        if (ended) return std::nullopt;
        if (at == segment().size()) {
            // The reuse rule: a segment without a field ends the walk (the first pass counts as
            // having reached one).
            if (in_reuse && !field_seen) {
                ended = true;
                return std::nullopt;
            }
            in_reuse = true;
            at = 0;
            field_seen = false;
            return reuse_break;
        }
        return segment()[at++];
    }

    bool append(const std::string& text) {
        if (record.size() + text.size() > record_limit) return false;
        record += text;
        return true;
    }
    void end_record() {
        written += record;
        written += '\n';
        record.clear();
    }

    // Acts on events until a field is reached (returned) or a reuse or the end stops the walk.
    // False when an action would fail.
    bool walk_on(std::optional<int>& field) {
        field.reset();
        for (;;) {
            const std::size_t saved_at = at;
            const bool saved_reuse = in_reuse, saved_seen = field_seen;
            const std::optional<int> e = next();
            if (!e) return true;
            if (*e == reuse_break) {
                // The writer stops before the reuse; the break is made by the next item.
                at = saved_at;
                in_reuse = saved_reuse;
                field_seen = saved_seen;
                break_due = true;
                return true;
            }
            const recio::detail::layout_element& el =
                layout->elements[static_cast<std::size_t>(*e)];
            if (is_field(el.kind)) {
                field_seen = true;
                field = *e;
                return true;
            }
            if (el.kind == kind::literal && !append(el.text)) return false;
            if (el.kind == kind::record_break)
                for (int r = 0; r < el.repeat; ++r) end_record();
            if (el.kind == kind::scale_factor) scale = el.scale;
        }
    }

    // The field that takes the next item after a walk that stopped at a reuse.
    std::optional<int> field_after_break() {
        if (!break_due) return std::nullopt;
        const std::optional<int> e = next();
        if (!e || *e != reuse_break) return std::nullopt;
        break_due = false;
        end_record();
        std::optional<int> field;
        if (!walk_on(field) || break_due) return std::nullopt;
        return field;
    }
};

int width_needed(const recio::detail::layout_element& f, const std::string& text) {
    return f.kind == kind::text_field && f.width == 0 ? static_cast<int>(text.size()) : f.width;
}

std::string render_integer(std::int32_t v, int w) {
    std::string digits = std::to_string(v);
    if (digits.size() > static_cast<std::size_t>(w))
        return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - digits.size(), ' ') + digits;
}

std::string render_text(const std::string& t, int w) {
    if (w == 0) return t;
    const auto width = static_cast<std::size_t>(w);
    if (width >= t.size()) return std::string(width - t.size(), ' ') + t;
    return t.substr(0, width);
}

std::string read_all(int fd) {
    std::string text;
    char buf[4096];
    for (off_t pos = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, pos);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        pos += n;
    }
    return text;
}

struct descriptors {
    int output = -1, null = -1;
    descriptors() {
        output = ::memfd_create("fuzz-output", 0);
        null = ::open("/dev/null", O_RDWR);
        if (output < 0 || null < 0) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static descriptors fds;
    FuzzedDataProvider fdp(data, size);
    const std::string text = fdp.ConsumeRandomLengthString(256);

    recio::detail::format_layout layout;
    std::string message;
    int error_position = -1;
    if (!recio::detail::parse_layout(text, layout, message, error_position)) {
        if (message.empty() || error_position < 0 ||
            static_cast<std::size_t>(error_position) > text.size())
            std::abort();
        // The diagnostic must be buildable for any fault position.
        (void)recio::detail::layout_fault_reason(message, text, error_position);
        return 0;
    }

    model m;
    m.layout = &layout;
    if (!flatten(layout, 0, m.first_pass)) return 0;
    const recio::detail::layout_element& root = layout.elements[0];
    int reuse_child = 0;
    for (int c = root.child_count; c-- > 0;)
        if (layout.elements[static_cast<std::size_t>(root.first_child + c)].kind == kind::group) {
            reuse_child = c;
            break;
        }
    for (int c = reuse_child; c < root.child_count; ++c)
        if (!flatten(layout, root.first_child + c, m.reuse_pass)) return 0;
    std::optional<int> pending;
    if (!m.walk_on(pending)) return 0;  // the start itself would fail

    if (::ftruncate(fds.output, 0) != 0 || ::lseek(fds.output, 0, SEEK_SET) != 0) std::abort();
    recio::init_units(fds.null, fds.output, fds.null);
    recio::detail::units().record_limit = record_limit;
    recio::formatted_writer w;
    w.start(6, {"fuzz", 1}, text);

    for (int n = 0; n < max_items && fdp.remaining_bytes() > 0; ++n) {
        model next = m;
        std::optional<int> field = pending;
        if (!field) field = next.field_after_break();
        if (!field) break;  // the writer would report exhausted descriptors
        const recio::detail::layout_element& f = layout.elements[static_cast<std::size_t>(*field)];
        std::string rendered, item_text;
        std::int32_t integer = 0;
        double real = 0;
        bool single = false;
        switch (f.kind) {
            case kind::text_field:
                item_text = fdp.ConsumeRandomLengthString(40);
                if (f.width <= static_cast<int>(record_limit))
                    rendered = render_text(item_text, f.width);
                break;
            case kind::integer_field:
                integer = fdp.ConsumeIntegral<std::int32_t>();
                if (f.width <= static_cast<int>(record_limit))
                    rendered = render_integer(integer, f.width);
                break;
            default:
                single = fdp.ConsumeBool();
                // Any bit pattern: subnormals, infinities and NaNs included.
                real = single ? static_cast<double>(
                                    std::bit_cast<float>(fdp.ConsumeIntegral<std::uint32_t>()))
                              : std::bit_cast<double>(fdp.ConsumeIntegral<std::uint64_t>());
                if (f.width > static_cast<int>(record_limit)) break;
                if (f.kind == kind::exponent_field && single)
                    recio::put_exponent_field(rendered, static_cast<float>(real), f.width,
                                              f.decimals, next.scale);
                else if (f.kind == kind::exponent_field)
                    recio::put_exponent_field(rendered, real, f.width, f.decimals, next.scale);
                else if (single)
                    recio::put_fixed_field(rendered, static_cast<float>(real), f.width, f.decimals);
                else
                    recio::put_fixed_field(rendered, real, f.width, f.decimals);
                break;
        }
        if (width_needed(f, item_text) > static_cast<int>(record_limit)) break;
        if (rendered.size() != static_cast<std::size_t>(width_needed(f, item_text))) {
            std::fprintf(stderr, "field of width %d rendered as %zu characters\n",
                         width_needed(f, item_text), rendered.size());
            std::abort();
        }
        if (!next.append(rendered)) break;
        std::optional<int> after;
        if (!next.walk_on(after)) break;

        switch (f.kind) {
            case kind::text_field:
                w.put_text(item_text);
                break;
            case kind::integer_field:
                w.put_integer(integer);
                break;
            default:
                if (single)
                    w.put_single(static_cast<float>(real));
                else
                    w.put_double(real);
        }
        m = std::move(next);
        pending = after;
    }
    w.finish();
    m.end_record();
    recio::close_units();

    const std::string got = read_all(fds.output);
    if (got != m.written) {
        std::fprintf(stderr, "layout %s\nwriter wrote:\n%s\nexpected:\n%s\n", text.c_str(),
                     got.c_str(), m.written.c_str());
        std::abort();
    }
    return 0;
}
