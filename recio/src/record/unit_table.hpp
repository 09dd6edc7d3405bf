// The unit table: the connected units with their streams and input positions, the statement in
// progress, and how a statement finds its unit. Private to the library.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "recio/units.hpp"

namespace recio::detail {

inline constexpr std::size_t stream_buffer_size = 16384;
inline constexpr std::size_t default_record_limit = 1'000'000'000;

enum class access_mode { read_only, write_only, both };
enum class transfer { read, write };

struct unit_stream {
    int descriptor = -1;
    std::unique_ptr<char[]> buffer;  // stream_buffer_size bytes of held output
    std::size_t held = 0;
    std::size_t taken = 0;     // held bytes that write calls have taken while the held are written
    bool unbuffered = false;   // a terminal when connected: every piece is written at once
    bool cut_pending = false;  // a file the layer opened itself, not yet cut after its first record
    bool cuttable = false;     // a regular file that held bytes when opened, so cuts matter
    off_t position = 0;        // offset of the next byte to be written
    off_t cut_position = -1;   // where the file was last cut, -1 before the first cut
    int failed_write = 0;      // errno of held bytes lost at the end, reported at the close
    // After close_unit, what a later statement needs to open the unit again where it was: the
    // descriptor that stays open (a standard stream's or a caller's), or for a file the layer
    // opened, the file offset at the close (-1 when it had none).
    int kept_descriptor = -1;
    off_t closed_offset = -1;

    // Input side: the block read from the descriptor and the part not yet taken.
    std::unique_ptr<char[]> input;
    std::size_t input_begin = 0;
    std::size_t input_end = 0;
    std::size_t lines_end = 0;     // just past the block's last line feed; 0 when it has none
    bool input_exhausted = false;  // the descriptor reported the end of its data

