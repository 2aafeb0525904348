#include "plugin/juce/PendingMIDIOutput.h"

#include <algorithm>
#include <cstring>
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
    if (status >= 0x80 && status < 0xF0) // a channel message: program change and channel pressure take 2
        return std::min(count, (status & 0xE0) == 0xC0 ? 2 : 3);
    if (status >= 0x80)
        return std::min(count, juce::MidiMessage::getMessageLengthFromFirstByte(status));
    return 0;
}

/// messageLength, with a meta event measured as addEvent measures it.
int eventLength(const std::uint8_t* bytes, int count) {
    if (bytes[0] != 0xFF)
        return messageLength(bytes, count);
    if (count == 1)
        return 1;
    const auto length = juce::MidiMessage::readVariableLengthValue(bytes + 1, count - 1);
    return std::min(count, length.value + 2 + length.bytesUsed);
}

constexpr int HeaderBytes = static_cast<int>(sizeof(juce::int32) + sizeof(juce::uint16));

/// Where an event at sample goes among size bytes of events: after the events at or before it.
/// Steps over events by their whole size, where addEvent sums an event's size with its header in
/// 16 bits, which wraps for a SysEx of 65,530 bytes and more and then inserts into the middle of
/// one.
std::size_t PlaceAfter(const std::uint8_t* data, std::size_t size, int sample) {
    std::size_t position = 0;
    while (position + HeaderBytes <= size && juce::readUnaligned<juce::int32>(data + position) <= sample)
        position += HeaderBytes + juce::readUnaligned<juce::uint16>(data + position + sizeof(juce::int32));
    return std::min(position, size);
}

int PlaceAfter(const juce::MidiBuffer& buffer, int sample) {
    const juce::Array<juce::uint8>& data = buffer.data;
    return static_cast<int>(PlaceAfter(data.begin(), static_cast<std::size_t>(data.size()), sample));
}

/// The buffer's own layout: the time, the size, the bytes.
void WriteAt(juce::MidiBuffer& buffer, int at, const std::uint8_t* bytes, int length, int sample) {
    juce::Array<juce::uint8>& data = buffer.data;
    if (at == data.size()) {
        // Appending, as nearly every event does: copied on in one piece, not made room for
        // and filled.
        constexpr int Short = 32;
        juce::uint8 event[HeaderBytes + Short];
        juce::writeUnaligned<juce::int32>(event, sample);
        juce::writeUnaligned<juce::uint16>(event + sizeof(juce::int32), static_cast<juce::uint16>(length));
        if (length <= Short) {
            for (int i = 0; i < length; ++i)
                event[HeaderBytes + i] = bytes[i];
            data.addArray(static_cast<const juce::uint8*>(event), HeaderBytes + length);
        } else {
            data.ensureStorageAllocated(at + HeaderBytes + length);
            data.addArray(static_cast<const juce::uint8*>(event), HeaderBytes);
            data.addArray(bytes, length);
        }
        return;
    }
    data.insertMultiple(at, 0, HeaderBytes + length);
    juce::uint8* d = data.begin() + at;
    juce::writeUnaligned<juce::int32>(d, sample);
    juce::writeUnaligned<juce::uint16>(d + sizeof(juce::int32), static_cast<juce::uint16>(length));
    std::copy(bytes, bytes + length, d + HeaderBytes);
}

} // namespace

void InOrderMIDIAppender::add(const std::uint8_t* bytes, int count, int sample) {
    const int length = count > 0 ? messageLength(bytes, count) : 0;
    if (length == 0 || length > std::numeric_limits<std::uint16_t>::max())
        return;
    if (length < 0)
        _buffer.addEvent(bytes, count, sample); // a meta event: addEvent measures it
    else if (_any && sample < _last)
        WriteAt(_buffer, PlaceAfter(_buffer, sample), bytes, length, sample);
    else
        WriteAt(_buffer, _buffer.data.size(), bytes, length, sample);
    if (!_any || sample > _last)
        _last = sample;
    _any = true;
}

void StagedMIDIEvents::reserve(std::size_t bytes) {
    if (_bytes.size() < bytes)
        _bytes.resize(bytes);
}

void StagedMIDIEvents::clear() {
    _used = 0;
    _any = false;
    _last = 0;
}

void StagedMIDIEvents::_add(const std::uint8_t* bytes, int count, int sample) {
    const int length = count > 0 ? eventLength(bytes, count) : 0;
    if (length <= 0 || length > std::numeric_limits<std::uint16_t>::max())
        return;
    const std::size_t size = static_cast<std::size_t>(HeaderBytes + length);
    if (_used + size > _bytes.size())
        _bytes.resize(std::max(_used + size, 2 * _bytes.size()));
    std::uint8_t* const data = _bytes.data();
    const std::size_t at = _any && sample < _last ? PlaceAfter(data, _used, sample) : _used;
    if (at < _used)
        std::memmove(data + at + size, data + at, _used - at);
    juce::writeUnaligned<juce::int32>(data + at, sample);
    juce::writeUnaligned<juce::uint16>(data + at + sizeof(juce::int32), static_cast<juce::uint16>(length));
    std::uint8_t* const to = data + at + HeaderBytes;
    if (length <= 3) { // nearly every event: a few stores, where memcpy takes a call
        to[0] = bytes[0];
        if (length > 1)
            to[1] = bytes[1];
        if (length > 2)
            to[2] = bytes[2];
    } else {
        std::memcpy(to, bytes, static_cast<std::size_t>(length));
    }
    _used += size;
    if (!_any || sample > _last)
        _last = sample;
    _any = true;
}

void StagedMIDIEvents::appendTo(juce::MidiBuffer& buffer) const {
    if (_used > 0)
        buffer.data.addArray(_bytes.data(), static_cast<int>(_used));
}

void PendingMIDIOutput::reserve(std::size_t bytes) {
    _pending.ensureSize(bytes);
    _later.ensureSize(bytes);
    _now.reserve(bytes);
}

void PendingMIDIOutput::write(const std::vector<MIDI::RawDataElement>& out, std::uint32_t blockStart,
                              std::int32_t length, juce::MidiBuffer& now) {
    now.clear();
    _later.clear();
    _now.clear();
    InOrderMIDIAppender toLater(_later);
    const auto add = [&](const std::uint8_t* bytes, std::size_t count, std::int32_t offset) {
        if (offset < length)
            _now.add(bytes, static_cast<int>(count), std::max(offset, 0));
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
    _now.appendTo(now);
    _pending.swapWith(_later);
}

} // namespace sp
