#include "record/held_output.hpp"

#include <cstring>
#include <utility>

#include "recio/program.hpp"
#include "recio/units.hpp"
#include "record/descriptor_io.hpp"
#include "record/failure.hpp"

namespace recio::detail {

namespace {

// Writes one piece straight to the descriptor, or to the text of a unit in memory, bypassing the
// held bytes.
int write_piece(unit_stream& s, const char* data, std::size_t size) {
    if (s.in_memory) {
        s.text.append(data, size);
        s.position += static_cast<off_t>(size);
        return 0;
    }
    std::size_t done = 0;
    begin_transfer();
    const int err = write_all(s.descriptor, data, size, done);
    s.position += static_cast<off_t>(done);
    end_transfer();
    return err;
}

// Cuts a file the layer opened to its position, dropping what an earlier run left after it (a
// file that was empty when opened is not cuttable: it has nothing to drop). A second cut at the
// same position (the first write statement held one record) changes nothing and is skipped. 0 or
// the errno of the failed cut.
int cut_file(unit_stream& s) {
    if (!s.cuttable || s.position == s.cut_position) return 0;
    if (int err = cut_descriptor(s.descriptor, s.position); err != 0) return err;
    s.cut_position = s.position;
    return 0;
}

// Appends one piece of output to the stream: when it does not fit in what is left of the block,
// the held bytes are written first, so that every write call ends where a piece ends. 0 or the
// errno of a failed write.
int put_piece(unit_stream& s, const char* data, std::size_t size) {
    if (s.unbuffered) return write_piece(s, data, size);
    if (size > stream_buffer_size - s.held) {
        if (int err = flush_held(s); err != 0) return err;
        if (size > stream_buffer_size) return write_piece(s, data, size);
    }
    std::memcpy(s.buffer.get() + s.held, data, size);
    s.held += size;
    return 0;
}

// Writes the stream's held bytes and cuts the file to its position. False when it failed and
// generate_error returned.
bool write_held_and_cut(unit_stream& s) {
    if (int err = flush_held(s); err != 0) return fail_with_errno(err);
    if (int err = cut_file(s); err != 0) return fail_with_errno(err);
    return true;
}

}  // namespace

int flush_held(unit_stream& s) {
    if (s.held == 0) return 0;
    if (s.in_memory) return write_piece(s, s.buffer.get(), std::exchange(s.held, 0));
    begin_transfer();
    const std::size_t before = s.taken;
    const int err = write_all(s.descriptor, s.buffer.get(), s.held, s.taken);
    s.position += static_cast<off_t>(s.taken - before);
    s.held = 0;
    s.taken = 0;
    end_transfer();
    return err;
}

bool write_record(unit& u, std::string_view text) {
    unit_stream& s = u.stream;
    if (int err = put_piece(s, text.data(), text.size()); err != 0) return fail_with_errno(err);
    if (int err = put_piece(s, "\n", 1); err != 0) return fail_with_errno(err);
    return !s.cut_pending || cut_after_first_record(u);
}

bool cut_after_first_record(unit& u) {
    if (!write_held_and_cut(u.stream)) return false;
    u.stream.cut_pending = false;
    return true;
}

bool end_first_write_statement(unit& u) {
    u.write_started = true;
    return u.file_name.empty() || write_held_and_cut(u.stream);
}

void write_files() {
    for (auto& u : units().units) {
        if (u->file_name.empty() || u->stream.descriptor < 0) continue;
        if (int err = flush_held(u->stream); err != 0) u->stream.failed_write = err;
    }
}

int close_unit(unit& u) {
    unit_stream& s = u.stream;
    if (s.descriptor < 0) return 0;
    int err = flush_held(s);
    if (err == 0) err = s.failed_write;
    begin_transfer();
    const int fd = s.descriptor;
    s.descriptor = -1;  // closed once, also when a signal's report closes the units meanwhile
    // A later statement opens the unit again where it is now (get_unit); until then it is not
    // connected. Only stores here: the signal and memory-failure paths close the units too.
    const bool stays_open = u.file_name.empty();
    s.kept_descriptor = stays_open ? fd : -1;
    s.closed_offset = stays_open ? -1 : file_offset(fd);
    u.closed = true;
    if (u.number >= 0 && u.number < quick_unit_numbers && units().numbered[u.number] == &u)
        units().numbered[u.number] = nullptr;
    const int close_err = close_descriptor(fd, s.position > 0, stays_open);
    end_transfer();
    return err != 0 ? err : close_err;
}

}  // namespace recio::detail

namespace recio {

bool close_units(statement_locus locus) {
    if (detail::refuse_busy_close(locus)) return false;
    bool ok = true;
    // Nothing is freed here: the signal and memory-failure paths call this too, and the program
    // exits right after it.
    auto close_one = [&](detail::unit& u) {
        if (const int err = detail::close_unit(u); err != 0) {
            detail::report_close_failure(u, err);
            ok = false;
        }
    };
    // Unit 0 goes before unit 6, so that standard error's lines precede standard output's when
    // both reach the same file or pipe.
    detail::write_files();
    if (detail::unit* u = detail::find_unit(stderr_unit)) close_one(*u);
    if (detail::unit* u = detail::find_unit(stdout_unit)) close_one(*u);
    for (auto& u : detail::units().units) close_one(*u);
    return ok;
}

bool flush_units() {
    bool ok = true;
    for (auto& u : detail::units().units) {
        if (u->stream.descriptor < 0 && !u->stream.in_memory) continue;
        int err = detail::flush_held(u->stream);
        if (err == 0) err = std::exchange(u->stream.failed_write, 0);
        if (err != 0) {
            detail::report_close_failure(*u, err);
            ok = false;
        }
    }
    return ok;
}

}  // namespace recio
