/*
 * Stages every storage change of the inline-or-heap byte vector through _moveTo. It either returns
 * heap bytes to the inline room or copies them into a new block of exactly the requested capacity.
 */
#include "midi/MIDIRawData.h"

#include <limits>
#include <stdexcept>

namespace sp {

void MIDIRawData::reserve(size_type count) {
    if (count > _capacity)
        _moveTo(count);
}

void MIDIRawData::shrink_to_fit() {
    if (_onHeap() && _size < _capacity)
        _moveTo(_size);
}

void MIDIRawData::_grow(size_type needed) {
    // Doubling keeps push_back amortised: at capacity 16, needing 17 gives a 32-byte block.
    _moveTo(std::max(needed, 2 * static_cast<size_type>(_capacity)));
}

void MIDIRawData::_assignLong(const std::uint8_t* from, size_type count) {
    if (count > _capacity)
        _grow(count);
    std::memcpy(_heap, from, count);
    _size = static_cast<std::uint32_t>(count);
}

void MIDIRawData::_moveTo(size_type capacity) {
    // Size and capacity are 32-bit.
    if (capacity > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("MIDIRawData: more than 4 GB");
    if (capacity <= InlineCapacity) {
        if (!_onHeap())
            return;
        // The pointer is saved first because _inline shares its storage with _heap.
        std::uint8_t* const heap = _heap;
        std::memcpy(_inline, heap, _size);
        delete[] heap;
        _capacity = InlineCapacity;
        return;
    }
    auto* const block = new std::uint8_t[capacity];
    if (_size > 0)
        std::memcpy(block, data(), _size);
    if (_onHeap())
        delete[] _heap;
    _heap = block;
    _capacity = static_cast<std::uint32_t>(capacity);
}

} // namespace sp
