/*
 * Stores each block as one record in a power-of-two byte ring: an eight-byte MIDI count, then the
 * header as raw bytes, then the MIDI bytes, padded to eight. Positions are running byte totals
 * masked into the ring, so a copy that crosses the end is split in two. The writer fills a record
 * and then publishes it with a release store of _written; the reader acquires that, copies the
 * record out, and releases _readBytes to hand the space back.
 */
#include "plugin/BlockQueue.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace tessolvik {

namespace {

static_assert(std::is_trivially_copyable_v<BlockQueue::Header>, "a header goes through the ring as bytes");

/// A record: its MIDI byte count, the header, the bytes; padded so that the next one starts
/// aligned.
constexpr std::size_t Align = 8;
constexpr std::size_t Prefix = sizeof(std::uint64_t) + sizeof(BlockQueue::Header);

std::size_t Padded(std::size_t bytes) {
    // Example: 13 bytes round up to 16, and 16 stay 16.
    return (bytes + Align - 1) & ~(Align - 1);
}

std::size_t PowerOfTwoAtLeast(std::size_t bytes) {
    // Never below 1024: a request of 3000 gives 4096.
    std::size_t size = 1024;
    while (size < bytes)
        size *= 2;
    return size;
}

} // namespace

BlockQueue::BlockQueue(std::size_t capacityBytes) {
    const std::size_t size = PowerOfTwoAtLeast(capacityBytes);
    _ring = std::make_unique<std::uint8_t[]>(size);
    _mask = size - 1;
}

bool BlockQueue::couldEverHold(std::size_t midiBytes) const {
    // The first test keeps midiBytes small enough that the sum in the second cannot wrap.
    return midiBytes <= capacity() && Padded(Prefix + midiBytes) <= capacity();
}

bool BlockQueue::hasRoomFor(std::size_t midiBytes) const {
    if (!couldEverHold(midiBytes))
        return false;
    const std::uint64_t written = _written.load(std::memory_order_relaxed);
    const std::uint64_t free = capacity() - (written - _readBytes.load(std::memory_order_acquire));
    return Padded(Prefix + midiBytes) <= free;
}

bool BlockQueue::push(const Header& header, const std::uint8_t* midi, std::size_t midiBytes) {
    if (!hasRoomFor(midiBytes)) {
        countLost();
        return false;
    }
    // This thread's own count: as hasRoomFor read it.
    const std::uint64_t written = _written.load(std::memory_order_relaxed);
    const auto count = static_cast<std::uint64_t>(midiBytes);
    _write(written, &count, sizeof count);
    _write(written + sizeof count, &header, sizeof header);
    if (midiBytes > 0)
        _write(written + Prefix, midi, midiBytes);
    _written.store(written + Padded(Prefix + midiBytes), std::memory_order_release);
    return true;
}

bool BlockQueue::pop(Header& header, std::vector<std::uint8_t>& midi, std::uint64_t until) {
    const std::uint64_t read = _readBytes.load(std::memory_order_relaxed);
    if (read == _written.load(std::memory_order_acquire) || read >= until)
        return false;
    std::uint64_t count = 0;
    _read(read, &count, sizeof count);
    _read(read + sizeof count, &header, sizeof header);
    midi.resize(static_cast<std::size_t>(count));
    if (count > 0)
        _read(read + Prefix, midi.data(), midi.size());
    // Advancing by the same padded length the writer used keeps the read position on a record
    // start.
    _readBytes.store(read + Padded(Prefix + static_cast<std::size_t>(count)), std::memory_order_release);
    return true;
}

void BlockQueue::_write(std::uint64_t at, const void* from, std::size_t bytes) {
    const std::size_t start = static_cast<std::size_t>(at) & _mask;
    // Example: with capacity 1024, start 1020 and 12 bytes, 4 go at the end and 8 at the front;
    // with no wrap, the second copy moves zero bytes.
    const std::size_t first = std::min(bytes, capacity() - start);
    std::memcpy(_ring.get() + start, from, first);
    std::memcpy(_ring.get(), static_cast<const std::uint8_t*>(from) + first, bytes - first);
}

void BlockQueue::_read(std::uint64_t at, void* to, std::size_t bytes) const {
    const std::size_t start = static_cast<std::size_t>(at) & _mask;
    const std::size_t first = std::min(bytes, capacity() - start);
    std::memcpy(to, _ring.get() + start, first);
    std::memcpy(static_cast<std::uint8_t*>(to) + first, _ring.get(), bytes - first);
}

} // namespace tessolvik
