#pragma once

// The MIDI a block sends, and the events that fall after its end, held for the blocks they
// are due in. Pending events are kept as MIDI bytes in a reserved buffer, so carrying them
// allocates nothing.

#include "midi/Elements.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace sp {

/// Adds events to a MIDI buffer as juce::MidiBuffer::addEvent does, each after the events at
/// or before its time. addEvent walks the buffer from its start for every event, so a block
/// of n events cost n^2; an event at or after the last one added is written at the end in
/// place. The buffer must hold no events other than those added through this.
class InOrderMIDIAppender {
public:
    explicit InOrderMIDIAppender(juce::MidiBuffer& buffer) : _buffer(buffer) {}

    /// As addEvent(bytes, count, sample).
    void add(const std::uint8_t* bytes, int count, int sample);

private:
    juce::MidiBuffer& _buffer;
    bool _any = false;
    int _last = 0;
};

/// Events in a MIDI buffer's layout, gathered in storage of its own and handed to a buffer in
/// one copy: adding one writes its bytes where they go, with none of the buffer's per-call work.
/// Places and drops events as InOrderMIDIAppender does, and measures a meta event as addEvent
/// does.
class StagedMIDIEvents {
public:
    /// Not while processing. Room for this many bytes of events.
    void reserve(std::size_t bytes);
    void clear();
    /// As InOrderMIDIAppender::add.
    void add(const std::uint8_t* bytes, int count, int sample) {
        // A channel message at or after the last event, as nearly every one is, is written here.
        const std::uint8_t status = count > 0 ? bytes[0] : 0;
        const int length = (status & 0xE0) == 0xC0 ? 2 : 3;
        if (status < 0x80 || status >= 0xF0 || count < length || sample < _last ||
            _used + Header + 3 > _bytes.size()) {
            _add(bytes, count, sample);
            return;
        }
        std::uint8_t* const to = _bytes.data() + _used;
        juce::writeUnaligned<juce::int32>(to, sample);
        juce::writeUnaligned<juce::uint16>(to + sizeof(juce::int32), static_cast<juce::uint16>(length));
        to[Header] = status;
        to[Header + 1] = bytes[1];
        if (length == 3)
            to[Header + 2] = bytes[2];
        _used += Header + static_cast<std::size_t>(length);
        _last = sample;
        _any = true;
    }
    /// Appends the events to the buffer, which must hold none after their first time.
    void appendTo(juce::MidiBuffer& buffer) const;

private:
    static constexpr std::size_t Header = sizeof(juce::int32) + sizeof(juce::uint16);

    void _add(const std::uint8_t* bytes, int count, int sample);

    std::vector<std::uint8_t> _bytes; // sized, not reserved: written through its data
    std::size_t _used = 0;
    bool _any = false;
    int _last = 0;
};

class PendingMIDIOutput {
public:
    /// Not while processing. Room for this many bytes of pending MIDI.
    void reserve(std::size_t bytes);

    /// Audio thread. Replaces now with the block's MIDI: first the pending events that fall
    /// inside the block, then the events of out that do, each at its offset in the block and
    /// after the events already at that offset. out holds absolute sample times; blockStart
    /// is the block's first sample time, wrapped to 32 bits like them. The rest of out waits
    /// for a later block. Events with no bytes are dropped; an event due before the block
    /// goes out at its start.
    void write(const std::vector<MIDI::RawDataElement>& out, std::uint32_t blockStart, std::int32_t length,
               juce::MidiBuffer& now);

    /// Any thread while no block runs. Counted by stepping over the events, not by
    /// getNumEvents, which loses its way after a SysEx of 65,530 bytes or more.
    int pendingCount() const { return static_cast<int>(std::distance(_pending.cbegin(), _pending.cend())); }
    const juce::MidiBuffer& pending() const { return _pending; }

private:
    // Offsets from the start of the next block.
    juce::MidiBuffer _pending;
    juce::MidiBuffer _later;
    StagedMIDIEvents _now;
};

} // namespace sp
