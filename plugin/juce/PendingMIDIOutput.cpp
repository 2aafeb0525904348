#include "plugin/juce/PendingMIDIOutput.h"

#include <algorithm>
#include <limits>

namespace sp {

namespace {

/// The bytes of the one message addEvent takes from count bytes; -1 for a meta event, which
/// is left to addEvent.
int messageLength(const std::uint8_t* bytes, int count) {
    const std::uint8_t status = bytes[0];
    if (status == 0xF0 || status == 0xF7) {
        int i = 1;
        while (i < count)
            if (bytes[i++] == 0xF7)
                break;
        return i;
    }
    if (status == 0xFF)
        return -1;
    if (status >= 0x80)
        return std::min(count, juce::MidiMessage::getMessageLengthFromFirstByte(status));
    return 0;
}

} // namespace

void InOrderMIDIAppender::add(const std::uint8_t* bytes, int count, int sample) {
    const int length = count > 0 ? messageLength(bytes, count) : 0;
    if (length == 0)
        return;
    if ((_any && sample < _last) || length < 0 || length > std::numeric_limits<std::uint16_t>::max()) {
        // Among the events already there, or one addEvent measures (or refuses) itself.
        _buffer.addEvent(bytes, count, sample);
    } else {
        // The buffer's own layout: the time, the size, the bytes.
        std::uint8_t header[sizeof(std::int32_t) + sizeof(std::uint16_t)];
        juce::writeUnaligned<std::int32_t>(header, sample);
        juce::writeUnaligned<std::uint16_t>(header + sizeof(std::int32_t),
                                            static_cast<std::uint16_t>(length));
        _buffer.data.addArray(static_cast<const std::uint8_t*>(header), static_cast<int>(sizeof header));
        _buffer.data.addArray(bytes, length);
    }
    if (!_any || sample > _last)
        _last = sample;
    _any = true;
}

void PendingMIDIOutput::reserve(std::size_t bytes) {
    _pending.ensureSize(bytes);
    _later.ensureSize(bytes);
}

void PendingMIDIOutput::write(const std::vector<MIDI::RawDataElement>& out, std::uint32_t blockStart,
                              std::int32_t length, juce::MidiBuffer& now) {
    now.clear();
    _later.clear();
    InOrderMIDIAppender toNow(now);
    InOrderMIDIAppender toLater(_later);
    const auto add = [&](const std::uint8_t* bytes, std::size_t count, std::int32_t offset) {
        if (count == 0)
            return;
        if (offset < length)
            toNow.add(bytes, static_cast<int>(count), std::max(offset, 0));
        else
            toLater.add(bytes, static_cast<int>(count), offset - length);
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
