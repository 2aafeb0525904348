/*
 * Tests a reader of Standard MIDI Files on byte images built here: big-endian chunks and headers,
 * or RIFF RMID wrappers with little-endian sizes and pad bytes. oneTrack wraps a track body in a
 * one-track file, read hands any image to ReadStandardMIDIFile, and events renders each event as
 * its tick and bytes. Table rows check the events a track yields and which files read, with their
 * track count and division. A fuzz test builds random tracks and damaged files, then checks that
 * event offsets tile the stored bytes and that shorter cuts of a track give a prefix of the
 * events.
 */
#include "MIDIBytesTestSupport.h"

#include "midi/StandardMIDIFileReader.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace sp;
using Bytes = std::vector<std::uint8_t>;
using midibytes::hex;

// Takes the left side by value, so chained sums copy it once and append each right side in order.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Emits the low count bytes of value, most significant first; for 960 and 2, shifts 8 then 0 give
// 03 C0, and higher bytes are dropped.
Bytes bigEndian(std::uint32_t value, int count) {
    Bytes bytes;
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    return bytes;
}

// The type's first four characters are taken without a terminator, then the body size as four
// big-endian bytes.
Bytes chunk(const char* type, const Bytes& body) {
    return Bytes(type, type + 4) + bigEndian(static_cast<std::uint32_t>(body.size()), 4) + body;
}

// Format, track count and division each take two bytes, so any value above 0xFFFF loses its high
// bits.
Bytes header(std::uint32_t format, std::uint32_t tracks, std::uint32_t division = 960) {
    return chunk("MThd", bigEndian(format, 2) + bigEndian(tracks, 2) + bigEndian(division, 2));
}

/// A type 1 file of one track with the given body.
Bytes oneTrack(const Bytes& body) {
    return header(1, 1) + chunk("MTrk", body);
}

// Returns the reader's success flag; the file is filled by the reader.
bool read(const Bytes& bytes, StandardMIDIFile& file) {
    return ReadStandardMIDIFile(bytes.data(), bytes.size(), file);
}

/// "tick: bytes" per event.
std::vector<std::string> events(const StandardMIDIFile& file) {
    // Each event's bytes are found through file.bytesOf and are event.size long, giving lines such
    // as "128: C0 05".
    std::vector<std::string> lines;
    for (const StandardMIDIFile::Event& event : file.events)
        lines.push_back(std::to_string(event.tick) + ": " +
                        hex(Bytes(file.bytesOf(event), file.bytesOf(event) + event.size)));
    return lines;
}

// EXPECT rather than ASSERT, so a failed read still returns the event list for the row's
// comparison.
std::vector<std::string> trackEvents(const Bytes& body) {
    StandardMIDIFile file;
    EXPECT_TRUE(read(oneTrack(body), file));
    EXPECT_EQ(file.trackCount, 1u);
    return events(file);
}

