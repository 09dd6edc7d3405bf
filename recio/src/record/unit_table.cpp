#include "record/unit_table.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "recio/units.hpp"
#include "record/descriptor_io.hpp"
#include "record/failure.hpp"
#include "record/held_output.hpp"
#include "record/shown_text.hpp"

namespace recio::detail {

unit_table_storage the_unit_table;

namespace {

// Keeps what the same-file check needs of the file behind a unit's descriptor.
void set_identity(file_identity& id, const file_look& look) {
    id.looked_at = true;
    id.comparable = look.known && !look.character_device;
    id.device = look.device;
    id.inode = look.inode;
}

// Whether the unit's descriptor is the file that look describes; a terminal or other character
// device never is. A descriptor that the layer did not open is looked at on its first check.
bool is_same_file(unit& u, const file_look& look) {
    file_identity& id = u.identity;
    if (!id.looked_at) set_identity(id, look_at_descriptor(u.stream.descriptor));
    return id.comparable && id.device == look.device && id.inode == look.inode;
}

void remove_unit(unit* u) {
    unit_table& t = units();
    if (u->number >= 0 && u->number < quick_unit_numbers && t.numbered[u->number] == u)
        t.numbered[u->number] = nullptr;
    if (t.statement.current == u) t.statement.current = nullptr;
    if (t.statement.read_failure == &u->in.failure) t.statement.read_failure = nullptr;
    std::erase_if(t.units, [u](const std::unique_ptr<unit>& p) { return p.get() == u; });
}

// Connects a unit to a named file: the same-file check, the access checks and the open.
unit* open_file(int number, std::string name) {
    statement_context& s = units().statement;
    const file_look file = look_at_path(name.c_str());
    const bool exists = file.known;
    if (exists) {
        for (auto& u : units().units) {
            if (is_same_file(*u, file)) {
                s.form = locus_form::conflict;
                s.file_name = name;  // for io_failure; the locus line names no file here
                generate_error(failure_kind::other, "File already opened in another unit");
                return nullptr;
            }
        }
    }

    bool readable, writable;
    access_rights(exists ? name.c_str() : ".", readable, writable);
    access_mode mode = access_mode::both;
    int flags = O_RDWR;
    if (writable && !readable) {
        mode = access_mode::write_only;
        flags = O_WRONLY;
    } else if (readable && !writable) {
        mode = access_mode::read_only;
        flags = O_RDONLY;
    }

    const int fd = open_descriptor(name.c_str(), flags);
    if (fd < 0) {
        const int err = errno;
        s.form = locus_form::open_failed;
        s.file_name = name;
        fail_with_errno(err);
        return nullptr;
    }
    return &add_unit(number, fd, std::move(name), mode, true);
}

// Connects "fort.<n>".
unit* connect_file(int number) {
    char digits[24];
    std::string name = "fort.";
    name.append(digits, format_int(digits, number));
    return open_file(number, std::move(name));
}

// The unit with this number that close_units closed, or nullptr.
unit* find_closed_unit(int number) {
    for (auto& u : units().units)
        if (u->number == number && u->closed) return u.get();
    return nullptr;
}

// Opens a unit that close_units closed where it was: its descriptor again when that stayed open,
// else its file again at the offset it had. nullptr when that failed and generate_error returned.
unit* reopen_unit(unit& u) {
    unit_stream& s = u.stream;
    int fd = s.kept_descriptor;
    if (fd < 0) {
        const int flags = u.permitted == access_mode::read_only    ? O_RDONLY
                          : u.permitted == access_mode::write_only ? O_WRONLY
                                                                   : O_RDWR;
        fd = open_descriptor(u.file_name.c_str(), flags);
        const int err = fd < 0                 ? errno
                        : s.closed_offset >= 0 ? seek_descriptor(fd, s.closed_offset)
                                               : 0;
        if (err != 0) {
            if (fd >= 0) close_descriptor(fd, false, false);
            statement_context& c = units().statement;
            c.form = locus_form::open_failed;
            c.file_name = u.file_name;
            fail_with_errno(err);
            return nullptr;
        }
    }
    s.descriptor = fd;
    s.failed_write = 0;
    // After the run's write-out nothing would write held bytes out.
    if (units().ended) s.unbuffered = true;
    u.closed = false;
    if (u.number >= 0 && u.number < quick_unit_numbers) units().numbered[u.number] = &u;
    return &u;
}

// A connection is reported as a statement with the caller's locus when it fails. The context of
// a statement in progress comes back after it, so that the statement's failures are reported as
// its own. A unit with a statement in progress is neither connected nor disconnected: the
// statement holds on to it.
class connection {
  public:
    connection(int unit_number, statement_locus locus) : saved_(units().statement) {
        statement_context& s = units().statement;
        s = {};
        s.locus = locus;
        s.unit_number = unit_number;
        s.active = true;
    }
    ~connection() {
        // The statement's unit may be the one this connection replaced: looked up, not followed.
        for (const auto& u : units().units) {
            if (u.get() == saved_.current && u->busy_with != nullptr) {
                units().statement = std::move(saved_);
                return;
            }
        }
    }
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;

