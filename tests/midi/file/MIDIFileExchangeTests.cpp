#include "midi/MIDIFileIO.h"
#include "support/StrictMIDIFileWalk.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

// Files as other programs write and read them: their odd shapes read, and the files written
// walked by the letter of the grammar, with every tick where a reader that takes the stated
// tempo at its word puts the captured sample.

namespace {

using namespace sp;
using namespace sp::MIDI;
using Bytes = std::vector<std::uint8_t>;

Bytes fromHex(const std::string& text) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string hex(const Bytes& bytes) {
    std::string text;
    char digits[4];
    for (const std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += (text.empty() ? "" : " ") + std::string(digits);
    }
    return text;
}

RawDataElement raw(std::initializer_list<std::uint8_t> bytes, std::int32_t time) {
    RawDataElement element;
    element.rawData = MIDIRawData(bytes);
    element.time = {time};
    return element;
}

TimeSetup setupWith(float bpm, std::uint16_t ticksPerQuarter = 960, std::uint64_t sampleRate = 44100) {
    TimeSetup setup;
    setup.bpm = bpm;
    setup.defaultTicksPerBeat = ticksPerQuarter;
    setup.sampleRate = sampleRate;
    return setup;
}

/// "tick: bytes" for every event of a walked track.
std::vector<std::string> lines(const std::vector<testsupport::WalkedEvent>& track) {
    std::vector<std::string> result;
    for (const testsupport::WalkedEvent& event : track)
        result.push_back(std::to_string(event.tick) + ": " + hex(event.bytes));
    return result;
}

class MIDIFileExchange : public ::testing::Test {
protected:
    void SetUp() override {
        folder =
            juce::File::getSpecialLocation(juce::File::tempDirectory)
                .getChildFile("tessolvik-midifile-exchange-" + juce::String(static_cast<int>(::getpid())));
        folder.deleteRecursively();
        ASSERT_TRUE(folder.createDirectory().wasOk());
    }
    void TearDown() override { folder.deleteRecursively(); }

    std::string path(const char* name) const {
        return folder.getChildFile(name).getFullPathName().toStdString();
    }

    /// Writes the elements and walks the file strictly: a type 1 file of two tracks, the
    /// first holding the tempo and the time signature at tick 0 and its end, the second no
    /// meta event but its end. Fails the test otherwise.
    testsupport::WalkedFile writeAndWalk(const std::vector<RawDataElement>& elements, float seconds,
                                         const TimeSetup& setup) {
        const std::string file = path("out.mid");
        EXPECT_EQ(MIDIFileIO().WriteStreamToFile(elements, file, {seconds}, setup), MIDIFileIO::resultOK);
        testsupport::WalkedFile walked;
        const std::string fault = testsupport::WalkStrictly(testsupport::FileBytes(file), walked);
        EXPECT_EQ(fault, "");
        if (!fault.empty())
            return walked;
        EXPECT_EQ(walked.format, 1);
        EXPECT_EQ(walked.tracks.size(), 2u);
        if (walked.tracks.size() != 2)
            return walked;
        const auto& tempoMap = walked.tracks[0];
        EXPECT_EQ(tempoMap.size(), 3u);
        if (tempoMap.size() == 3) {
            EXPECT_EQ(tempoMap[0].tick, 0);
            EXPECT_EQ(hex(tempoMap[0].bytes).substr(0, 5), "FF 51");
            EXPECT_EQ(tempoMap[1].tick, 0);
            EXPECT_EQ(hex(tempoMap[1].bytes).substr(0, 5), "FF 58");
            EXPECT_EQ(tempoMap[2].tick, walked.tracks[1].back().tick) << "both tracks end together";
        }
        for (std::size_t i = 0; i + 1 < walked.tracks[1].size(); ++i)
            EXPECT_NE(walked.tracks[1][i].bytes[0], 0xFF) << "event " << i;
        return walked;
    }