TEST(StandardMIDIFileReader, ReadsEveryKindOfTrackEventInFileOrder) {
    const Bytes text(128, 'a');
    struct Row {
        const char* what;
        Bytes body;
        std::vector<std::string> expected;
    };
    // Deltas are variable-length: 0x81 0x00 is 1·128 + 0 = 128, and 0xFF FF FF 7F is 268435455, so
    // two of them reach 536870910. SysEx, escapes and meta events are stored without their length:
    // F0 05 plus five bytes gives "F0 7E 7F 09 01 F7", F7 02 F3 05 gives "F3 05", and FF 01 81 00
    // keeps its type byte before the 128 text bytes.
    const Row rows[] = {
        {"channel messages of every length, with running status",
         {0x00, 0x90, 0x3C, 0x64, 0x00, 0x3E, 0x64, 0x81, 0x00, 0xC0,
          0x05, 0x00, 0xE0, 0x00, 0x40, 0x00, 0xD0, 0x10, 0x00, 0x11},
         {"0: 90 3C 64", "0: 90 3E 64", "128: C0 05", "128: E0 00 40", "128: D0 10", "128: D0 11"}},
        {"at one tick, the order written: a note of length 0, then a note struck again",
         {0x64, 0x90, 0x3C, 0x64, 0x00, 0x80, 0x3C, 0x40, 0x64, 0x90,
          0x3E, 0x64, 0x64, 0x80, 0x3E, 0x40, 0x00, 0x90, 0x3E, 0x64},
         {"100: 90 3C 64", "100: 80 3C 40", "200: 90 3E 64", "300: 80 3E 40", "300: 90 3E 64"}},
        {"SysEx by its stated length; escapes carry their bytes as they stand",
         {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x00, 0xF7, 0x02, 0xF3, 0x05, 0x00, 0xF7, 0x01,
          0xF8, 0x00, 0xF0, 0x02, 0x43, 0x12, 0x10, 0xF7, 0x03, 0x00, 0x43, 0xF7, 0x00, 0xF0, 0x00},
         {"0: F0 7E 7F 09 01 F7", "0: F3 05", "0: F8", "0: F0 43 12", "16: 00 43 F7", "16: F0"}},
        {"meta events, a long one too; running status passes over them and SysEx",
         Bytes{0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x01, 0x81, 0x00} + text +
             Bytes{0x00, 0x3E, 0x64, 0x00, 0xF0, 0x01, 0xF7, 0x00, 0x40, 0x64, 0x00, 0xFF, 0x2F, 0x00},
         {"0: 90 3C 64", "0: FF 01 " + hex(text), "0: 90 3E 64", "0: F0 F7", "0: 90 40 64", "0: FF 2F"}},
        {"system common and realtime events leave running status alone",
         {0x00, 0xB0, 0x07, 0x64, 0x00, 0xF2, 0x10, 0x20, 0x00, 0xF8, 0x00, 0xF1, 0x31, 0x00, 0x07, 0x65},
         {"0: B0 07 64", "0: F2 10 20", "0: F8", "0: F1 31", "0: B0 07 65"}},
        {"the largest deltas add up past 28 bits",
         {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x64, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 0x3C, 0x40},
         {"268435455: 90 3C 64", "536870910: 80 3C 40"}},
        {"an empty track", {}, {}},
        // A malformed event after the first ends the track; what came before stays.
        {"a status byte where data is due",
         {0x00, 0x90, 0x3C, 0x64, 0x00, 0x90, 0x3C, 0x90, 0x3C, 0x64},
         {"0: 90 3C 64"}},
        {"a message cut off by the chunk's end", {0x00, 0x90, 0x3C, 0x64, 0x00, 0x90, 0x3C}, {"0: 90 3C 64"}},
        {"a delta with no event", {0x00, 0x90, 0x3C, 0x64, 0x00}, {"0: 90 3C 64"}},
        {"an escape without its length", {0x00, 0xC0, 0x05, 0x00, 0xF7}, {"0: C0 05"}},
        {"a meta event longer than its chunk",
         {0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1},
         {"0: 90 3C 64"}},
    };
    // The row's description is streamed with a failure, so a broken row is named.
    for (const Row& row : rows)
        EXPECT_EQ(trackEvents(row.body), row.expected) << row.what;
}

