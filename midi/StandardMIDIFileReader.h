#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sp {

/// The events of a Standard MIDI File, as its tracks hold them.
struct StandardMIDIFile {
    struct Event {
        /// Ticks from the start of the event's track.
        std::int64_t tick = 0;
        /// The track the event belongs to, counting track chunks only.
        std::uint32_t track = 0;
        /// Where the event's bytes lie in bytes.
        std::size_t offset = 0;
        std::size_t size = 0;
    };

    /// 0: one track; 1: tracks played together; 2: patterns, each on its own time line.
    std::uint16_t format = 0;
    /// Bit 15 clear: ticks per quarter note. Set: frames per second (negated) in the high
    /// byte, ticks per frame in the low byte.
    std::uint16_t division = 0;
    /// The track chunks read; chunks of other kinds are skipped.
    std::size_t trackCount = 0;
    /// Every event, track after track, each track in the order of the file.
    std::vector<Event> events;
    /// The bytes of the events: a channel or system message with its status byte (also
    /// under running status); a SysEx as F0 and the bytes after its length; an escape
    /// (F7) as the bytes it carries; a meta event as FF, its type and its data.
    std::vector<std::uint8_t> bytes;

    const std::uint8_t* bytesOf(const Event& event) const { return bytes.data() + event.offset; }
};

/// Reads a whole file held in memory into file, also one wrapped in a RIFF RMID file (its
/// data chunk). Chunks are read until the header's number of track chunks has been seen;
/// chunks of other kinds are skipped, and what follows the last track is ignored, so is
/// the end of the input where a further track was due. False when the header or the
/// layout of the chunks is broken: no header, a file type above 2, a type 0 file without
/// exactly one track, a chunk cut off before its stated length, a track whose very first
/// event is malformed, or a delta time or length anywhere in a track longer than four bytes.
/// Further into a track, another malformed event (a data byte with no running status, a status
/// byte where a data byte is due, an event cut off by the end of its chunk) ends that track;
/// the events before it are kept.
bool ReadStandardMIDIFile(const std::uint8_t* data, std::size_t size, StandardMIDIFile& file);

} // namespace sp