    juce::File folder;
};

// The shapes of files written elsewhere, each read at the samples a reader that takes the
// stated tempo at its word gives (the first sample at or after the time).
TEST_F(MIDIFileExchange, ReadsFilesAsOtherProgramsWriteThem) {
    const std::string tempoFile =
        "4d546864000000060000000100014d54726b0000001300ff5103068a1b64903c4000803c4000ff2f00";
    const std::string alienChunkFile =
        "4d546864000000060000000101e04d54726b0000000d00903c408360803c4000ff2f00584649480000000400010203";
    const std::string formatTwoFile = "4d546864000000060002000200604d54726b0000000b00ff510303d09000ff2f004d54"
                                      "726b0000000860903c4000ff2f00";
    // A data chunk of 41 bytes, its pad byte, then a LIST chunk.
    const std::string riffFile = "52494646"
                                 "4c000000"
                                 "524d4944"
                                 "64617461"
                                 "29000000" +
                                 tempoFile + "00" +
                                 "4c495354"
                                 "0e000000"
                                 "494e464f"
                                 "494e414d"
                                 "02000000"
                                 "6162";
    struct Row {
        const char* what;
        std::string bytes;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"a stated 428571 is not 140 bpm: tick 100 at 1 per quarter is 42.8571 s",
         tempoFile,
         {"1889999: 90 3C 40", "1889999: 80 3C 40"}},
        {"a chunk of another kind after the counted track",
         alienChunkFile,
         {"0: 90 3C 40", "22050: 80 3C 40"}},
        {"each pattern of a type 2 file starts at 120 bpm on its own", formatTwoFile, {"22050: 90 3C 40"}},
        {"a pattern's own tempo holds for it alone",
         "4d546864000000060002000200604d54726b0000000b00ff510303d09000ff2f004d54726b0000000f00ff51030f4240"
         "60903c4000ff2f00",
         {"44100: 90 3C 40"}},
        {"a RIFF file: data chunk of odd size, pad byte, LIST chunk",
         riffFile,
         {"1889999: 90 3C 40", "1889999: 80 3C 40"}},
    };
    for (const Row& row : rows) {
        const Bytes bytes = fromHex(row.bytes);
        const std::string file = path("in.mid");
        ASSERT_TRUE(juce::File(juce::String(file)).replaceWithData(bytes.data(), bytes.size())) << row.what;
        std::vector<RawDataElement> read;
        EXPECT_EQ(MIDIFileIO().ReadStreamFromFile(read, file), MIDIFileIO::resultOK) << row.what;
        std::vector<std::string> got;
        for (const RawDataElement& e : read)
            got.push_back(std::to_string(e.time.sampleIndex) + ": " +
                          hex(Bytes(e.rawData.begin(), e.rawData.end())));
        EXPECT_EQ(got, row.expected) << row.what;
    }
}

