#pragma once

#include "pianoroll/HostTransport.h"
#include "plugin/BlockSwitches.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace tessolvik {

/// The host's blocks as the audio thread saw them, handed in order to the one thread that
/// records them: its sample count, its play head and its MIDI in the host buffer's own bytes.
///
/// One writer and one reader, through a ring of fixed size allocated up front: the writer
/// neither waits nor allocates, and a block that does not fit in what the reader has left
/// free is counted as lost rather than kept.
class BlockQueue {
public:
    struct Header {
        /// Samples processed before the block.
        std::uint64_t elapsed = 0;
        std::int32_t length = 0;
        /// Whether the host gave a position for the block.
        bool hasTransport = false;
        sp::HostPlayHeadState transport;
        /// The switches as the block found them.
        BlockSwitches switches;
    };

    /// Room for capacityBytes of blocks, rounded up to a power of two.
    explicit BlockQueue(std::size_t capacityBytes);
    BlockQueue(const BlockQueue&) = delete;
    BlockQueue& operator=(const BlockQueue&) = delete;

    /// Writer. False, and the block counted as lost, when it does not fit.
    bool push(const Header& header, const std::uint8_t* midi, std::size_t midiBytes);
    /// Writer. Whether a block of midiBytes fits in what the reader has left free now.
    bool hasRoomFor(std::size_t midiBytes) const;
    /// Writer. A block that never reached the ring, counted with the lost ones.
    void countLost() { _lost.fetch_add(1, std::memory_order_relaxed); }
    /// Any thread. Whether a block of midiBytes fits in the empty ring: one that does not is lost
    /// whenever it is pushed.
    bool couldEverHold(std::size_t midiBytes) const;
    /// Reader. The oldest block, its bytes into midi; false when there is none, or when it was
    /// pushed at or after the write position until.
    bool pop(Header& header, std::vector<std::uint8_t>& midi,
             std::uint64_t until = std::numeric_limits<std::uint64_t>::max());

    /// Any thread. Where the next block will be written: a reader that pops until there takes
    /// the blocks pushed so far and none pushed later.
    std::uint64_t writePosition() const { return _written.load(std::memory_order_acquire); }

    /// Any thread. Blocks that did not fit since construction.
    std::uint64_t lostBlocks() const { return _lost.load(std::memory_order_relaxed); }
    /// Any thread. Bytes pushed and not yet popped, records' own included: how far the reader
    /// is behind, at some moment during the call.
    std::size_t heldBytes() const {
        // The read count first: the written count loaded after it is at least what the reader
        // saw when it got there, so the difference never goes below zero.
        const std::uint64_t read = _readBytes.load(std::memory_order_acquire);
        return static_cast<std::size_t>(_written.load(std::memory_order_acquire) - read);
    }
    std::size_t capacity() const { return _mask + 1; }

private:
    void _write(std::uint64_t at, const void* from, std::size_t bytes);
    void _read(std::uint64_t at, void* to, std::size_t bytes) const;

    std::unique_ptr<std::uint8_t[]> _ring;
    std::size_t _mask = 0;
    // Bytes written and read since construction; each only ever grows, so their difference is
    // what the ring holds.
    alignas(64) std::atomic<std::uint64_t> _written{0};
    alignas(64) std::atomic<std::uint64_t> _readBytes{0};
    std::atomic<std::uint64_t> _lost{0};
};

} // namespace tessolvik
