#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <vector>

namespace sp {

/// The bytes of one MIDI message exactly as on the wire.
///
/// A byte vector that keeps up to InlineCapacity bytes in the object itself and more on the
/// heap. Nearly every message is 1 to 3 bytes: held inline, a block's events are read and
/// copied without a heap block each. Storage once on the heap stays there as a vector's does
/// (clear, assign and resize keep it), so a buffer reused for SysEx allocates no more than a
/// vector would. Only the part of the vector interface the code uses.
class MIDIRawData {
public:
    using value_type = std::uint8_t;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = std::uint8_t&;
    using const_reference = const std::uint8_t&;
    using pointer = std::uint8_t*;
    using const_pointer = const std::uint8_t*;
    using iterator = std::uint8_t*;
    using const_iterator = const std::uint8_t*;

    static constexpr size_type InlineCapacity = 16;

    MIDIRawData() noexcept {}
    MIDIRawData(std::initializer_list<std::uint8_t> bytes) { assign(bytes.begin(), bytes.size()); }
    explicit MIDIRawData(const std::vector<std::uint8_t>& bytes) { assign(bytes.data(), bytes.size()); }
    /// count bytes of value.
    MIDIRawData(size_type count, std::uint8_t value) { resize(count, value); }
    template <typename Iterator, typename = typename std::iterator_traits<Iterator>::iterator_category>
    MIDIRawData(Iterator first, Iterator last) {
        assign(first, last);
    }

    MIDIRawData(const MIDIRawData& other) { assign(other.data(), other.size()); }
    MIDIRawData(MIDIRawData&& other) noexcept : _size(other._size), _capacity(other._capacity) {
        std::memcpy(_inline, other._inline, InlineCapacity); // the inline bytes or the heap pointer
        other._size = 0;
        other._capacity = InlineCapacity;
    }
    ~MIDIRawData() {
        if (_onHeap())
            delete[] _heap;
    }

    /// Keeps this storage when it holds the other's bytes.
    MIDIRawData& operator=(const MIDIRawData& other) {
        if (this == &other)
            return *this;
        if (!_onHeap() && !other._onHeap()) { // the whole inline room in two moves
            std::memcpy(_inline, other._inline, InlineCapacity);
            _size = other._size;
        } else {
            assign(other.data(), other.size());
        }
        return *this;
    }
    /// Takes the other's heap storage, or copies its inline bytes into this storage.
    MIDIRawData& operator=(MIDIRawData&& other) noexcept {
        if (this == &other)
            return *this;
        if (other._onHeap()) {
            if (_onHeap())
                delete[] _heap;
            _heap = other._heap;
            _capacity = other._capacity;
            _size = other._size;
            other._capacity = InlineCapacity;
        } else {
            if (_onHeap())
                std::memcpy(_heap, other._inline, other._size);
            else
                std::memcpy(_inline, other._inline, InlineCapacity);
            _size = other._size;
        }
        other._size = 0;
        return *this;
    }
    MIDIRawData& operator=(std::initializer_list<std::uint8_t> bytes) {
        assign(bytes.begin(), bytes.size());
        return *this;
    }

    /// Holds the count bytes at from (which may not lie in this storage), keeping this storage
    /// where it is large enough.
    void assign(const std::uint8_t* from, size_type count) {
        if (count > InlineCapacity) {
            _assignLong(from, count);
            return;
        }
        _copyShort(_room(count), from, count);
        _size = static_cast<std::uint32_t>(count);
    }
    template <typename Iterator, typename = typename std::iterator_traits<Iterator>::iterator_category>
    void assign(Iterator first, Iterator last) {
        using Category = typename std::iterator_traits<Iterator>::iterator_category;
        if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<Iterator>>, std::uint8_t>) {
            assign(static_cast<const std::uint8_t*>(first), static_cast<size_type>(last - first));
        } else if constexpr (std::is_base_of_v<std::random_access_iterator_tag, Category>) {
            const auto count = static_cast<size_type>(last - first);
            std::uint8_t* const to = _room(count);
            for (size_type i = 0; i < count; ++i, ++first)
                to[i] = static_cast<std::uint8_t>(*first);
            _size = static_cast<std::uint32_t>(count);
        } else {
            clear();
            for (; first != last; ++first)
                push_back(static_cast<std::uint8_t>(*first));
        }
    }

