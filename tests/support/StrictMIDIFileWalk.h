#pragma once

// A walk of a Standard MIDI File by the letter of its chunk grammar, for checking the files
// the project writes: stricter than any reader, and independent of the project's own.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

struct WalkedEvent {
    std::int64_t tick = 0;
    /// A channel message with its status, a SysEx as F0 and what follows its length, a
    /// meta event as FF, its type and its data.
    std::vector<std::uint8_t> bytes;
};

struct WalkedFile {
    std::uint16_t format = 0;
    std::uint16_t division = 0;
    std::vector<std::vector<WalkedEvent>> tracks;
};

inline std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Empty when bytes are a header of six bytes and exactly the track chunks it counts, each
/// consumed exactly by its events (deltas of at most four bytes; channel messages with
/// their data, running status only after a channel message; SysEx from F0 to F7 by its
/// stated length; meta events by theirs) and ending with its one end of track; otherwise
/// what broke and where. No escape (F7), no system common or realtime byte, no other chunk.
inline std::string WalkStrictly(const std::vector<std::uint8_t>& bytes, WalkedFile& file) {
    file = WalkedFile{};
    std::size_t at = 0;
    std::string fault;
    const auto fail = [&](const std::string& what) {
        if (fault.empty())
            fault = what + " at byte " + std::to_string(at);
        return false;
    };
    const auto number = [&](std::size_t count, std::uint32_t& value, std::size_t end) {
        if (end - at < count)
            return fail("a number cut off");
        value = 0;
        for (std::size_t i = 0; i < count; ++i)
            value = (value << 8) | bytes[at++];
        return true;
    };
    const auto quantity = [&](std::uint32_t& value, std::size_t end) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (at >= end)
                return fail("a variable-length quantity cut off");
            const std::uint8_t b = bytes[at++];
            value = (value << 7) | (b & 0x7F);
            if ((b & 0x80) == 0)
                return true;
        }
        return fail("a variable-length quantity of more than four bytes");
    };
    const auto chunkType = [&](const char* type) {
        if (bytes.size() - at < 8 || !std::equal(type, type + 4, bytes.begin() + static_cast<long>(at)))
            return fail(std::string("no ") + type + " chunk");
        at += 4;
        return true;
    };

    std::uint32_t length = 0;
    std::uint32_t format = 0;
    std::uint32_t tracks = 0;
    std::uint32_t division = 0;
    if (!chunkType("MThd") || !number(4, length, bytes.size()))
        return fault;
    if (length != 6)
        return "a header of " + std::to_string(length) + " bytes";
    if (!number(2, format, bytes.size()) || !number(2, tracks, bytes.size()) ||
        !number(2, division, bytes.size()))
        return fault;
    if (format > 2 || (format == 0 && tracks != 1) || division == 0 || (division & 0x8000) != 0)
        return "header: format " + std::to_string(format) + ", " + std::to_string(tracks) +
               " tracks, division " + std::to_string(division);
    file.format = static_cast<std::uint16_t>(format);
    file.division = static_cast<std::uint16_t>(division);

    for (std::uint32_t t = 0; t < tracks; ++t) {
        if (!chunkType("MTrk") || !number(4, length, bytes.size()))
            return fault;
        if (bytes.size() - at < length)
            return "track " + std::to_string(t) + " longer than the file";
        const std::size_t end = at + length;
        std::vector<WalkedEvent>& events = file.tracks.emplace_back();
        std::int64_t tick = 0;
        std::uint8_t running = 0;
        bool ended = false;
        while (at < end) {
            if (ended)
                return "an event after the end of track " + std::to_string(t) + " at byte " +
                       std::to_string(at);
            std::uint32_t delta = 0;
            if (!quantity(delta, end))
                return fault;
            if (at >= end)
                return "a delta without its event at byte " + std::to_string(at);
            tick += delta;
            WalkedEvent event{tick, {}};
            std::uint8_t status = bytes[at];
            if (status < 0x80) {
                if (running == 0)
                    return "a data byte without running status at byte " + std::to_string(at);
                status = running;
            } else {
                ++at;
            }
            event.bytes.push_back(status);
            if (status < 0xF0) {
                running = status;
                const std::size_t count = (status & 0xE0) == 0xC0 ? 1 : 2;
                for (std::size_t i = 0; i < count; ++i) {
                    if (at >= end || bytes[at] >= 0x80)
                        return "a channel message without its data at byte " + std::to_string(at);
                    event.bytes.push_back(bytes[at++]);
                }
            } else if (status == 0xF0 || status == 0xFF) {
                // Both cancel running status.
                running = 0;
                if (status == 0xFF) {
                    if (at >= end)
                        return "a meta event without its type at byte " + std::to_string(at);
                    event.bytes.push_back(bytes[at++]);
                }
                if (!quantity(length, end))
                    return fault;
                if (end - at < length)
                    return "an event longer than its track at byte " + std::to_string(at);
                event.bytes.insert(event.bytes.end(), bytes.begin() + static_cast<long>(at),
                                   bytes.begin() + static_cast<long>(at + length));
                at += length;
                if (status == 0xF0) {
                    for (std::size_t i = 1; i + 1 < event.bytes.size(); ++i)
                        if (event.bytes[i] >= 0x80)
                            return "a status byte inside a SysEx at tick " + std::to_string(tick);
                    if (event.bytes.size() < 2 || event.bytes.back() != 0xF7)
                        return "a SysEx without its F7 at tick " + std::to_string(tick);
                } else if (event.bytes[1] == 0x2F) {
                    if (event.bytes.size() != 2)
                        return "an end of track with data";
                    ended = true;
                }
            } else {
                return "an event of status " + std::to_string(status) + " at byte " + std::to_string(at - 1);
            }
            events.push_back(event);
        }
        if (!ended)
            return "track " + std::to_string(t) + " without its end of track";
    }
    if (at != bytes.size())
        return std::to_string(bytes.size() - at) + " bytes after the last track";
    return "";
}

} // namespace testsupport