    // Disconnects the unit before it is connected anew. False, the failure dispatched, when a
    // statement on it is in progress.
    bool free_number(int unit_number) {
        const unit* u = find_unit(unit_number);
        if (u != nullptr && u->busy_with != nullptr) {
            generate_error(failure_kind::other, busy_unit);
            return false;
        }
        disconnect(unit_number);
        return true;
    }

  private:
    statement_context saved_;
};

unit& add_memory_unit(int number, access_mode mode) {
    unit& u = add_unit(number, -1, {}, mode, false);
    u.stream.in_memory = true;
    return u;
}

}  // namespace

unit& add_unit(int number, int fd, std::string name, access_mode mode, bool opened_here) {
    auto u = std::make_unique<unit>();
    u->number = number;
    u->file_name = std::move(name);
    u->permitted = mode;
    u->stream.descriptor = fd;
    u->stream.buffer = std::make_unique_for_overwrite<char[]>(stream_buffer_size);
    u->stream.cut_pending = opened_here;
    if (opened_here) {
        // One look at the file serves the terminal test, the cuts and the same-file check: only
        // a character device can be a terminal, and a file that was empty when opened holds
        // nothing beyond what this run writes, so cutting it would change nothing.
        const file_look look = look_at_descriptor(fd);
        set_identity(u->identity, look);
        u->stream.unbuffered = (!look.known || look.character_device) && is_terminal(fd);
        u->stream.cuttable = look.regular && look.size > 0;
    } else {
        u->stream.unbuffered = fd >= 0 && is_terminal(fd);
    }
    // After the run's write-out nothing would write held bytes out.
    if (units().ended) u->stream.unbuffered = true;
    if (number >= 0 && number < quick_unit_numbers) units().numbered[number] = u.get();
    units().units.push_back(std::move(u));
    return *units().units.back();
}

unit* find_unit(int number) {
    if (number >= 0 && number < quick_unit_numbers) return units().numbered[number];
    for (auto& u : units().units)
        if (u->number == number && !u->closed) return u.get();
    return nullptr;
}

unit* get_unit(int unit_number) {
    if (unit* u = find_unit(unit_number)) return u;
    if (unit* u = find_closed_unit(unit_number)) return reopen_unit(*u);
    return connect_file(unit_number);
}

namespace {

// Refuses the current statement on u, which another statement may hold: a failure that throws
// ends the current statement, which must not free the unit for the one that holds it.
void refuse_statement(unit& u, std::string_view reason) {
    const void* const holder = u.busy_with;
    try {
        generate_error(failure_kind::other, reason);
    } catch (...) {
        u.busy_with = holder;
        throw;
    }
    u.busy_with = holder;
}

}  // namespace

unit* begin_statement_rest(int unit_number, transfer direction, const void* owner) {
    statement_context& s = units().statement;
    // The file name matters only to a connection that fails.
    s.current = nullptr;
    s.file_name.clear();
    unit* const u = get_unit(unit_number);
    if (u == nullptr) return nullptr;
    s.form = locus_form::unit;
    s.current = u;
    if (u->permitted == refusing_mode(direction)) {
        refuse_statement(*u, direction == transfer::write
                                 ? "Cannot write to file opened for READ"
                                 : "Cannot read from file opened for WRITE");
        return nullptr;
    }
    if (u->busy_with != nullptr && u->busy_with != owner) {
        refuse_statement(*u, unit_in_use);
        return nullptr;
    }
    u->busy_with = owner;
    return u;
}

bool refuse_busy_close(statement_locus locus) {
    const unit_table& t = units();
    if (t.reporting || t.ended) return false;
    for (const auto& u : t.units) {
        if (u->busy_with == nullptr) continue;
        connection c(u->number, locus);
        units().statement.active = *locus.source != '\0';
        generate_error(failure_kind::other,
                       "Cannot close a unit while a statement on it is in progress");
        return true;
    }
    return false;
}

void release_units(const void* owner) {
    for (auto& u : units().units)
        if (u->busy_with == owner) u->busy_with = nullptr;
}

}  // namespace recio::detail

