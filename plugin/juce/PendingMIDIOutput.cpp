#include "plugin/juce/PendingMIDIOutput.h"

#include <algorithm>
#include <limits>

namespace sp {

namespace {

constexpr std::size_t HeaderBytes = sizeof(juce::int32) + sizeof(juce::uint16);

/// Adds an event after those at or before its offset, as MidiBuffer::addEvent does, but steps
/// over events by their whole size: addEvent sums an event's size with its header in 16 bits,
/// which wraps for a SysEx of 65,530 bytes and more, and then inserts into the middle of one.
/// The bytes go in as given. last is the greatest offset in the buffer: an event at or after
/// it is appended without a walk, so that a block's events cost what they hold.
void AddEvent(juce::MidiBuffer& buffer, const std::uint8_t* bytes, std::size_t count, std::int32_t offset,
              std::int32_t& last) {
    if (count == 0 || count > std::numeric_limits<juce::uint16>::max())
        return;
    juce::Array<juce::uint8>& data = buffer.data;
    int at = data.size();
    if (offset < last) {
        std::size_t position = 0;
        const auto size = static_cast<std::size_t>(data.size());
        while (position + HeaderBytes <= size &&
               juce::readUnaligned<juce::int32>(data.begin() + position) <= offset)
            position += HeaderBytes +
                        juce::readUnaligned<juce::uint16>(data.begin() + position + sizeof(juce::int32));
        at = static_cast<int>(std::min(position, size));
    }
    last = std::max(last, offset);
    data.insertMultiple(at, 0, static_cast<int>(HeaderBytes + count));
    juce::uint8* d = data.begin() + at;
    juce::writeUnaligned<juce::int32>(d, offset);
    juce::writeUnaligned<juce::uint16>(d + sizeof(juce::int32), static_cast<juce::uint16>(count));
    std::copy(bytes, bytes + count, d + HeaderBytes);
}

} // namespace

void PendingMIDIOutput::reserve(std::size_t bytes) {
    _pending.ensureSize(bytes);
    _later.ensureSize(bytes);
}

void PendingMIDIOutput::write(const std::vector<MIDI::RawDataElement>& out, std::uint32_t blockStart,
                              std::int32_t length, juce::MidiBuffer& now) {
    now.clear();
    _later.clear();
    std::int32_t nowLast = std::numeric_limits<std::int32_t>::min();
    std::int32_t laterLast = std::numeric_limits<std::int32_t>::min();
    const auto add = [&](const std::uint8_t* bytes, std::size_t count, std::int32_t offset) {
        if (offset < length)
            AddEvent(now, bytes, count, std::max(offset, 0), nowLast);
        else
            AddEvent(_later, bytes, count, offset - length, laterLast);
    };
    for (const auto event : _pending)
        add(event.data, static_cast<std::size_t>(event.numBytes), event.samplePosition);
    for (const auto& element : out) {
        // Sample times wrap at 32 bits: the offset is the unsigned difference read back as signed.
        const auto offset =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(element.time.sampleIndex) - blockStart);
        add(element.rawData.data(), element.rawData.size(), offset);
    }
    _pending.swapWith(_later);
}

} // namespace sp