    std::uint8_t* data() noexcept { return _onHeap() ? _heap : _inline; }
    const std::uint8_t* data() const noexcept { return _onHeap() ? _heap : _inline; }
    size_type size() const noexcept { return _size; }
    bool empty() const noexcept { return _size == 0; }
    size_type capacity() const noexcept { return _capacity; }

    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + _size; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + _size; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    std::uint8_t& operator[](size_type i) { return data()[i]; }
    const std::uint8_t& operator[](size_type i) const { return data()[i]; }
    std::uint8_t& front() { return data()[0]; }
    const std::uint8_t& front() const { return data()[0]; }
    std::uint8_t& back() { return data()[_size - 1]; }
    const std::uint8_t& back() const { return data()[_size - 1]; }

    void clear() noexcept { _size = 0; }
    void push_back(std::uint8_t byte) {
        if (_size == _capacity)
            _grow(_size + 1);
        data()[_size++] = byte;
    }
    void pop_back() noexcept { --_size; }
    /// New bytes are value; existing bytes and storage stay.
    void resize(size_type count, std::uint8_t value = 0) {
        if (count > _capacity)
            _grow(count);
        if (count > _size)
            std::memset(data() + _size, value, count - _size);
        _size = static_cast<std::uint32_t>(count);
    }
    /// Room for count bytes: exactly count when it has to grow.
    void reserve(size_type count);
    /// Back inline when the bytes fit there, else to a heap block of their size.
    void shrink_to_fit();

    /// Exchanges the whole storage: neither side copies bytes or allocates.
    void swap(MIDIRawData& other) noexcept {
        unsigned char t[sizeof(MIDIRawData)];
        std::memcpy(t, static_cast<void*>(this), sizeof t);
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof t);
        std::memcpy(static_cast<void*>(&other), t, sizeof t);
    }
    friend void swap(MIDIRawData& a, MIDIRawData& b) noexcept { a.swap(b); }

    friend bool operator==(const MIDIRawData& a, const MIDIRawData& b) {
        return a._size == b._size && (a._size == 0 || std::memcmp(a.data(), b.data(), a._size) == 0);
    }
    friend bool operator!=(const MIDIRawData& a, const MIDIRawData& b) { return !(a == b); }
    /// By byte, then by length, as vectors compare.
    friend bool operator<(const MIDIRawData& a, const MIDIRawData& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    bool _onHeap() const noexcept { return _capacity > InlineCapacity; }
    /// Storage for count bytes, the current bytes kept.
    std::uint8_t* _room(size_type count) {
        if (count > _capacity)
            _grow(count);
        return data();
    }
    /// To a heap block of at least needed bytes and twice the capacity, the bytes kept.
    void _grow(size_type needed);
    /// assign for more bytes than fit inline. Out of line, so that the compiler does not take the
    /// inline room for the copy's destination.
    void _assignLong(const std::uint8_t* from, size_type count);
    void _moveTo(size_type capacity);
    /// A message of a few bytes in a few stores, where memcpy takes a call and a size dispatch.
    /// Two overlapping fixed-size moves cover every count in their range.
    static void _copyShort(std::uint8_t* to, const std::uint8_t* from, size_type count) {
        if (count >= 8)
            _copyEnds<std::uint64_t>(to, from, count);
        else if (count >= 4)
            _copyEnds<std::uint32_t>(to, from, count);
        else if (count >= 2)
            _copyEnds<std::uint16_t>(to, from, count);
        else if (count == 1)
            to[0] = from[0];
    }
    template <typename Word>
    static void _copyEnds(std::uint8_t* to, const std::uint8_t* from, size_type count) {
        Word head;
        Word tail;
        std::memcpy(&head, from, sizeof(Word));
        std::memcpy(&tail, from + count - sizeof(Word), sizeof(Word));
        std::memcpy(to, &head, sizeof(Word));
        std::memcpy(to + count - sizeof(Word), &tail, sizeof(Word));
    }

    std::uint32_t _size = 0;
    /// InlineCapacity while the bytes are inline; a heap block is always larger.
    std::uint32_t _capacity = InlineCapacity;
    union {
        std::uint8_t _inline[InlineCapacity] = {};
        std::uint8_t* _heap;
    };
};

static_assert(sizeof(MIDIRawData) == 24, "a raw element stays as small as with a vector");

/// Makes to hold the count bytes at from, keeping its storage where it is large enough.
inline void AssignBytes(MIDIRawData& to, const std::uint8_t* from, std::size_t count) {
    to.assign(from, count);
}

/// The same for a plain vector: a message of a few bytes into storage that already holds as many
/// costs a few stores, where assign runs the library's general copy.
inline void AssignBytes(std::vector<std::uint8_t>& to, const std::uint8_t* from, std::size_t count) {
    if (to.size() != count)
        to.resize(count);
    std::uint8_t* const d = to.data();
    for (std::size_t i = 0; i < count; ++i)
        d[i] = from[i];
}

} // namespace sp