// Four bytes, least significant first, as RIFF sizes are written.
Bytes littleEndian(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// The size field counts the body only; an odd body gets a zero pad byte after it, so the next
// chunk starts on an even offset.
Bytes riffChunk(const char* type, const Bytes& body) {
    Bytes bytes = Bytes(type, type + 4) + littleEndian(static_cast<std::uint32_t>(body.size())) + body;
    if (body.size() % 2 != 0)
        bytes.push_back(0);
    return bytes;
}

/// A RIFF RMID file of the given chunks.
Bytes riff(const Bytes& chunks) {
    // The RIFF size counts the four bytes of the form type plus every chunk after it.
    return Bytes{'R', 'I', 'F', 'F'} + littleEndian(static_cast<std::uint32_t>(chunks.size() + 4)) +
           Bytes{'R', 'M', 'I', 'D'} + chunks;
}

TEST(StandardMIDIFileReader, ReadsTheChunksTheHeaderCounts) {
    const Bytes track = chunk("MTrk", {0x00, 0xC0, 0x05});
    // 14 bytes of header chunk plus 11 of track chunk.
    const Bytes smf = header(0, 1) + track;
    // 25 bytes: a data chunk of them is followed by a pad byte.
    ASSERT_EQ(smf.size() % 2, 1u);
    // An INFO list holding one four-byte INAM chunk, used to place a chunk before or after the
    // data chunk.
    const Bytes list = riffChunk("LIST", Bytes{'I', 'N', 'F', 'O'} + riffChunk("INAM", {'a', 'b', 'c', 0}));
    struct Row {
        const char* what;
        Bytes bytes;
        bool ok;
        std::size_t tracks;
        std::uint16_t division;
    };
    // Expected track count and division are checked only for rows that read. The header's count
    // covers chunks of other kinds too: two counted with one of them XYZW gives one track. An
    // eight-byte header body yields division 0x01E0 = 480, and a SMPTE division comes back as
    // written.
    const Row rows[] = {
        {"two tracks", header(1, 2, 96) + track + track, true, 2, 96},
        {"no track", header(1, 0), true, 0, 960},
        {"SMPTE division", header(0, 1, 0xE728) + track, true, 1, 0xE728},
        {"inside a RIFF wrapper", riff(riffChunk("data", smf)), true, 1, 960},
        {"a RIFF data chunk of odd size, its pad byte, then a LIST chunk",
         riff(riffChunk("data", smf) + list), true, 1, 960},
        {"a RIFF chunk before the data chunk", riff(list + riffChunk("data", smf)), true, 1, 960},
        {"a RIFF data chunk cut short keeps what is there",
         Bytes{'R', 'I', 'F', 'F'} + littleEndian(100) + Bytes{'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'} +
             littleEndian(100) + smf,
         true, 1, 960},
        {"a longer header's extra bytes are skipped",
         chunk("MThd", {0, 1, 0, 1, 0x01, 0xE0, 0xAA, 0xBB}) + track, true, 1, 480},
        {"a chunk of another kind is skipped, though counted",
         header(1, 2) + chunk("XYZW", {1, 2, 3}) + track, true, 1, 960},
        {"a chunk of another kind between tracks", header(1, 2) + track + chunk("XYZW", {1, 2, 3}) + track,
         true, 2, 960},
        {"a chunk of another kind after the last track", header(1, 1) + track + chunk("XFIH", {0, 1, 2, 3}),
         true, 1, 960},
        {"bytes after the last track", header(1, 1) + track + Bytes{0}, true, 1, 960},
        {"a chunk cut short after the last track",
         header(1, 1) + track + Bytes{'M', 'T', 'r', 'k', 0, 0, 1, 0}, true, 1, 960},
        {"the input ends where a further track was due", header(1, 2) + track, true, 1, 960},
        {"empty input", {}, false, 0, 0},
        {"no header", track, false, 0, 0},
        {"a header shorter than six bytes", chunk("MThd", {0, 1, 0, 1, 0x03}) + track, false, 0, 0},
        {"a header longer than the file", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 9, 0, 1, 0, 0, 0x03, 0xC0},
         false, 0, 0},
        {"type 3", header(3, 1) + track, false, 0, 0},
        {"type 0 with two tracks", header(0, 2) + track + track, false, 0, 0},
        {"a chunk longer than the file", header(1, 1) + Bytes{'M', 'T', 'r', 'k', 0, 0, 1, 0, 0x00, 0xC0},
         false, 0, 0},
        {"bytes where a further track was due", header(1, 2) + track + Bytes{0}, false, 0, 0},
        {"a chunk of another kind cut short before a track",
         header(1, 1) + Bytes{'X', 'Y', 'Z', 'W', 0, 0, 0, 9}, false, 0, 0},
        {"a RIFF file without a data chunk", riff(list), false, 0, 0},
        {"a RIFF chunk longer than the file", riff(Bytes{'L', 'I', 'S', 'T'} + littleEndian(99) + smf), false,
         0, 0},
        // Nothing in such a track is MIDI.
        {"a track that starts with a data byte", oneTrack({0x00, 0x3C, 0x64, 0x00, 0x90, 0x3C, 0x64}), false,
         0, 0},
        {"a track whose first message has a status byte where data is due",
         oneTrack({0x00, 0x90, 0x3C, 0x90}), false, 0, 0},
        {"a track whose first event is cut off", oneTrack({0x00, 0x90, 0x3C}), false, 0, 0},
        {"a track of a lone delta", oneTrack({0x00}), false, 0, 0},
        {"a track whose first SysEx is longer than its chunk", oneTrack({0x00, 0xF0, 0x10, 0x7E, 0xF7}),
         false, 0, 0},
        {"a track whose first meta event has no length", oneTrack({0x00, 0xFF, 0x2F}), false, 0, 0},
        {"a second track broken at its first event", header(1, 2) + track + chunk("MTrk", {0x00, 0x3C}),
         false, 0, 0},
        // No reader can tell where the event after such a number starts, nor that the track ends there.
        {"a delta of five bytes after the first event",
         oneTrack({0x00, 0x90, 0x3C, 0x64, 0x80, 0x80, 0x80, 0x80, 0x00, 0x80, 0x3C, 0x40}), false, 0, 0},
        {"a delta of four bytes that goes on", oneTrack({0x00, 0xC0, 0x05, 0xFF, 0xFF, 0xFF, 0xFF}), false, 0,
         0},
        {"a SysEx length of five bytes",
         oneTrack({0x00, 0xC0, 0x05, 0x00, 0xF0, 0x80, 0x80, 0x80, 0x80, 0x01, 0xF7}), false, 0, 0},
        {"a meta event length of five bytes",
         oneTrack({0x00, 0xC0, 0x05, 0x00, 0xFF, 0x01, 0x80, 0x80, 0x80, 0x80, 0x01, 0x61}), false, 0, 0},
        {"a delta of five bytes in the second track",
         header(1, 2) + track + chunk("MTrk", {0x00, 0xC0, 0x05, 0x80, 0x80, 0x80, 0x80, 0x00, 0xC0, 0x06}),
         false, 0, 0},
    };
    // Each track built here holds exactly one event, so a file that reads must have one event per
    // track, the i-th in track i.
    for (const Row& row : rows) {
        StandardMIDIFile file;
        ASSERT_EQ(read(row.bytes, file), row.ok) << row.what;
        if (!row.ok)
            continue;
        EXPECT_EQ(file.trackCount, row.tracks) << row.what;
        EXPECT_EQ(file.division, row.division) << row.what;
        ASSERT_EQ(file.events.size(), row.tracks) << row.what;
        for (std::size_t i = 0; i < file.events.size(); ++i)
            EXPECT_EQ(file.events[i].track, i) << row.what;
    }
}

