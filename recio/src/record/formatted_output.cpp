#include "recio/formatted_output.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "recio/real_fields.hpp"
#include "record/unit_table.hpp"

namespace recio {

namespace {

using kind = layout_element_kind;

constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t shown_layout_max = 80;  // characters of the layout in a diagnostic
constexpr int max_group_depth = 64;           // bounds the parser's recursion
constexpr int end_of_text = -1;
constexpr std::string_view record_too_long = "Writing more data than the record size (RECL)";
constexpr std::string_view exhausted = "Exhausted data descriptors in format";

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

bool is_field(kind k) {
    return k == kind::text_field || k == kind::integer_field || k == kind::fixed_field ||
           k == kind::exponent_field;
}

// Reads a layout text left to right; blanks and tabs outside literals are skipped by peek.
struct parser {
    std::string_view text;
    format_layout& layout;
    std::string& message;
    int& error_position;
    std::size_t pos = 0;
    std::size_t last_close = 0;  // offset of the closing parenthesis of the group parsed last

    bool fail(std::string_view why, std::size_t at) {
        message = why;
        error_position = static_cast<int>(at);
        return false;
    }

    // The next character that is not a blank or tab, upper-cased, or end_of_text.
    int peek() {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        if (pos == text.size()) return end_of_text;
        const char c = text[pos];
        return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : static_cast<unsigned char>(c);
    }

    // Reads a run of digits (blanks between them ignored) whose value may not pass limit.
    bool read_number(std::int64_t limit, std::int64_t& value) {
        const std::size_t start = pos;
        value = 0;
        while (is_digit(peek())) {
            value = value * 10 + (text[pos] - '0');
            if (value > limit) return fail("Number too large in format", start);
            ++pos;
        }
        return true;
    }

    bool read_width(layout_element& e) {
        const bool has_digits = is_digit(peek());
        const std::size_t at = pos;
        std::int64_t w = 0;
        if (has_digits && !read_number(int32_max, w)) return false;
        if (w == 0) return fail("Positive width required in format", at);
        e.width = static_cast<int>(w);
        return true;
    }

    // At the opening mark; a doubled mark inside stands for one.
    bool parse_literal(layout_element& e) {
        const std::size_t open = pos;
        const char mark = text[pos++];
        e.kind = kind::literal;
        for (;;) {
            if (pos == text.size()) return fail("Unterminated literal in format", open);
            const char c = text[pos++];
            if (c == mark) {
                if (pos == text.size() || text[pos] != mark) return true;
                ++pos;
            }
            e.text.push_back(c);
        }
    }

    bool parse_element(layout_element& e, int depth) {
        int c = peek();
        const std::size_t start = pos;
        e.position = static_cast<int>(start);
        if (c == '\'' || c == '"') return parse_literal(e);

        const bool has_sign = c == '+' || c == '-';
        const bool negative = c == '-';
        if (has_sign) {
            ++pos;
            c = peek();
            if (!is_digit(c)) return fail("Digits required after sign in format", pos);
        }
        const bool has_number = is_digit(c);
        std::int64_t n = 1;
        if (has_number && !read_number(negative ? int32_max + 1 : int32_max, n)) return false;

        c = peek();
        const std::size_t at = pos;
        if (c == 'P') {
            if (!has_number) return fail("Number required before P in format", at);
            ++pos;
            e.kind = kind::scale_factor;
            e.scale = static_cast<int>(negative ? -n : n);
            return true;
        }
        if (has_sign) return fail("P required after a signed number in format", at);
        switch (c) {
            case '/':
                e.kind = kind::record_break;
                break;
            case '(':
                e.kind = kind::group;
                break;
            case 'A':
                e.kind = kind::text_field;
                break;
            case 'I':
                e.kind = kind::integer_field;
                break;
            case 'F':
                e.kind = kind::fixed_field;
                break;
            case 'E':
                e.kind = kind::exponent_field;
                break;
            case end_of_text:
                return fail("Missing closing parenthesis in format", at);
            default:
                return fail(has_number ? "Descriptor required after repeat count in format"
                                       : "Unexpected element in format",
                            at);
        }
        if (n == 0) return fail("Positive repeat count required in format", start);
        e.repeat = static_cast<int>(n);
        ++pos;
        switch (e.kind) {
            case kind::group:
                if (depth == max_group_depth) return fail("Groups nested too deeply in format", at);
                return parse_list(e, depth + 1);
            case kind::text_field:
                e.position = static_cast<int>(at);
                return !is_digit(peek()) || read_width(e);
            case kind::integer_field:
                e.position = static_cast<int>(at);
                return read_width(e);
            case kind::fixed_field:
            case kind::exponent_field: {
                e.position = static_cast<int>(at);
                if (!read_width(e)) return false;
                if (peek() != '.') return fail("Period required in format", pos);
                ++pos;
                if (!is_digit(peek())) return fail("Decimals required after period in format", pos);
                std::int64_t d = 0;
                if (!read_number(int32_max, d)) return false;
                e.decimals = static_cast<int>(d);
                return true;
            }
            default:
                return true;
        }
    }

