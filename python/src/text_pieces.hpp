// An input handed out in pieces of whole lines, about a megabyte each, from memory or read into a
// fixed block: what a read needs beside its result is that block, not a copy of the input.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace recio::python {

// Reads up to size bytes (size > 0) into buffer and gives how many it read: 0 at the end.
using read_function = std::function<std::size_t(char* buffer, std::size_t size)>;

// A byte-order mark, which a read skips at the start of its text.
inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The bytes a piece takes at least unless the input ends first.
inline constexpr std::size_t piece_bytes = std::size_t{1} << 20;

// Where a piece of text that takes at least the bytes up to at_least may end: at the start of a
// line from which the first character that is not a blank is no comma (read alone, a leading
// comma is a null value; after the lines before it, a separator), and that does not begin with a
// byte-order mark (which is skipped only at the start of a read). Reading the pieces one after
// another then gives what one read of the whole text gives. When the text is the rest of the
// input (at_end), its end if there is no such line; else npos when the text seen cannot tell.
std::size_t piece_end(std::string_view text, std::size_t at_least, bool at_end);

// The pieces of an input, each ending where piece_end lets it (the last at the input's end).
// Pieces of text in memory are views of it; pieces read by a read_function are in a block of
// about piece_bytes, which grows only for a line longer than that.
class text_pieces {
  public:
    explicit text_pieces(std::string_view text);
    // size_hint: the input's size when known beforehand, else 0.
    text_pieces(read_function read, std::size_t size_hint);

    // The next piece, valid until the next call; empty once the input is done.
    std::string_view next();
    // The input's size when known beforehand, else 0.
    std::size_t size_hint() const noexcept { return size_hint_; }

  private:
    std::string_view text_;  // the text in memory not yet handed out, or the block's last piece
    read_function read_;
    std::size_t size_hint_ = 0;
    std::unique_ptr<char[]> block_;
    std::size_t block_size_ = 0;
    std::size_t filled_ = 0;  // the bytes of the block read and not yet handed out
    bool read_all_ = false;   // the read function has said the end
    std::string_view next_read();
    void grow_block(std::size_t size);
};

}  // namespace recio::python
