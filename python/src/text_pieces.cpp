#include "text_pieces.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace recio::python {

namespace {

// The block holds a piece and this much more, in which the piece's end is looked for: a piece
// then leaves only the start of its next one to be moved to the block's start.
constexpr std::size_t end_search_bytes = std::size_t{1} << 16;
constexpr std::size_t full_block_bytes = piece_bytes + end_search_bytes;

}  // namespace

std::size_t piece_end(std::string_view text, std::size_t at_least, bool at_end) {
    const std::size_t undecided = at_end ? text.size() : std::string_view::npos;
    for (std::size_t end = text.find('\n', at_least); end != std::string_view::npos;
         end = text.find('\n', end)) {
        std::size_t begin = end + 1;
        std::size_t first = text.find_first_not_of(" \t\r\n", begin);
        if (first == std::string_view::npos) return undecided;
        std::string_view line = text.substr(begin);
        if (!at_end && line.size() < byte_order_mark.size() && byte_order_mark.starts_with(line)) {
            return undecided;
        }
        if (text[first] != ',' && !line.starts_with(byte_order_mark)) return begin;
        end = first;
    }
    return undecided;
}

text_pieces::text_pieces(std::string_view text) : text_(text), size_hint_(text.size()) {}

text_pieces::text_pieces(read_function read, std::size_t size_hint)
    : read_(std::move(read)), size_hint_(size_hint) {
    // An input of known size takes a block of its size when that is smaller: the read after it
    // finds the end (if it does not, the block takes its full size).
    block_size_ = full_block_bytes;
    if (size_hint != 0) {
        block_size_ = std::min(block_size_, std::max(size_hint + 1, std::size_t{4096}));
    }
    block_.reset(new char[block_size_]);
}

void text_pieces::grow_block(std::size_t size) {
    std::unique_ptr<char[]> grown(new char[size]);
    std::memcpy(grown.get(), block_.get(), filled_);
    block_ = std::move(grown);
    block_size_ = size;
}

std::string_view text_pieces::next() {
    if (!read_) {
        if (text_.empty()) return {};
        std::size_t end = piece_end(text_, std::min(piece_bytes, text_.size()), true);
        std::string_view piece = text_.substr(0, end);
        text_.remove_prefix(end);
        return piece;
    }
    return next_read();
}

std::string_view text_pieces::next_read() {
    // text_ holds the last piece handed out, at the block's start: the bytes after it go first.
    if (!text_.empty()) {
        std::memmove(block_.get(), block_.get() + text_.size(), filled_ - text_.size());
        filled_ -= text_.size();
        text_ = {};
    }
    for (;;) {
        while (!read_all_ && filled_ < block_size_) {
            std::size_t got = read_(block_.get() + filled_, block_size_ - filled_);
            if (got == 0) read_all_ = true;
            filled_ += got;
        }
        if (!read_all_ && block_size_ < full_block_bytes) {
            grow_block(full_block_bytes);  // the input is larger than its size said
            continue;
        }
        std::string_view data(block_.get(), filled_);
        if (data.empty()) return {};
        std::size_t end = std::string_view::npos;
        if (read_all_ && filled_ <= piece_bytes) end = filled_;
        // Where the block's last bytes hold no end (a long line, lines of commas), an earlier
        // one makes a shorter piece.
        for (std::size_t at_least :
             {filled_ - std::min(filled_, end_search_bytes), filled_ / 2, std::size_t{0}}) {
            if (end == std::string_view::npos) end = piece_end(data, at_least, read_all_);
        }
        if (end != std::string_view::npos) {
            text_ = data.substr(0, end);
            return text_;
        }
        // No end in the whole block: one line longer than the block, which grows to hold it.
        grow_block(2 * block_size_);
    }
}

}  // namespace recio::python