// What the project writes, walked strictly: the tempo map in the first track, nothing but
// channel messages and SysEx in the second, events in time order even when they fall on
// one tick, and ticks counted at the tempo the file states.
TEST_F(MIDIFileExchange, WritesFilesEveryReaderReadsAlike) {
    struct Row {
        const char* what;
        std::vector<RawDataElement> elements;
        TimeSetup setup;
        std::vector<std::string> expected;
    };
    const std::int32_t tenMinutes = 600 * 44100;
    const Row rows[] = {
        {"140 bpm is stated as 428571: ten minutes are 1344001.34 ticks of it, not 1344000",
         {raw({0xB0, 1, 2}, tenMinutes)},
         setupWith(140.0f),
         {"1344001: B0 01 02", "1344001: FF 2F"}},
        {"90 bpm is stated as 666667: one second is 1439.9993 ticks of it, nearest 1440",
         {raw({0xB0, 1, 2}, 44100)},
         setupWith(90.0f),
         {"1440: B0 01 02", "1440: FF 2F"}},
        {"a note-off given before its note-on, later in time on the same tick, still ends it",
         {raw({0x80, 60, 64}, 105), raw({0x90, 60, 100}, 100)},
         setupWith(120.0f, 96),
         {"0: 90 3C 64", "1: 80 3C 40", "1: FF 2F"}},
        {"system common and realtime messages are left out, running status carries on",
         {raw({0x90, 60, 100}, 0), raw({0xF8}, 0), raw({0xF2, 0x10, 0x20}, 0), raw({0xF3, 1}, 0),
          raw({0xF1, 0x31}, 0), raw({0xF6}, 0), raw({0xFE}, 0), raw({0x90, 62, 100}, 0),
          raw({0xF0, 0x7E, 0xF7}, 0), raw({0x80, 60, 0}, 0), raw({0x80, 62, 0}, 0)},
         setupWith(120.0f),
         {"0: 90 3C 64", "0: 90 3E 64", "0: F0 7E F7", "1: 80 3C 00", "1: 80 3E 00", "1: FF 2F"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const testsupport::WalkedFile walked = writeAndWalk(row.elements, 0.0f, row.setup);
        ASSERT_EQ(walked.tracks.size(), 2u);
        EXPECT_EQ(lines(walked.tracks[1]), row.expected);
    }
}

// A reader that puts note-offs ahead of note-ons within a tick (JUCE's does) ends nothing with
// a note-off on its note-on's tick: such a note-off goes on the next tick, first there, so that a
// note struck again on that tick starts after it. At 44100 Hz and 120 bpm, samples 1000, 1001 and
// 1010 lie on tick 44, 1030 and 1031 on tick 45, 1100 on tick 48.
TEST_F(MIDIFileExchange, ANoteOnOneTickEndsOnTheNextTick) {
    struct Row {
        const char* what;
        std::vector<RawDataElement> elements;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"a note of one sample",
         {raw({0x90, 60, 100}, 1000), raw({0x80, 60, 64}, 1001)},
         {"44: 90 3C 64", "45: 80 3C 40", "45: FF 2F"}},
        {"a note-on of velocity 0 as its end",
         {raw({0x90, 60, 100}, 1000), raw({0x90, 60, 0}, 1001)},
         {"44: 90 3C 64", "45: 90 3C 00", "45: FF 2F"}},
        {"struck again on the next tick",
         {raw({0x90, 60, 100}, 1000), raw({0x80, 60, 64}, 1001), raw({0x90, 60, 90}, 1030),
          raw({0x80, 60, 64}, 1100)},
         {"44: 90 3C 64", "45: 80 3C 40", "45: 90 3C 5A", "48: 80 3C 40", "48: FF 2F"}},
        {"struck again on the next tick for one sample too",
         {raw({0x90, 60, 100}, 1000), raw({0x80, 60, 64}, 1001), raw({0x90, 60, 90}, 1030),
          raw({0x80, 60, 64}, 1031)},
         {"44: 90 3C 64", "45: 80 3C 40", "45: 90 3C 5A", "46: 80 3C 40", "46: FF 2F"}},
        {"what follows on the note's tick follows the moved note-off, another channel's stays there",
         {raw({0x90, 60, 100}, 1000), raw({0x80, 60, 64}, 1001), raw({0xB0, 7, 90}, 1010),
          raw({0xB1, 7, 90}, 1010), raw({0x90, 62, 100}, 1010), raw({0x80, 62, 64}, 1100)},
         {"44: 90 3C 64", "44: B1 07 5A", "45: 80 3C 40", "45: B0 07 5A", "45: 90 3E 64", "48: 80 3E 40",
          "48: FF 2F"}},
        {"a note-off that ends nothing does not overtake the moved one",
         {raw({0x90, 60, 100}, 1000), raw({0x80, 60, 64}, 1001), raw({0x90, 60, 0}, 1010)},
         {"44: 90 3C 64", "45: 80 3C 40", "45: 90 3C 00", "45: FF 2F"}},
        {"a note-off of a key whose note began earlier stays on its tick",
         {raw({0x90, 60, 100}, 0), raw({0x80, 60, 64}, 1000), raw({0x80, 61, 64}, 1001)},
         {"0: 90 3C 64", "44: 80 3C 40", "44: 80 3D 40", "44: FF 2F"}},
        {"a note still sounding that starts on the last tick ends one tick later",
         {raw({0xB0, 7, 90}, 1000), raw({0x90, 60, 100}, 1001)},
         {"44: B0 07 5A", "44: 90 3C 64", "45: 80 3C 00", "45: FF 2F"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const testsupport::WalkedFile walked = writeAndWalk(row.elements, 0.0f, setupWith(120.0f));
        ASSERT_EQ(walked.tracks.size(), 2u);
        EXPECT_EQ(lines(walked.tracks[1]), row.expected);
    }
}

// A pedal or mode controller that follows a moved note-off on its channel moves with it and
// stays behind it: a synthesizer that got the pedal down first would hold the note. The channel's
// notes given after a moved pedal follow it in turn. Controllers of other channels, and those
// given ahead of the note-off, stay on their tick. At 44100 Hz and 120 bpm samples 1000
// to 1022 lie on tick 44, 1023 on tick 45, 1100 on tick 48.
TEST_F(MIDIFileExchange, PedalsAfterAMovedNoteOffFollowIt) {
    struct Row {
        const char* what;
        std::vector<RawDataElement> elements;
        std::vector<std::string> expected;
    };
    const RawDataElement on = raw({0x90, 60, 100}, 1000);
    const RawDataElement off = raw({0x80, 60, 64}, 1000);
    const Row rows[] = {
        {"the sustain pedal pressed right after the release",
         {on, off, raw({0xB0, 64, 127}, 1000)},
         {"44: 90 3C 64", "45: 80 3C 40", "45: B0 40 7F", "45: FF 2F"}},
        {"pressed later in the tick, released within it, in their order",
         {on, off, raw({0xB0, 64, 127}, 1010), raw({0xB0, 64, 0}, 1020)},
         {"44: 90 3C 64", "45: 80 3C 40", "45: B0 40 7F", "45: B0 40 00", "45: FF 2F"}},
        {"sostenuto, soft pedal and the pedal before them",
         {on, off, raw({0xB0, 66, 127}, 1001), raw({0xB0, 67, 127}, 1002), raw({0xB0, 65, 127}, 1003)},
         {"44: 90 3C 64", "45: 80 3C 40", "45: B0 42 7F", "45: B0 43 7F", "45: B0 41 7F", "45: FF 2F"}},
        {"mode messages: all sound off, reset controllers, all notes off, poly",
         {on, off, raw({0xB0, 120, 0}, 1001), raw({0xB0, 121, 0}, 1002), raw({0xB0, 123, 0}, 1003),
          raw({0xB0, 127, 0}, 1004)},
         {"44: 90 3C 64", "45: 80 3C 40", "45: B0 78 00", "45: B0 79 00", "45: B0 7B 00", "45: B0 7F 00",
          "45: FF 2F"}},
        {"another channel's pedal stays, this channel's volume, pedal and legato follow in their order",
         {on, off, raw({0xB1, 64, 127}, 1001), raw({0xB0, 7, 90}, 1002), raw({0xB0, 64, 127}, 1003),
          raw({0xB0, 68, 127}, 1004)},
         {"44: 90 3C 64", "44: B1 40 7F", "45: 80 3C 40", "45: B0 07 5A", "45: B0 40 7F", "45: B0 44 7F",
          "45: FF 2F"}},
        {"a pedal given before the release stays ahead of it",
         {raw({0xB0, 64, 127}, 1000), on, off, raw({0xB0, 64, 0}, 1005)},
         {"44: B0 40 7F", "44: 90 3C 64", "45: 80 3C 40", "45: B0 40 00", "45: FF 2F"}},
        {"a pedal on the next tick is written after the moved note-off as it is",
         {on, off, raw({0x90, 62, 100}, 1023), raw({0xB0, 64, 127}, 1023), raw({0x80, 62, 64}, 1100)},
         {"44: 90 3C 64", "45: 80 3C 40", "45: 90 3E 64", "45: B0 40 7F", "48: 80 3E 40", "48: FF 2F"}},
        {"a key struck twice in the tick: the pedal after its last release follows that, and the next "
         "strike the pedal; another channel's strike stays",
         {on, off, raw({0x90, 60, 90}, 1002), raw({0x80, 60, 64}, 1003), raw({0xB0, 64, 127}, 1004),
          raw({0x91, 62, 100}, 1005), raw({0x90, 62, 100}, 1006), raw({0x80, 62, 64}, 1100),
          raw({0x81, 62, 64}, 1100)},
         {"44: 90 3C 64", "44: 91 3E 64", "45: 80 3C 40", "45: 90 3C 5A", "46: 80 3C 40", "46: B0 40 7F",
          "46: 90 3E 64", "48: 80 3E 40", "48: 81 3E 40", "48: FF 2F"}},
        {"another key released after the moved pedal stays held by it",
         {raw({0x90, 62, 100}, 0), on, off, raw({0xB0, 64, 127}, 1001), raw({0x80, 62, 64}, 1002)},
         {"0: 90 3E 64", "44: 90 3C 64", "45: 80 3C 40", "45: B0 40 7F", "45: 80 3E 40", "45: FF 2F"}},
        {"a key struck after the moved all notes off sounds, another channel's strike stays",
         {on, off, raw({0xB0, 123, 0}, 1001), raw({0x91, 64, 100}, 1002), raw({0x90, 62, 100}, 1003),
          raw({0x80, 62, 64}, 1100), raw({0x81, 64, 64}, 1100)},
         {"44: 90 3C 64", "44: 91 40 64", "45: 80 3C 40", "45: B0 7B 00", "45: 90 3E 64", "48: 80 3E 40",
          "48: 81 40 40", "48: FF 2F"}},
        {"a note of length 0 after the moved pedal is held by it, and a pedal after that follows it",
         {on, off, raw({0xB0, 64, 127}, 1001), raw({0x90, 62, 100}, 1002), raw({0x80, 62, 64}, 1002),
          raw({0xB0, 64, 0}, 1003)},
         {"44: 90 3C 64", "45: 80 3C 40", "45: B0 40 7F", "45: 90 3E 64", "46: 80 3E 40", "46: B0 40 00",
          "46: FF 2F"}},
        {"a pedal between two releases of one key keeps its place between them",
         {on, off, raw({0xB0, 64, 127}, 1001), raw({0x90, 60, 90}, 1002), raw({0x80, 60, 64}, 1003)},
         {"44: 90 3C 64", "45: 80 3C 40", "45: B0 40 7F", "45: 90 3C 5A", "46: 80 3C 40", "46: FF 2F"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const testsupport::WalkedFile walked = writeAndWalk(row.elements, 0.0f, setupWith(120.0f));
        ASSERT_EQ(walked.tracks.size(), 2u);
        EXPECT_EQ(lines(walked.tracks[1]), row.expected);
    }

    // A capture's note of length 0 with the pedal pressed at its sample.
    const LiveStream stream{{AnyMessageVariant::Of(NoteOn(1, 60, 100)), {1000}, -1, 0},
                            {AnyMessageVariant::Of(FullNote(1, 60, 100, 64)), {1000}, 0, 0},
                            {AnyMessageVariant::Of(ControlChange(1, 64, 127)), {1000}, -1, 0}};
    const std::string file = path("live.mid");
    ASSERT_EQ(MIDIFileIO().WriteStreamToFile(stream, file, {0.0f}, setupWith(120.0f)), MIDIFileIO::resultOK);
    testsupport::WalkedFile walked;
    ASSERT_EQ(testsupport::WalkStrictly(testsupport::FileBytes(file), walked), "");
    ASSERT_EQ(walked.tracks.size(), 2u);
    EXPECT_EQ(lines(walked.tracks[1]),
              (std::vector<std::string>{"44: 90 3C 64", "45: 80 3C 40", "45: B0 40 7F", "45: FF 2F"}));
}

// A written file sounds as played. Within a sample a stream's note ends ahead of what else comes
// there: the stream does not say where in the sample the release came, and a pedal pressed at a
// release's sample (a quantised region presses it on every beat) must not hold the note, while a
// pedal lifted or all notes off there ends it alike. The raw form keeps the order played. Where the
// writer moves a message to a later tick, every later message of its channel within that span
// follows it, so that each channel keeps the order played: a program change given after a note
// struck does not sound in it, an expression or a bend given after a reset of the controllers is
// not undone by it. Other channels stay. Read back in the file's order at 44100 Hz and 120 bpm:
// samples 1000 to 1022 lie on tick 44 and read back at 1011, tick 45 at 1034, tick 46 at 1057,
// sample 1500 at 1493, 30000 at 29998.
TEST_F(MIDIFileExchange, AWrittenFileSoundsAsPlayed) {
    const auto at = [](const auto& message, std::int32_t time, std::int32_t length = -1) {
        return MixedElement{AnyMessageVariant::Of(message), {time}, length, 0};
    };
    struct Row {
        const char* what;
        std::vector<RawDataElement> elements;
        LiveStream stream;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"a stream's note released where the pedal goes down ends first",
         {},
         {at(NoteOn(1, 60, 100), 1000), at(FullNote(1, 60, 100, 64), 1000, 500),
          at(ControlChange(1, 64, 127), 1500), at(ControlChange(1, 64, 0), 30000)},
         {"1011: 90 3C 64", "1493: 80 3C 40", "1493: B0 40 7F", "29998: B0 40 00"}},
        {"a stream's note released where the pedal goes up or all notes end ends first as well",
         {},
         {at(ControlChange(1, 64, 127), 0), at(NoteOn(1, 60, 100), 1000),
          at(FullNote(1, 60, 100, 64), 1000, 500), at(NoteOn(1, 62, 100), 1000),
          at(FullNote(1, 62, 100, 64), 1000, 29000), at(ControlChange(1, 64, 0), 1500),
          at(ControlChange(1, 123, 0), 30000)},
         {"0: B0 40 7F", "1011: 90 3C 64", "1011: 90 3E 64", "1493: 80 3C 40", "1493: B0 40 00",
          "29998: 80 3E 40", "29998: B0 7B 00"}},
        {"a stream's note ends ahead of a program change at its end and the key struck again after it",
         {},
         {at(NoteOn(1, 60, 100), 1000), at(FullNote(1, 60, 100, 64), 1000, 500),
          at(ProgramChange(1, 19), 1500), at(NoteOn(1, 60, 90), 1500),
          at(FullNote(1, 60, 90, 64), 1500, 28500)},
         {"1011: 90 3C 64", "1493: 80 3C 40", "1493: C0 13", "1493: 90 3C 5A", "29998: 80 3C 40"}},
        {"a stream's note of length 0 still ends right after its start, ahead of the pedal after it",
         {},
         {at(NoteOn(1, 60, 100), 1500), at(FullNote(1, 60, 100, 64), 1500, 0),
          at(ControlChange(1, 64, 127), 1500)},
         {"1493: 90 3C 64", "1516: 80 3C 40", "1516: B0 40 7F"}},
        {"the raw form keeps the order played at a sample, a release after the pedal",
         {raw({0x90, 60, 100}, 1000), raw({0x80, 60, 64}, 1500), raw({0xB0, 64, 127}, 1500),
          raw({0x90, 62, 100}, 1000), raw({0xB0, 64, 127}, 2000), raw({0x80, 62, 64}, 2000)},
         {},
         {"1011: 90 3C 64", "1011: 90 3E 64", "1493: 80 3C 40", "1493: B0 40 7F", "1999: B0 40 7F",
          "1999: 80 3E 40"}},
        {"a program change given after a note struck behind a moved pedal stays after it",
         {raw({0x90, 60, 100}, 1002), raw({0x80, 60, 64}, 1006), raw({0xB0, 64, 127}, 1008),
          raw({0x90, 62, 100}, 1010), raw({0xC0, 19}, 1012), raw({0x80, 62, 64}, 30000)},
         {at(NoteOn(1, 60, 100), 1002), at(FullNote(1, 60, 100, 64), 1002, 4),
          at(ControlChange(1, 64, 127), 1008), at(NoteOn(1, 62, 100), 1010),
          at(FullNote(1, 62, 100, 64), 1010, 28990), at(ProgramChange(1, 19), 1012)},
         {"1011: 90 3C 64", "1034: 80 3C 40", "1034: B0 40 7F", "1034: 90 3E 64", "1034: C0 13",
          "29998: 80 3E 40"}},
        {"a program change given after a key struck again within the tick stays after it",
         {raw({0x90, 60, 100}, 1002), raw({0x80, 60, 64}, 1006), raw({0x90, 60, 80}, 1010),
          raw({0xC0, 19}, 1012), raw({0x80, 60, 64}, 30000)},
         {at(NoteOn(1, 60, 100), 1002), at(FullNote(1, 60, 100, 64), 1002, 4), at(NoteOn(1, 60, 80), 1010),
          at(FullNote(1, 60, 80, 64), 1010, 28990), at(ProgramChange(1, 19), 1012)},
         {"1011: 90 3C 64", "1034: 80 3C 40", "1034: 90 3C 50", "1034: C0 13", "29998: 80 3C 40"}},
        {"an expression, a bend and a pressure given after a moved reset of the controllers stay after it",
         {raw({0x90, 60, 100}, 1002), raw({0x80, 60, 64}, 1006), raw({0xB0, 121, 0}, 1008),
          raw({0xB0, 11, 40}, 1010), raw({0xE0, 0, 80}, 1011), raw({0xD0, 30}, 1012)},
         {},
         {"1011: 90 3C 64", "1034: 80 3C 40", "1034: B0 79 00", "1034: B0 0B 28", "1034: E0 00 50",
          "1034: D0 1E"}},
        {"a key struck twice within the tick: what its channel gives after follows the second end",
         {raw({0x90, 60, 100}, 1002), raw({0x80, 60, 64}, 1004), raw({0x90, 60, 90}, 1006),
          raw({0x80, 60, 64}, 1008), raw({0xC0, 19}, 1010), raw({0xB0, 11, 40}, 1040)},
         {},
         {"1011: 90 3C 64", "1034: 80 3C 40", "1034: 90 3C 5A", "1057: 80 3C 40", "1057: C0 13",
          "1057: B0 0B 28"}},
        {"other channels stay on their ticks",
         {raw({0x90, 60, 100}, 1002), raw({0x80, 60, 64}, 1006), raw({0xC1, 19}, 1008),
          raw({0xB0, 64, 127}, 1009), raw({0x91, 62, 100}, 1010), raw({0xC0, 19}, 1012),
          raw({0xB2, 121, 0}, 1014), raw({0x81, 62, 64}, 2000)},
         {},
         {"1011: 90 3C 64", "1011: C1 13", "1011: 91 3E 64", "1011: B2 79 00", "1034: 80 3C 40",
          "1034: B0 40 7F", "1034: C0 13", "1999: 81 3E 40"}},
    };
    const auto readBack = [&](const std::string& file) {
        std::vector<RawDataElement> read;
        EXPECT_EQ(MIDIFileIO().ReadStreamFromFile(read, file), MIDIFileIO::resultOK);
        std::vector<std::string> result;
        for (const RawDataElement& e : read)
            result.push_back(std::to_string(e.time.sampleIndex) + ": " +
                             hex(Bytes(e.rawData.begin(), e.rawData.end())));
        return result;
    };
    const TimeSetup setup = setupWith(120.0f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string file = path("played.mid");
        if (!row.elements.empty()) {
            ASSERT_EQ(MIDIFileIO().WriteStreamToFile(row.elements, file, {0.0f}, setup),
                      MIDIFileIO::resultOK);
            EXPECT_EQ(readBack(file), row.expected) << "raw";
        }
        if (!row.stream.empty()) {
            ASSERT_EQ(MIDIFileIO().WriteStreamToFile(row.stream, file, {0.0f}, setup), MIDIFileIO::resultOK);
            EXPECT_EQ(readBack(file), row.expected) << "live stream";
            AllMessageTuple tuple;
            tuple.liveStream = row.stream;
            ASSERT_EQ(MIDIFileIO().WriteStreamToFile(tuple, file, {0.0f}, setup), MIDIFileIO::resultOK);
            EXPECT_EQ(readBack(file), row.expected) << "tuple";
        }
    }
}

// A key struck, released and struck again within one tick: the note-off goes on the next tick
// and the strike after it too, so that no reader finds the key struck while it sounds, whether it
// ends the earliest note sounding, the latest, or the one a new strike of the key cuts short. What
// the channel gives after the moved note-off follows it; other channels stay. At 44100 Hz and
// 120 bpm tick 44 holds samples 1000 to 1022 and tick 45 those from 1023 on; 2000 lies on tick 87.
TEST_F(MIDIFileExchange, AKeyStruckAgainWithinATickStrikesAfterItsMovedEnd) {
    struct Row {
        const char* what;
        std::vector<RawDataElement> elements;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"struck again within its tick",
         {raw({0x90, 60, 100}, 1000), raw({0x80, 60, 64}, 1001), raw({0x90, 60, 90}, 1010),
          raw({0x80, 60, 64}, 2000)},
         {"44: 90 3C 64", "45: 80 3C 40", "45: 90 3C 5A", "87: 80 3C 40", "87: FF 2F"}},
        {"struck three times within its tick, a tick further each time",
         {raw({0x90, 60, 100}, 1000), raw({0x80, 60, 64}, 1001), raw({0x90, 60, 90}, 1002),
          raw({0x90, 60, 0}, 1003), raw({0x90, 60, 80}, 1004), raw({0x80, 60, 64}, 2000)},
         {"44: 90 3C 64", "45: 80 3C 40", "45: 90 3C 5A", "46: 90 3C 00", "46: 90 3C 50", "87: 80 3C 40",
          "87: FF 2F"}},
        {"the same key on two channels in turn, a third channel's strike staying",
         {raw({0x90, 60, 100}, 1000), raw({0x80, 60, 64}, 1001), raw({0x91, 60, 100}, 1002),
          raw({0x81, 60, 64}, 1003), raw({0x92, 60, 100}, 1005), raw({0x90, 60, 90}, 1010),
          raw({0x91, 60, 90}, 1011), raw({0x80, 60, 64}, 2000), raw({0x81, 60, 64}, 2000),
          raw({0x82, 60, 64}, 2000)},
         {"44: 90 3C 64", "44: 91 3C 64", "44: 92 3C 64", "45: 80 3C 40", "45: 81 3C 40", "45: 90 3C 5A",
          "45: 91 3C 5A", "87: 80 3C 40", "87: 81 3C 40", "87: 82 3C 40", "87: FF 2F"}},
        {"another channel's key and pressure stay, the channel's controller and pressure follow",
         {raw({0x90, 60, 100}, 1000), raw({0x80, 60, 64}, 1001), raw({0x91, 62, 100}, 1002),
          raw({0xB0, 7, 90}, 1005), raw({0x90, 60, 90}, 1010), raw({0xA0, 60, 32}, 1011),
          raw({0xA1, 62, 16}, 1012), raw({0x80, 60, 64}, 2000), raw({0x81, 62, 64}, 2000)},
         {"44: 90 3C 64", "44: 91 3E 64", "44: A1 3E 10", "45: 80 3C 40", "45: B0 07 5A", "45: 90 3C 5A",
          "45: A0 3C 20", "87: 80 3C 40", "87: 81 3E 40", "87: FF 2F"}},
        {"released on the tick's last sample, struck again there, released on the next tick's first",
         {raw({0x90, 60, 100}, 1000), raw({0x80, 60, 64}, 1022), raw({0x90, 60, 90}, 1022),
          raw({0x80, 60, 64}, 1023)},
         {"44: 90 3C 64", "45: 80 3C 40", "45: 90 3C 5A", "46: 80 3C 40", "46: FF 2F"}},
        {"struck again on the next tick's first sample: nothing but the note-off moves",
         {raw({0x90, 60, 100}, 1000), raw({0x80, 60, 64}, 1022), raw({0x90, 60, 90}, 1023),
          raw({0x80, 60, 64}, 2000)},
         {"44: 90 3C 64", "45: 80 3C 40", "45: 90 3C 5A", "87: 80 3C 40", "87: FF 2F"}},
        {"struck again within its tick and left sounding: its end comes a tick after it",
         {raw({0x90, 60, 100}, 1000), raw({0x80, 60, 64}, 1001), raw({0x90, 60, 90}, 1010)},
         {"44: 90 3C 64", "45: 80 3C 40", "45: 90 3C 5A", "46: 80 3C 00", "46: FF 2F"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const testsupport::WalkedFile walked = writeAndWalk(row.elements, 0.0f, setupWith(120.0f));
        ASSERT_EQ(walked.tracks.size(), 2u);
        EXPECT_EQ(lines(walked.tracks[1]), row.expected);
    }
}

// Random keys struck and released a few samples apart, on two channels, among controllers: in
// every file each channel's events come in the order given, each key on each channel alternates
// strike and end, every end lies on a later tick than its strike, and an event lies past its
// nearest tick only on the tick of its channel's event before it, or, an end, on the tick after
// its strike.
TEST_F(MIDIFileExchange, KeysStruckFasterThanTicksAlternateStrikeAndEnd) {
    std::mt19937 rng(38);
    for (int round = 0; round < 200; ++round) {
        const std::uint16_t ticksPerQuarter = round % 2 == 0 ? 960 : 96;
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(ticksPerQuarter) +
                     " per quarter");
        // At 44100 Hz and 120 bpm (500000 microseconds a quarter) the nearest tick, halves up.
        const auto nearest = [&](std::int64_t sample) {
            const std::int64_t perTick = 44100LL * 500000;
            return (2 * sample * ticksPerQuarter * 1000000 + perTick) / (2 * perTick);
        };
        std::vector<RawDataElement> elements;
        bool sounding[2][2] = {};
        std::int32_t sample = 0;
        for (int i = 0; i < 120; ++i) {
            // Mostly within a tick (23 samples at 960 per quarter, 230 at 96), now and then longer.
            const std::uint32_t gap = rng() % 4 == 0 ? 400 : 12;
            sample += static_cast<std::int32_t>(rng() % gap);
            const int channel = static_cast<int>(rng() % 2);
            const int key = static_cast<int>(rng() % 2);
            if (rng() % 5 == 0) {
                elements.push_back(raw({static_cast<std::uint8_t>(0xB0 | channel), 1, 2}, sample));
                continue;
            }
            const auto status = static_cast<std::uint8_t>((sounding[channel][key] ? 0x80 : 0x90) | channel);
            elements.push_back(raw({status, static_cast<std::uint8_t>(60 + key), 100}, sample));
            sounding[channel][key] = !sounding[channel][key];
        }
        for (int channel = 0; channel < 2; ++channel)
            for (int key = 0; key < 2; ++key)
                if (sounding[channel][key])
                    elements.push_back(raw(
                        {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(60 + key), 0},
                        sample));

        const testsupport::WalkedFile walked =
            writeAndWalk(elements, 0.0f, setupWith(120.0f, ticksPerQuarter));
        ASSERT_EQ(walked.tracks.size(), 2u);
        const auto& track = walked.tracks[1];
        ASSERT_EQ(track.size(), elements.size() + 1);
        // Each channel's events as given, with their nearest ticks, and as written.
        std::vector<std::pair<Bytes, std::int64_t>> given[2];
        for (const RawDataElement& e : elements)
            given[e.rawData[0] & 0x0F].push_back(
                {Bytes(e.rawData.begin(), e.rawData.end()), nearest(e.time.sampleIndex)});
        std::vector<testsupport::WalkedEvent> written[2];
        for (std::size_t i = 0; i + 1 < track.size(); ++i)
            written[track[i].bytes[0] & 0x0F].push_back(track[i]);
        for (int channel = 0; channel < 2; ++channel) {
            ASSERT_EQ(written[channel].size(), given[channel].size());
            std::int64_t lastStrike[2] = {-1, -1};
            bool held[2] = {};
            for (std::size_t n = 0; n < written[channel].size(); ++n) {
                const testsupport::WalkedEvent& event = written[channel][n];
                SCOPED_TRACE("channel " + std::to_string(channel + 1) + ", event " + std::to_string(n) +
                             ": " + hex(event.bytes));
                ASSERT_EQ(event.bytes, given[channel][n].first) << "the channel's order";
                EXPECT_GE(event.tick, given[channel][n].second);
                if ((event.bytes[0] & 0xF0) != 0xB0) {
                    const int key = event.bytes[1] - 60;
                    const bool strike = (event.bytes[0] & 0xF0) == 0x90 && event.bytes[2] > 0;
                    EXPECT_NE(strike, held[key]) << "strike and end alternate";
                    held[key] = strike;
                    if (strike)
                        lastStrike[key] = event.tick;
                    else
                        EXPECT_GT(event.tick, lastStrike[key]);
                    if (event.tick > given[channel][n].second && !strike && event.tick == lastStrike[key] + 1)
                        continue;
                }
                if (event.tick > given[channel][n].second) {
                    ASSERT_GT(n, 0u);
                    EXPECT_EQ(event.tick, written[channel][n - 1].tick);
                }
            }
        }
        // One round that fails tells enough.
        if (HasFailure())
            return;
    }
}

// Random captures at many tempos and rates: every file walks strictly, every event's tick is
// the one nearest to its sample at the stated tempo, and the first sample at or after that
// tick (where a reader puts it) is written at the same tick again.
TEST_F(MIDIFileExchange, EveryTickIsTheNearestAtTheStatedTempoAndReadsBackToItself) {
    std::mt19937 rng(23);
    const float tempos[] = {120.0f, 140.0f, 130.0f, 110.0f, 93.5f, 90.0f, 61.7f, 333.3f};
    const std::uint64_t rates[] = {44100, 48000, 96000};
    for (int round = 0; round < 48; ++round) {
        const TimeSetup setup = setupWith(tempos[round % 8], round % 2 == 0 ? 960 : 96, rates[round % 3]);
        SCOPED_TRACE(std::to_string(setup.bpm) + " bpm, " + std::to_string(setup.defaultTicksPerBeat) +
                     " per quarter, " + std::to_string(setup.sampleRate) + " Hz");
        std::vector<RawDataElement> elements;
        for (int i = 0; i < 200; ++i) {
            const auto sample = static_cast<std::int32_t>(rng() % (600u * 96000u));
            const auto data = static_cast<std::uint8_t>(rng() % 128);
            switch (rng() % 4) {
            case 0:
                elements.push_back(raw({0xB0, 1, data}, sample));
                break;
            case 1:
                elements.push_back(raw({0xC0, data}, sample));
                break;
            case 2:
                elements.push_back(raw({0xF0, data, 0xF7}, sample));
                break;
            default:
                elements.push_back(raw({0xF8}, sample));
                break;
            }
        }
        const testsupport::WalkedFile walked = writeAndWalk(elements, 0.0f, setup);
        ASSERT_EQ(walked.tracks.size(), 2u);
        const Bytes& tempo = walked.tracks[0][0].bytes;
        ASSERT_EQ(tempo.size(), 5u);
        const std::int64_t microseconds = (tempo[2] << 16) | (tempo[3] << 8) | tempo[4];

        std::vector<std::int32_t> samples;
        for (const RawDataElement& e : elements)
            if (e.rawData[0] != 0xF8)
                samples.push_back(e.time.sampleIndex);
        std::sort(samples.begin(), samples.end());
        const auto& track = walked.tracks[1];
        ASSERT_EQ(track.size(), samples.size() + 1);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // |tick * microseconds / ticksPerQuarter - sample / rate| <= half a tick, in whole numbers.
            const auto ticksScale = static_cast<__int128>(setup.defaultTicksPerBeat) * 1000000;
            const auto perTick = static_cast<__int128>(setup.sampleRate) * microseconds;
            const auto twiceOff = 2 * (track[i].tick * perTick - samples[i] * ticksScale);
            EXPECT_LE(twiceOff, perTick) << "sample " << samples[i];
            EXPECT_GT(twiceOff, -perTick) << "sample " << samples[i];
            const auto readBack = (track[i].tick * perTick + ticksScale - 1) / ticksScale;
            const auto again =
                writeAndWalk({raw({0xB0, 1, 2}, static_cast<std::int32_t>(readBack))}, 0.0f, setup);
            ASSERT_EQ(again.tracks.size(), 2u);
            EXPECT_EQ(again.tracks[1][0].tick, track[i].tick)
                << "sample " << samples[i] << " read at " << static_cast<long long>(readBack);
        }
    }
}

} // namespace