namespace recio {

bool disconnect(int unit_number, statement_locus locus) {
    detail::unit* u = detail::find_unit(unit_number);
    if (u != nullptr && u->busy_with != nullptr) {
        // Reported as a statement of its own, with the caller's locus when it gave one.
        detail::connection c(unit_number, locus);
        detail::units().statement.active = *locus.source != '\0';
        detail::generate_error(detail::failure_kind::other, detail::busy_unit);
        return false;
    }
    if (u == nullptr) u = detail::find_closed_unit(unit_number);
    if (u == nullptr) return true;
    const int err = detail::close_unit(*u);
    detail::remove_unit(u);
    return err == 0;
}

void connect_file(int unit_number, std::string_view path, statement_locus locus) {
    detail::connection c(unit_number, locus);
    if (path.find('\0') != std::string_view::npos) {
        // The system would open the name up to the NUL: another file than the one named.
        detail::statement_context& s = detail::units().statement;
        s.form = detail::locus_form::open_failed;
        s.file_name.clear();
        detail::append_shown(s.file_name, path, false);
        detail::generate_error(detail::failure_kind::other, "File name holds a NUL byte");
        return;
    }
    if (!c.free_number(unit_number)) return;
    detail::open_file(unit_number, std::string(path));
}

void connect_descriptor(int unit_number, int descriptor, statement_locus locus) {
    detail::connection c(unit_number, locus);
    if (!c.free_number(unit_number)) return;
    const int open_mode = detail::open_mode(descriptor);
    if (open_mode < 0) {
        detail::fail_with_errno(errno);
        return;
    }
    detail::access_mode mode = detail::access_mode::both;
    if (open_mode == O_RDONLY) mode = detail::access_mode::read_only;
    if (open_mode == O_WRONLY) mode = detail::access_mode::write_only;
    detail::add_unit(unit_number, descriptor, {}, mode, false);
}

void connect_input_text(int unit_number, std::string_view text, statement_locus locus) {
    detail::connection c(unit_number, locus);
    if (!c.free_number(unit_number)) return;
    detail::add_memory_unit(unit_number, detail::access_mode::read_only).stream.text = text;
}

void connect_output_text(int unit_number, statement_locus locus) {
    detail::connection c(unit_number, locus);
    if (!c.free_number(unit_number)) return;
    detail::add_memory_unit(unit_number, detail::access_mode::write_only);
}

std::string take_output_text(int unit_number) {
    detail::unit* u = detail::find_unit(unit_number);
    if (u == nullptr || !u->stream.in_memory || u->permitted != detail::access_mode::write_only)
        return {};
    detail::flush_held(u->stream);
    return std::exchange(u->stream.text, {});
}

}  // namespace recio
