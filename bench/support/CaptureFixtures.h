#pragma once

// The full capture and the dense block that the capture and piano roll benchmarks run on.

#include "midi/BufferRecorder.h"
#include "midi/ElementBuffer.h"
#include "midi/StreamIO.h"
#include "midi/Streams.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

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
            const sp::ElementBuffer::Hold lock = buffer.hold();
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

/// A 600-second capture filled the way a session fills it: raw MIDI in 512-sample blocks,
/// parsed and paired as the plug-in does and recorded block by block for a circle and a
/// half, so that the capture has wrapped, the record position lies in the middle, notes are
/// held across the circle's seam and some still sound. Per block a note struck (held from 1
/// to 128 blocks; one in 64 for a quarter of the circle) and a controller change; every
/// 100th block a short SysEx. About 100,000 channel elements at 44100 Hz.
inline void RecordSession(sp::ElementBuffer& buffer) {
    {
        const sp::ElementBuffer::Hold lock = buffer.hold();
        buffer.par.lengthSeconds = {600.0f};
    }
    const std::int32_t length = buffer.getLengthInSamples();
    sp::PlainBufferRecorder recorder(buffer);
    sp::StreamIO io;
    sp::MIDI::AllMessageTuple block;
    std::vector<sp::MIDI::RawDataElement> raw;
    // The pitches to release, by block.
    std::vector<std::vector<std::uint8_t>> dueOffs(static_cast<std::size_t>(length / blockLength + 2));
    std::uint32_t random = 12345;
    const auto next = [&] {
        random = random * 1664525u + 1013904223u;
        return random >> 8;
    };
    const auto event = [&](std::int32_t time, std::initializer_list<std::uint8_t> bytes) {
        sp::MIDI::RawDataElement element;
        element.rawData.assign(bytes.begin(), bytes.end());
        element.time = {time};
        raw.push_back(element);
    };
    const std::int32_t blocks = length / blockLength * 3 / 2;
    for (std::int32_t b = 0; b < blocks; ++b) {
        const std::int32_t start = b * blockLength;
        const auto at = static_cast<std::size_t>(b);
        raw.clear();
        for (const std::uint8_t pitch : dueOffs[at % dueOffs.size()])
            event(start + 3, {0x80, pitch, 64});
        dueOffs[at % dueOffs.size()].clear();
        const auto pitch = static_cast<std::uint8_t>(24 + next() % 80);
        event(start + 100, {0x90, pitch, static_cast<std::uint8_t>(1 + next() % 127)});
        const std::size_t held = next() % 64 == 0 ? dueOffs.size() / 4 : 1 + next() % 128;
        dueOffs[(at + held) % dueOffs.size()].push_back(pitch);
        event(start + 300, {0xB0, 1, static_cast<std::uint8_t>(next() % 128)});
        if (b % 100 == 0)
            event(start + 400, {0xF0, 0x7E, 0x7F, 0x06, 0x01, static_cast<std::uint8_t>(b & 0x7F), 0xF7});
        io.convertAllInputStream(raw, block);
        recorder.recordAllMessages(block, {start, blockLength});
    }
}

/// RecordSession into a capture of its own.
struct RecordedCapture {
    sp::ElementBuffer buffer;

    RecordedCapture() { RecordSession(buffer); }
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