/// A track body of plausible events of every kind (deltas of one to four bytes, running
/// status, SysEx, escapes, meta events), then a few bytes hit at random.
Bytes randomTrack(std::mt19937& rng) {
    // A value in [0, below), narrowed to a byte.
    const auto any = [&rng](unsigned below) { return static_cast<std::uint8_t>(rng() % below); };
    Bytes body;
    std::uint8_t status = 0;
    // Zero to eleven events per track.
    for (int events = static_cast<int>(rng() % 12); events > 0; --events) {
        // One event in six gets up to three continuation bytes before its final delta byte, giving
        // deltas of one to four bytes.
        for (int extra = rng() % 6 == 0 ? static_cast<int>(rng() % 4) : 0; extra > 0; --extra)
            body.push_back(static_cast<std::uint8_t>(0x80 | any(0x80)));
        // The delta's last byte, top bit clear.
        body.push_back(any(0x80));
        switch (rng() % 6) {
        case 0:
        case 1: {
            // Mostly a status byte of its own, else running status.
            if (status == 0 || rng() % 3 != 0) {
                // A channel status from 0x80 to 0xEF; it stays set over the later kinds, so
                // running status can follow a SysEx or meta event.
                status = static_cast<std::uint8_t>(0x80 + any(0x70));
                body.push_back(status);
            }
            // 0xC0 and 0xD0 statuses match (status & 0xE0) == 0xC0 and take one data byte; the
            // rest take two.
            for (int data = (status & 0xE0) == 0xC0 ? 1 : 2; data > 0; --data)
                body.push_back(any(0x80));
            break;
        }
        case 2:
        case 3: {
            static const std::uint8_t kinds[] = {0xF0, 0xF7, 0xFF};
            // SysEx, escape or meta event, chosen evenly.
            const std::uint8_t kind = kinds[rng() % 3];
            body.push_back(kind);
            // Meta events carry a type byte below 0x80 before their length.
            if (kind == 0xFF)
                body.push_back(any(0x80));
            // A one-byte length of zero to five, followed by that many bytes of any value.
            const std::uint8_t length = any(6);
            body.push_back(length);
            for (std::uint8_t i = 0; i < length; ++i)
                body.push_back(any(0x100));
            break;
        }
        case 4:
            // A lone byte from 0xF1 to 0xFF with nothing after it, so some of these are cut short
            // or read as other kinds.
            body.push_back(static_cast<std::uint8_t>(0xF1 + any(0x0F)));
            break;
        default:
            // Any byte at all where an event is due.
            body.push_back(any(0x100));
        }
    }
    // Up to two bytes overwritten with random values, skipped for an empty body.
    for (int hits = static_cast<int>(rng() % 3); hits > 0 && !body.empty(); --hits)
        body[rng() % body.size()] = any(0x100);
    return body;
}

