#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace sp {

/// A growable run of characters for texts put together from many small pieces, such as
/// a log of many lines: each append is a bounds check and a copy, inlined, where a
/// std::string would call out for every piece. Keeps its storage when cleared, and hands
/// it to a string and takes it back whole, so a long text is never copied to be kept.
class TextBuffer {
public:
    void append(const char* text, std::size_t count) {
        if (count > _storage.size() - _size)
            _grow(count);
        CopyPiece(_storage.data() + _size, text, count);
        _size += count;
    }
    TextBuffer& operator+=(const char* text) {
        append(text, std::strlen(text));
        return *this;
    }
    TextBuffer& operator+=(char c) {
        if (_size == _storage.size())
            _grow(1);
        _storage[_size++] = c;
        return *this;
    }

    /// Room for at least count more characters at the end, to be written through the
    /// pointer and then kept with commit; what is not committed is not part of the text.
    /// One bounds check for a piece whose length is known only once it is written.
    char* room(std::size_t count) {
        if (count > _storage.size() - _size)
            _grow(count);
        return _storage.data() + _size;
    }
    /// Keeps count characters written into room() (at most the room asked for).
    void commit(std::size_t count) { _size += count; }

    void clear() { _size = 0; }
    /// Drops what follows the first size characters (size at most size()).
    void truncate(std::size_t size) { _size = size; }
    void reserve(std::size_t capacity) {
        if (capacity > _storage.size())
            _grow(capacity - _size);
    }
    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    char* data() { return _storage.data(); }
    const char* data() const { return _storage.data(); }
    std::string str() const { return std::string(_storage.data(), _size); }

    /// Hands the text over to out, storage and all, and is left empty with out's former
    /// storage.
    void moveTo(std::string& out) {
        _storage.resize(_size);
        out.swap(_storage);
        _storage.clear();
        _size = 0;
    }
    /// Empty, and writing into the storage of text (which is left empty), as a buffer
    /// whose text went there with moveTo takes its storage back for the next text.
    void takeStorageOf(std::string& text) {
        if (text.capacity() > _storage.capacity())
            _storage.swap(text);
        text.clear();
        _size = 0;
    }

    /// Copies count characters. Most pieces are a few characters or a line's message:
    /// copied here rather than through a call, as two words that overlap in the middle
    /// (each inside the piece) or, below four, a byte at a time.
    static void CopyPiece(char* to, const char* from, std::size_t count) {
        if (count > 32 && count <= 64) {
            copyWord<32>(to, from);
            copyWord<32>(to + count - 32, from + count - 32);
        } else if (count > 16 && count <= 32) {
            copyWord<16>(to, from);
            copyWord<16>(to + count - 16, from + count - 16);
        } else if (count >= 8 && count <= 16) {
            copyWord<8>(to, from);
            copyWord<8>(to + count - 8, from + count - 8);
        } else if (count >= 4 && count < 8) {
            copyWord<4>(to, from);
            copyWord<4>(to + count - 4, from + count - 4);
        } else if (count < 4) {
            for (std::size_t i = 0; i < count; ++i)
                to[i] = from[i];
        } else {
            std::memcpy(to, from, count);
        }
    }

private:
    template <std::size_t bytes>
    static void copyWord(char* to, const char* from) {
        char word[bytes];
        std::memcpy(word, from, bytes);
        std::memcpy(to, word, bytes);
    }

    void _grow(std::size_t more) {
        const std::size_t needed = _size + more;
        if (needed <= _storage.capacity()) {
            // Room the string has already: taken a page at a time, as a string's resize
            // writes every character it adds.
            _storage.resize(std::min(_storage.capacity(), std::max(needed, _storage.size() + 4096)));
            return;
        }
        std::string grown;
        grown.reserve(std::max(needed, 2 * _storage.capacity() + 64));
        grown.resize(needed);
        if (_size > 0)
            std::memcpy(grown.data(), _storage.data(), _size);
        _storage.swap(grown);
    }

    /// Its size is the room written into so far; the text is its first _size characters.
    std::string _storage;
    std::size_t _size = 0;
};

} // namespace sp