    // A unit connected to memory has no descriptor (-1): its output is appended to text, its
    // input is taken from text, from text_read on.
    bool in_memory = false;
    std::string text;
    std::size_t text_read = 0;
};

// Input position of a unit, kept across statements.
struct input_state {
    // The current record without its line feed: a view into the stream's input block when the
    // record lies inside it, else into storage, which holds a record that straddles blocks.
    // While end_open, the record's end is not looked for yet: the view runs on to the block's last
    // line feed, the stream's input_begin is still at the record's start, and only list input's
    // usual items read it (up to its line feed) before end_open_record finds its end.
    std::string_view record;
    bool end_open = false;
    std::string storage;
    std::size_t position = 0;   // next character of the record
    bool have_record = false;   // false until the first record is fetched
    bool end_of_input = false;  // the current record was ended by the end of the input
    bool end_reported = false;  // the end of the input has been reported for this unit
    int handed_back[4] = {};    // characters handed back, last in first out
    int handed_back_count = 0;
    std::int64_t line = 0;       // the lines fetched: the current record's line number
    std::size_t item_start = 0;  // where the character-level reader took its last item, or npos
    input_position failure;      // the last failed read
};

// The file behind a unit's descriptor, for the same-file check, taken once: looked_at after the
// first look, comparable unless it is a character device (or the look failed).
struct file_identity {
    bool looked_at = false;
    bool comparable = false;
    dev_t device = 0;
    ino_t inode = 0;
};

struct unit {
    int number = 0;
    unit_stream stream;
    std::string file_name;  // empty for the standard streams
    access_mode permitted = access_mode::both;
    bool write_started = false;
    std::string record;  // the output record being assembled
    input_state in;
    file_identity identity;
    // The state of the reader or writer whose statement on the unit is in progress, from its
    // start to its finish; nullptr when none. One statement at a time: another one is refused.
    const void* busy_with = nullptr;
    bool closed = false;  // closed by close_units: not connected until a statement opens it again
};

// How the locus line of a fatal report names the statement's unit.
enum class locus_form : unsigned char { unit, open_failed, conflict };

// The statement in progress, which failures and signals report. branches, form and active lie
// side by side, so that a statement's start sets them in one or two stores.
struct statement_context {
    statement_locus locus;
    int unit_number = 0;
    unit* current = nullptr;
    statement_branches branches;
    locus_form form = locus_form::unit;
    bool active = false;
    const input_position* read_failure = nullptr;  // where this statement's read failed
    std::string file_name;  // the file being connected, for locus_form::open_failed
};

// Every connected unit, and the state of the statement in progress. The one piece of global
// mutable state in the layer.
inline constexpr int quick_unit_numbers = 64;  // units numbered below this are found by index

struct unit_table {
    std::vector<std::unique_ptr<unit>> units;
    unit* numbered[quick_unit_numbers] = {};  // units[i] by number, for the numbers below 64
    statement_context statement;
    std::size_t record_limit = default_record_limit;
    bool reporting = false;             // a fatal report is under way
    bool write_out_registered = false;  // the exit-time write-out is registered with atexit
    // A write or close call on a unit is under way, and a floating-point-exception signal (with
    // its code) that arrived during it and is reported when it ends.
    std::atomic<bool> transferring = false;
    std::atomic<bool> signal_waiting = false;
    std::atomic<int> signal_code = 0;
    bool throw_errors = false;  // failures throw io_error (throw_io_errors)
    io_failure last_failure;    // the last statement that failed
    // The run's write-out at its end (a stop, the return from main, exit) has begun: no later
    // write-out will come, so units opened from then on write every piece at once.
    bool ended = false;
};

// The table's storage: a plain global, so the per-statement path needs no guard, and never
// destroyed, so that readers and writers the caller keeps at namespace scope, destroyed after the
// library's globals, still find it when their destructors look it up.
union unit_table_storage {
    unit_table table;
    unit_table_storage() : table() {}
    ~unit_table_storage() {}
};
extern unit_table_storage the_unit_table;
inline unit_table& units() {
    return the_unit_table.table;
}

// The one access mode that refuses a transfer in this direction.
constexpr access_mode refusing_mode(transfer direction) {
    return direction == transfer::write ? access_mode::read_only : access_mode::write_only;
}

// begin_statement for a unit that is not connected below 64, that refuses the transfer or that
// has a statement in progress, once the statement is current.
unit* begin_statement_rest(int unit_number, transfer direction, const void* owner);

// The connected unit below 64 with this number when it permits the transfer, the usual case of a
// statement's start, found with nothing stored: one look at the table by index, one test of the
// mode. nullptr otherwise.
inline unit* usual_unit(int unit_number, transfer direction) {
    if (static_cast<unsigned>(unit_number) >= quick_unit_numbers) return nullptr;
    unit* const u = units().numbered[unit_number];
    return u != nullptr && u->permitted != refusing_mode(direction) ? u : nullptr;
}

// Makes the statement current for failures and signals to report, on its unit u (nullptr while it
// is not yet found).
inline void make_current(int unit_number, statement_locus locus, statement_branches branches,
                         unit* u) {
    statement_context& s = units().statement;
    s.locus.source = locus.source;  // member by member: a copy of the whole goes through memory
    s.locus.statement = locus.statement;
    s.unit_number = unit_number;
    s.current = u;
    s.branches = branches;
    s.form = locus_form::unit;
    s.active = true;
    s.read_failure = nullptr;
}

// Makes the statement current and finds or connects its unit, checking that it permits the
// transfer and that no other statement is in progress on it; owner is the state of the
// statement's reader or writer. A unit that the same owner's unfinished statement holds is taken
// over. Returns nullptr when that failed and generate_error returned for a declared branch.
// Inline for a connected unit below 64 that permits the transfer and is free, every statement of
// the programs: no call.
inline unit* begin_statement(int unit_number, statement_locus locus, transfer direction,
                             const void* owner, statement_branches branches = {}) {
    unit* const u = usual_unit(unit_number, direction);
    make_current(unit_number, locus, branches, u);
    if (u == nullptr || u->busy_with != nullptr) [[unlikely]]
        return begin_statement_rest(unit_number, direction, owner);
    u->busy_with = owner;
    return u;
}

// The end of a statement that began_statement returned the unit for.
inline void end_statement(unit* u) {
    if (u != nullptr) u->busy_with = nullptr;
}

// Frees every unit that a statement of the reader or writer whose state is owner holds: its
// destructor calls it, so that a statement abandoned midway (an exception between its start and
// its finish) leaves no unit busy. Looks the units up, never follows the state's pointers.
void release_units(const void* owner);

// The connected unit with this number, or nullptr; nothing is connected here.
unit* find_unit(int number);

// The connected unit with this number: opened again where it was when close_units closed it, or
// connected to "fort.<n>" on first use. nullptr when that failed and generate_error returned.
unit* get_unit(int unit_number);

// The reason of a connection or disconnection refused for a statement in progress on the unit.
inline constexpr std::string_view busy_unit =
    "Cannot connect or disconnect a unit while a statement on it is in progress";

// Refuses a close_units called while a statement on some unit is in progress, as a statement with
// the locus given on that unit: true when it refused (and generate_error returned). The run's
// write-out and the reports close every unit, so this refuses nothing once they began.
bool refuse_busy_close(statement_locus locus);

// The reason of a statement refused for another statement in progress on its unit.
inline constexpr std::string_view unit_in_use =
    "Cannot start a statement on a unit while another statement on it is in progress";

// Adds a unit for the descriptor fd (-1 for memory) to the table. opened_here: a file the layer
// opened, which is looked at once for the terminal test, the cuts and the same-file check.
unit& add_unit(int number, int fd, std::string name, access_mode mode, bool opened_here);

}  // namespace recio::detail
