#include "plugin/juce/PendingMIDIOutput.h"

#include <algorithm>

namespace sp {

void PendingMIDIOutput::reserve(std::size_t bytes) {
    _pending.ensureSize(bytes);
    _later.ensureSize(bytes);
}

void PendingMIDIOutput::write(const std::vector<MIDI::RawDataElement>& out, std::uint32_t blockStart,
                              std::int32_t length, juce::MidiBuffer& now) {
    now.clear();
    _later.clear();
    const auto add = [&](const std::uint8_t* bytes, std::size_t count, std::int32_t offset) {
        if (count == 0)
            return;
        if (offset < length)
            now.addEvent(bytes, static_cast<int>(count), std::max(offset, 0));
        else
            _later.addEvent(bytes, static_cast<int>(count), offset - length);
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