// Random tracks, random damage to a file and every cut of both: nothing reads outside the
// input (the sanitizer build checks), and a track cut short reads as the first events of
// the whole track.
TEST(StandardMIDIFileReader, RandomBytesNeverReadOutsideTheInput) {
    // A fixed seed, so a failing round repeats on every run.
    std::mt19937 rng(20261214);
    for (int round = 0; round < 3000; ++round) {
        const Bytes body = randomTrack(rng);

        StandardMIDIFile whole;
        // Its offsets, whether it reads or not: the last cut below is the whole track.
        read(oneTrack(body), whole);
        // Events must lie end to end from offset 0 and together cover every stored byte.
        std::size_t expectedOffset = 0;
        for (const StandardMIDIFile::Event& event : whole.events) {
            ASSERT_EQ(event.offset, expectedOffset);
            expectedOffset += event.size;
        }
        ASSERT_EQ(expectedOffset, whole.bytes.size());
        // A track broken at its first event does not read, and so do the cuts inside that event;
        // an empty track and every longer cut read, up to a number longer than four bytes, from
        // where none does. Each cut that reads gives the events of the one before and maybe more.
        bool cutRead = false;
        bool brokenAfterRead = false;
        std::vector<std::string> before;
        // Cut 0 is the empty track, the last cut is the whole body.
        for (std::size_t cut = 0; cut <= body.size(); ++cut) {
            StandardMIDIFile part;
            const bool partRead =
                read(oneTrack(Bytes(body.begin(), body.begin() + static_cast<long>(cut))), part);
            // Only the empty cut is required to read.
            ASSERT_TRUE(partRead || cut > 0) << hex(body);
            // After a non-empty cut has read and a later one has failed, no longer cut may read
            // again; e.g. cut 0 reads, cuts 1 to 3 fail inside the first event, cut 4 reads, and
            // if cut 5 fails on a five-byte delta, every cut after it must fail too.
            ASSERT_FALSE(partRead && brokenAfterRead) << hex(body) << " cut at " << cut;
            brokenAfterRead = brokenAfterRead || (!partRead && cutRead);
            // Set only by non-empty cuts, so the empty track reading does not start the rule
            // above.
            cutRead = cutRead || (partRead && cut > 0);
            if (!partRead)
                continue;
            // Each cut that reads gives at least the events of the previous cut that read, in the
            // same order at the start.
            const std::vector<std::string> some = events(part);
            ASSERT_GE(some.size(), before.size()) << hex(body) << " cut at " << cut;
            EXPECT_TRUE(std::equal(before.begin(), before.end(), some.begin()))
                << hex(body) << " cut at " << cut;
            before = some;
        }

        // Format 0 to 2, one or two tracks and any division, with the body twice as two tracks.
        Bytes damaged =
            header(rng() % 3, 1 + rng() % 2, rng() % 0x10000) + chunk("MTrk", body) + chunk("MTrk", body);
        // One to three bytes overwritten anywhere, header and chunk sizes included.
        for (int hits = 1 + static_cast<int>(rng() % 3); hits > 0; --hits)
            damaged[rng() % damaged.size()] = static_cast<std::uint8_t>(rng());
        for (std::size_t cut = 0; cut <= damaged.size(); ++cut) {
            StandardMIDIFile file;
            if (!read(Bytes(damaged.begin(), damaged.begin() + static_cast<long>(cut)), file))
                continue;
            // For each cut that reads, every event must end within the stored bytes.
            for (const StandardMIDIFile::Event& event : file.events)
                ASSERT_LE(event.offset + event.size, file.bytes.size());
        }
    }
}

} // namespace