    // Just after a group's opening parenthesis: its elements up to the matching one. The
    // children are appended to the layout as one block once the list is complete, after the
    // blocks of any groups nested in it.
    bool parse_list(layout_element& group, int depth) {
        std::vector<layout_element> children;
        bool after_comma = false;
        std::size_t comma_at = 0;
        for (;;) {
            const int c = peek();
            if (c == end_of_text) return fail("Missing closing parenthesis in format", pos);
            if (c == ')') {
                if (after_comma) return fail("Unexpected comma in format", comma_at);
                last_close = pos++;
                break;
            }
            if (c == ',') {
                if (children.empty() || after_comma) return fail("Unexpected comma in format", pos);
                after_comma = true;
                comma_at = pos++;
                continue;
            }
            layout_element e;
            if (!parse_element(e, depth)) return false;
            children.push_back(std::move(e));
            after_comma = false;
        }
        group.first_child = static_cast<int>(layout.elements.size());
        group.child_count = static_cast<int>(children.size());
        group.inert = true;
        for (layout_element& e : children) {
            const bool inert = e.kind == kind::scale_factor ||
                               (e.kind == kind::literal && e.text.empty()) ||
                               (e.kind == kind::group && e.inert);
            group.inert = group.inert && inert;
            layout.elements.push_back(std::move(e));
        }
        return true;
    }
};

// Where the walk is after one step.
enum class walk_result { element, reuse, end };

struct walk_step {
    walk_result result = walk_result::end;
    int element = -1;
};

// The reuse point: the last group directly in the root's list, else the root's first element.
int reuse_point(const format_layout& layout) {
    const layout_element& root = layout.elements[0];
    for (int i = root.child_count; i-- > 0;)
        if (layout.elements[root.first_child + i].kind == kind::group) return i;
    return 0;
}

// Walks to the next element that is a field use, literal, record break or scale factor, entering
// and leaving groups on the way, and reusing the layout at its end while the reuse flag allows.
walk_step advance(formatted_writer& w) {
    const std::vector<layout_element>& elements = w.layout.elements;
    while (!w.stack.empty()) {
        formatted_writer::frame& f = w.stack.back();
        const layout_element& group = elements[f.group];
        if (f.child == group.child_count) {
            ++f.pass;
            if (f.pass < (group.inert ? 1 : group.repeat)) {
                f.child = 0;
                continue;
            }
            if (w.stack.size() > 1) {
                w.stack.pop_back();
                ++w.stack.back().child;
                continue;
            }
            if (!w.reuse_allowed) {
                w.stack.clear();
                return {walk_result::end};
            }
            w.reuse_allowed = false;
            w.break_due = true;
            f = {0, reuse_point(w.layout), 0};
            return {walk_result::reuse};
        }
        const int index = group.first_child + f.child;
        const layout_element& e = elements[index];
        if (e.kind == kind::group) {
            w.stack.push_back({index, 0, 0});
            continue;
        }
        if (is_field(e.kind)) {
            if (w.field_uses < e.repeat) {
                ++w.field_uses;
                w.reuse_allowed = true;
                return {walk_result::element, index};
            }
            w.field_uses = 0;
            ++f.child;
            continue;
        }
        ++f.child;
        return {walk_result::element, index};
    }
    return {walk_result::end};
}

void fail(formatted_writer& w, std::string_view reason) {
    w.failed = true;
    generate_error(failure_kind::other, reason);
}

// Fails the statement unless n more characters fit in the current record.
bool make_room(formatted_writer& w, std::size_t n) {
    const std::size_t limit = units().record_limit;
    if (n <= limit && w.target->record.size() <= limit - n) return true;
    fail(w, record_too_long);
    return false;
}

bool end_record(formatted_writer& w) {
    if (!write_record(*w.target, w.target->record)) {
        w.failed = true;
        return false;
    }
    w.target->record.clear();
    return true;
}

// Acts on a literal, record break or scale factor.
bool act(formatted_writer& w, const layout_element& e) {
    switch (e.kind) {
        case kind::literal:
            if (!make_room(w, e.text.size())) return false;
            w.target->record.append(e.text);
            return true;
        case kind::record_break:
            for (int i = 0; i < e.repeat; ++i)
                if (!end_record(w)) return false;
            return true;
        case kind::scale_factor:
            w.scale = e.scale;
            return true;
        default:
            return true;
    }
}

// Acts on the elements that the walk reaches until it reaches a field, which is left pending,
// or a reuse stops it, or it has no further element.
void walk_on(formatted_writer& w) {
    for (;;) {
        const walk_step s = advance(w);
        if (s.result != walk_result::element) return;
        if (is_field(w.layout.elements[s.element].kind)) {
            w.pending = s.element;
            return;
        }
        if (!act(w, w.layout.elements[s.element])) return;
    }
}

void fail_exhausted(formatted_writer& w) {
    fail(w, layout_fault_reason(exhausted, w.layout_text, w.layout.end_position));
}

// The field that takes the next item: the pending one, or the next one the walk reaches after
// making a due record break and acting on what stands before it. -1 when the statement failed.
int next_field(formatted_writer& w) {
    if (w.failed) return -1;
    walk_step s = w.pending >= 0 ? walk_step{walk_result::element, w.pending} : advance(w);
    w.pending = -1;
    if (s.result != walk_result::element) {
        fail_exhausted(w);
        return -1;
    }
    if (w.break_due) {
        w.break_due = false;
        if (!end_record(w)) return -1;
    }
    while (!is_field(w.layout.elements[s.element].kind)) {
        if (!act(w, w.layout.elements[s.element])) return -1;
        s = advance(w);
        // A reuse needs a field reached since the last one, so only the end can stop the walk
        // here: the pass since the last reuse offered no field.
        if (s.result != walk_result::element) {
            fail_exhausted(w);
            return -1;
        }
    }
    return s.element;
}

enum class item_kind { text, integer, real };

bool accepts(kind field, item_kind item) {
    switch (item) {
        case item_kind::text:
            return field == kind::text_field;
        case item_kind::integer:
            return field == kind::integer_field;
        case item_kind::real:
            return field == kind::fixed_field || field == kind::exponent_field;
    }
    return false;
}

std::string_view item_name(item_kind item) {
    switch (item) {
        case item_kind::text:
            return "text";
        case item_kind::integer:
            return "integer";
        case item_kind::real:
            return "real";
    }
    return "";
}

std::string_view field_name(kind field) {
    switch (field) {
        case kind::text_field:
            return "A";
        case kind::integer_field:
            return "I";
        case kind::fixed_field:
            return "F";
        default:
            return "E";
    }
}

// The field for an item of this kind, with room for width characters in the record; nullptr
// when the statement failed.
const layout_element* field_for(formatted_writer& w, item_kind item) {
    const int index = next_field(w);
    if (index < 0) return nullptr;
    const layout_element& f = w.layout.elements[index];
    if (!accepts(f.kind, item)) {
        std::string message = "Item of kind ";
        message.append(item_name(item));
        message.append(" does not match the ");
        message.append(field_name(f.kind));
        message.append(" field in format");
        fail(w, layout_fault_reason(message, w.layout_text, f.position));
        return nullptr;
    }
    return &f;
}

template <typename Real>
void put_real(formatted_writer& w, Real value) {
    const layout_element* f = field_for(w, item_kind::real);
    if (f == nullptr || !make_room(w, static_cast<std::size_t>(f->width))) return;
    if (f->kind == kind::exponent_field)
        put_exponent_field(w.target->record, value, f->width, f->decimals, w.scale);
    else
        put_fixed_field(w.target->record, value, f->width, f->decimals);
    walk_on(w);
}

}  // namespace

bool parse_layout(std::string_view text, format_layout& layout, std::string& message,
                  int& error_position) {
    layout.elements.clear();
    layout.elements.emplace_back();
    parser p{text, layout, message, error_position};
    if (text.size() > static_cast<std::size_t>(int32_max)) return p.fail("Format too long", 0);
    if (p.peek() != '(') return p.fail("Missing initial left parenthesis in format", p.pos);
    layout_element root;
    root.kind = kind::group;
    root.position = static_cast<int>(p.pos++);
    if (!p.parse_list(root, 1)) return false;
    layout.end_position = static_cast<int>(p.last_close);
    if (p.peek() != end_of_text) return p.fail("Unexpected text after format", p.pos);
    layout.elements[0] = std::move(root);
    return true;
}

std::string layout_fault_reason(std::string_view message, std::string_view text, int position) {
    const std::size_t at =
        position < 0 ? 0 : std::min(static_cast<std::size_t>(position), text.size());
    // A fault beyond the first 80 characters is shown in a window that ends well after it.
    const std::size_t first = at < shown_layout_max ? 0 : at - shown_layout_max / 2;
    std::string reason(message);
    reason.push_back('\n');
    reason.append(text.substr(first, shown_layout_max));
    reason.push_back('\n');
    for (std::size_t i = first; i < at; ++i) reason.push_back(text[i] == '\t' ? '\t' : ' ');
    reason.push_back('^');
    return reason;
}

void formatted_writer::start(int unit_number, statement_locus locus, std::string_view text) {
    layout_text.assign(text);
    layout.elements.clear();
    stack.clear();
    field_uses = 0;
    pending = -1;
    scale = 0;
    reuse_allowed = true;
    break_due = false;
    failed = false;
    target = begin_statement(unit_number, locus, transfer::write);
    if (target == nullptr) {
        failed = true;
        return;
    }
    target->record.clear();
    std::string message;
    int error_position = 0;
    if (!parse_layout(layout_text, layout, message, error_position)) {
        fail(*this, layout_fault_reason(message, layout_text, error_position));
        return;
    }
    stack.push_back({0, 0, 0});
    walk_on(*this);
}

void formatted_writer::put_text(std::string_view text) {
    const layout_element* f = field_for(*this, item_kind::text);
    if (f == nullptr) return;
    const std::size_t w = static_cast<std::size_t>(f->width);
    if (!make_room(*this, w == 0 ? text.size() : w)) return;
    std::string& record = target->record;
    if (w == 0) {
        record.append(text);
    } else if (w >= text.size()) {
        record.append(w - text.size(), ' ');
        record.append(text);
    } else {
        record.append(text.substr(0, w));
    }
    walk_on(*this);
}

void formatted_writer::put_integer(std::int32_t value) {
    const layout_element* f = field_for(*this, item_kind::integer);
    if (f == nullptr) return;
    const std::size_t w = static_cast<std::size_t>(f->width);
    if (!make_room(*this, w)) return;
    // Unsigned magnitude, so that the most negative value needs no negation in int32.
    std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    char digits[12];
    std::size_t n = sizeof digits;
    do {
        digits[--n] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[--n] = '-';
    const std::size_t length = sizeof digits - n;
    std::string& record = target->record;
    if (length > w) {
        record.append(w, '*');
    } else {
        record.append(w - length, ' ');
        record.append(digits + n, length);
    }
    walk_on(*this);
}

void formatted_writer::put_single(float value) {
    put_real(*this, value);
}

void formatted_writer::put_double(double value) {
    put_real(*this, value);
}

void formatted_writer::finish() {
    if (!failed && write_record(*target, target->record)) end_write_statement(*target);
    layout.elements.clear();
    stack.clear();
    pending = -1;
    target = nullptr;
}

}  // namespace recio
