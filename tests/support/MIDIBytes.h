#pragma once

// Raw MIDI bytes as the tests and fuzz targets check them: a compact hexadecimal text, and
// whether an element is one complete, well-formed message.

#include "midi/Elements.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

namespace testsupport {

inline std::string hex(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    char digits[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        if (!text.empty())
            text += ' ';
        text += digits;
    }
    return text;
}

inline std::string hex(const std::vector<std::uint8_t>& bytes) {
    return hex(bytes.data(), bytes.size());
}

// A template so that a braced list of bytes still means the vector.
template <typename Bytes, typename = std::enable_if_t<std::is_same_v<Bytes, sp::MIDIRawData>>>
std::string hex(const Bytes& bytes) {
    return hex(bytes.data(), bytes.size());
}

// The length of a message with this status byte (not SysEx).
inline std::size_t messageLength(std::uint8_t status) {
    if (status < 0xF0)
        return (status & 0xF0u) == 0xC0u || (status & 0xF0u) == 0xD0u ? 2 : 3;
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    default:
        return 1;
    }
}

// Why the element is not one complete message (a status byte, data bytes below 0x80, the
// length its status gives, SysEx framed by F0 and F7, a time not before 0); empty when it is.
inline std::string malformation(const sp::MIDI::RawDataElement& element) {
    const sp::MIDIRawData& bytes = element.rawData;
    const std::string where = " at " + std::to_string(element.time.sampleIndex) + ": [" + hex(bytes) + "]";
    if (bytes.empty())
        return "empty message" + where;
    if (element.time.sampleIndex < 0)
        return "time before 0" + where;
    const std::uint8_t status = bytes.front();
    if (status < 0x80)
        return "no status byte" + where;
    if (status == 0xF7)
        return "lone end of SysEx" + where;
    std::size_t dataEnd = bytes.size();
    if (status == 0xF0) {
        if (bytes.size() < 2 || bytes.back() != 0xF7)
            return "SysEx without its end" + where;
        --dataEnd;
    } else if (bytes.size() != messageLength(status)) {
        return "wrong length" + where;
    }
    for (std::size_t i = 1; i < dataEnd; ++i)
        if (bytes[i] >= 0x80)
            return "status byte among the data" + where;
    return {};
}

} // namespace testsupport
