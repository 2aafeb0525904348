#pragma once

// The full capture and the dense block that the capture and piano roll benchmarks run on.

#include "midi/ElementBuffer.h"
#include "midi/Streams.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace benchsupport {

constexpr std::int32_t storedCount = 100000;
constexpr std::int32_t blockLength = 512;

inline sp::MIDI::MixedElement controlChange(std::int32_t time) {
    return {sp::AnyMessageVariant::Of(sp::ControlChange(1, 7, static_cast<std::uint8_t>(time & 0x7F))),
            {time},
            -1,
            0};
}

inline sp::MIDI::MixedElement wholeNote(std::uint8_t pitch, std::int32_t time, std::int32_t length) {
    return {sp::AnyMessageVariant::Of(sp::FullNote(1, pitch, 100, 64)), {time}, length, 0};
}

/// A 600-second capture at 44100 Hz holding (by default) 100,000 elements spread over
/// the whole circle: every third a note of 1000 samples, the others controller changes.
struct FullCapture {
    sp::ElementBuffer buffer;
    sp::MIDI::LiveStreamTuple stored;
    std::int32_t length = 0;

    explicit FullCapture(std::int32_t count = storedCount) {
        {
            std::lock_guard<std::recursive_mutex> lock(buffer.getMutex());
            buffer.par.lengthSeconds = {600.0f};
        }
        length = buffer.getLengthInSamples();
        const std::int32_t spacing = length / std::max(count, 1);
        for (std::int32_t i = 0; i < count; ++i) {
            const auto pitch = static_cast<std::uint8_t>(36 + i % 48);
            const std::int32_t time = i * spacing;
            stored.filteredStream.push_back(i % 3 == 0 ? wholeNote(pitch, time, 1000) : controlChange(time));
        }
        buffer.setLiveStreamTuple(stored);
    }
};

/// 64 events in one block: 16 notes played inside it (32 events) and 32 controller
/// changes, as the stream adapter hands them over.
inline sp::MIDI::AllMessageTuple DenseBlock(std::int32_t start) {
    sp::MIDI::AllMessageTuple block;
    for (std::int32_t k = 0; k < 16; ++k) {
        const std::int32_t t = start + k * 30;
        const auto pitch = static_cast<std::uint8_t>(60 + k);
        sp::AppendElementSorted(block.liveStream,
                                {sp::AnyMessageVariant::Of(sp::NoteOn(1, pitch, 100)), {t}, -1, 0});
        sp::AppendElementSorted(block.liveStream, wholeNote(pitch, t, 20));
    }
    for (std::int32_t k = 0; k < 32; ++k)
        sp::AppendElementSorted(block.liveStream, controlChange(start + k * 15 + 5));
    return block;
}

} // namespace benchsupport
