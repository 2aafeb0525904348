#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace sp {

/// A growable run of characters for texts put together from many small pieces, such as
/// a log of many lines: each append is a bounds check and a copy, inlined, where a
/// std::string would call out for every piece. Keeps its storage when cleared.
class TextBuffer {
public:
    void append(const char* text, std::size_t count) {
        if (count > _capacity - _size)
            _grow(count);
        CopyPiece(_data.get() + _size, text, count);
        _size += count;
    }
    TextBuffer& operator+=(const char* text) {
        append(text, std::strlen(text));
        return *this;
    }
    TextBuffer& operator+=(char c) {
        if (_size == _capacity)
            _grow(1);
        _data[_size++] = c;
        return *this;
    }

    /// Room for at least count more characters at the end, to be written through the
    /// pointer and then kept with commit; what is not committed is not part of the text.
    /// One bounds check for a piece whose length is known only once it is written.
    char* room(std::size_t count) {
        if (count > _capacity - _size)
            _grow(count);
        return _data.get() + _size;
    }
    /// Keeps count characters written into room() (at most the room asked for).
    void commit(std::size_t count) { _size += count; }

    void clear() { _size = 0; }
    void reserve(std::size_t capacity) {
        if (capacity > _capacity)
            _grow(capacity - _size);
    }
    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    char* data() { return _data.get(); }
    const char* data() const { return _data.get(); }
    std::string str() const { return std::string(_data.get(), _size); }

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
        const std::size_t capacity = std::max(_size + more, 2 * _capacity + 64);
        std::unique_ptr<char[]> data(new char[capacity]);
        if (_size > 0)
            std::memcpy(data.get(), _data.get(), _size);
        _data = std::move(data);
        _capacity = capacity;
    }

    std::unique_ptr<char[]> _data;
    std::size_t _size = 0;
    std::size_t _capacity = 0;
};

} // namespace sp
