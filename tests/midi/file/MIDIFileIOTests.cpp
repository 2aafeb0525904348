/*
 * Tests that MIDIFileIO writes sample-timed streams (raw byte elements, live streams and message
 * tuples) to standard MIDI files, reads such files back into those forms, and that files survive
 * being read and written again. Most checks read the written file with JUCE's MidiFile and compare
 * each track as "tick: hex bytes" lines; one uses the strict walker from the test support. The
 * MIDIFile fixture gives every test a fresh temporary folder and helpers to write, read and
 * hand-build files. MIDIFileTrips adds repeated read-then-write trips that compare controller
 * ticks. Across the tests the writer returns 0 on success and 2 when the file cannot be made. The
 * reader returns 2 for unreadable input and 3 for a file with no tracks.
 */
#include "midi/MIDIFileIO.h"
#include "support/StrictMIDIFileWalk.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace sp;
using namespace sp::MIDI;

// Builds a raw element holding the given bytes at the given sample index; the other fields keep
// their defaults, which lines() shows as port 0 in the reading tests.
RawDataElement raw(std::initializer_list<std::uint8_t> bytes, std::int32_t time) {
    RawDataElement element;
    element.rawData = MIDIRawData(bytes);
    element.time = {time};
    return element;
}

// Formats bytes as upper-case hex pairs joined by single spaces, so {0x90, 60, 100} gives "90 3C
// 64"; digits has room for two digits and the terminating NUL.
std::string hex(const std::uint8_t* data, int size) {
    std::string text;
    char digits[4];
    for (int i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", data[i]);
        text += (i == 0 ? "" : " ") + std::string(digits);
    }
    return text;
}

/// "tick: bytes" for every event of a track.
std::vector<std::string> events(const juce::MidiMessageSequence& track) {
    std::vector<std::string> result;
    for (int i = 0; i < track.getNumEvents(); ++i) {
        const juce::MidiMessage& m = track.getEventPointer(i)->message;
        // read() leaves timestamps in ticks, so rounding the timestamp gives the event's tick.
        result.push_back(std::to_string(juce::roundToInt(m.getTimeStamp())) + ": " +
                         hex(m.getRawData(), m.getRawDataSize()));
    }
    return result;
}

// Renders each element as "sample/port: bytes", so a single comparison covers time, port and
// content.
std::vector<std::string> lines(const std::vector<RawDataElement>& elements) {
    std::vector<std::string> result;
    for (const RawDataElement& e : elements)
        result.push_back(std::to_string(e.time.sampleIndex) + "/" + std::to_string(e.port) + ": " +
                         hex(e.rawData.data(), static_cast<int>(e.rawData.size())));
    return result;
}

// A default TimeSetup with only tempo, bar length and sample rate changed; the defaults are 4
// beats and 44100 Hz.
TimeSetup setupWith(float bpm, std::uint16_t beatsPerMeasure = 4, std::uint64_t sampleRate = 44100) {
    TimeSetup setup;
    setup.bpm = bpm;
    setup.defaultBeatsPerMeasure = beatsPerMeasure;
    setup.sampleRate = sampleRate;
    return setup;
}

// The writer's fixed head of track 0: a tempo of 500000 microseconds per quarter (0x07A120, 120
// bpm) and a 4/4 time signature, both at tick 0.
const std::string tempo120 = "0: FF 51 03 07 A1 20";
const std::string fourFour = "0: FF 58 04 04 02 18 08";

// Every test works in a folder of its own, named after the test and the process.
class MIDIFile : public ::testing::Test {
protected:
    // Keying the folder by test name and process id keeps each test's files apart even when
    // several test processes run at once.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("tessolvik-midifile-" + juce::String(info->name()) + "-" +
                                   juce::String(static_cast<int>(::getpid())));
        // Clears anything left by an earlier run with the same name and id before the directory is
        // made.
        folder.deleteRecursively();
        ASSERT_TRUE(folder.createDirectory().wasOk());
    }
    void TearDown() override { folder.deleteRecursively(); }

    std::string path(const char* name) const {
        return folder.getChildFile(name).getFullPathName().toStdString();
    }

    // The false argument keeps JUCE from making up note-offs, so the sequence holds exactly the
    // file's events with timestamps in ticks. A failed read only records a failure and returns an
    // empty MidiFile.
    static juce::MidiFile read(const std::string& file) {
        juce::FileInputStream in{juce::File(juce::String(file))};
        juce::MidiFile midi;
        EXPECT_TRUE(in.openedOk() && midi.readFrom(in, false));
        return midi;
    }

    /// Writes raw elements and returns the file's two tracks as event lines.
    std::vector<std::vector<std::string>> writeRaw(const std::vector<RawDataElement>& elements, float seconds,
                                                   const TimeSetup& setup) {
        const std::string file = path("out.mid");
        // Always writes out.mid, so each call replaces the previous output; 0 is the success code.
        EXPECT_EQ(MIDIFileIO().WriteStreamToFile(elements, file, {seconds}, setup), 0);
        const juce::MidiFile midi = read(file);
        std::vector<std::vector<std::string>> tracks;
        for (int t = 0; t < midi.getNumTracks(); ++t)
            tracks.push_back(events(*midi.getTrack(t)));
        return tracks;
    }

    /// The bytes of a file with one track holding the given events (tick, bytes).
    std::string writeWithJuce(short timeFormat,
                              const std::vector<std::pair<int, std::vector<std::uint8_t>>>& list) {
        // The division is set to 960 so JUCE writes a normal type 1 header; bytes 12 and 13 are
        // then overwritten with timeFormat, which may be an SMPTE value or 0, neither of which
        // JUCE would write here.
        juce::MidiMessageSequence track;
        for (const auto& [tick, bytes] : list)
            track.addEvent(juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()), tick));
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote(960);
        midi.addTrack(track);
        juce::MemoryOutputStream out;
        EXPECT_TRUE(midi.writeTo(out, 1));
        juce::MemoryBlock data = out.getMemoryBlock();
        // The division sits in bytes 12 and 13 of the header.
        static_cast<char*>(data.getData())[12] = static_cast<char>(timeFormat >> 8);
        // High byte first, as the header stores the division big-endian: 0xE728 becomes E7 then
        // 28.
        static_cast<char*>(data.getData())[13] = static_cast<char>(timeFormat & 0xFF);
        // Always in.mid, so a later call replaces the earlier file; MIDIFileTrips writes its
        // outputs under other names.
        const std::string file = path("in.mid");
        EXPECT_TRUE(juce::File(juce::String(file)).replaceWithData(data.getData(), data.getSize()));
        return file;
    }

    juce::File folder;
};

// Writing ----------------------------------------------------------------------------------------

// The tempo map leads in the first track, where readers of type 1 files look for it.
TEST_F(MIDIFile, WritesTwoTracksWithTempoMeterEventsAndEnds) {
    // At 44100 Hz, 120 bpm and 960 ticks per quarter a second is 1920 ticks: 22050 samples map to
    // tick 960, 44100 to 1920, and the 10 second length to 19200. The note-off given before the
    // controller therefore lands after it.
    const auto tracks =
        writeRaw({raw({0x90, 60, 100}, 0), raw({0x80, 60, 64}, 44100), raw({0xB0, 7, 100}, 22050)}, 10.0f,
                 TimeSetup{});
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0], (std::vector<std::string>{tempo120, fourFour, "19200: FF 2F 00"}));
    EXPECT_EQ(tracks[1], (std::vector<std::string>{"0: 90 3C 64", "960: B0 07 64", "1920: 80 3C 40",
                                                   "19200: FF 2F 00"}));
    juce::MidiFile midi = read(path("out.mid"));
    // 960 ticks per quarter is the division a default TimeSetup produces.
    EXPECT_EQ(midi.getTimeFormat(), 960);
}

TEST_F(MIDIFile, EmptyStreamStillGivesAValidFile) {
    // Even with no events both tracks exist and end at the stated length.
    const auto tracks = writeRaw({}, 10.0f, TimeSetup{});
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0], (std::vector<std::string>{tempo120, fourFour, "19200: FF 2F 00"}));
    EXPECT_EQ(tracks[1], (std::vector<std::string>{"19200: FF 2F 00"}));
}

// Ticks are seconds times bpm/60 times ticks per quarter, rounded to nearest; the bar's beat count
// and beatsPerFraction do not enter.
TEST_F(MIDIFile, TicksFollowTheTempoOnly) {
    struct Row {
        const char* what;
        TimeSetup setup;
        std::int32_t sample;
        int tick;
    };
    TimeSetup otherFraction;
    otherFraction.beatsPerFraction = 3.0f;
    TimeSetup fewTicks;
    fewTicks.defaultTicksPerBeat = 96;
    // For example, at 48000 Hz a tick is 25 samples: 16000 samples give 640, 15999 gives 639.96
    // and rounds to 640, and 15987 gives 639.48, below the 15987.5 midpoint, so 639. With 96 per
    // quarter one second is 2 beats times 96, which is 192.
    const Row rows[] = {
        {"one second at 120", TimeSetup{}, 44100, 1920},
        {"one second at 60", setupWith(60.0f), 44100, 960},
        {"a bar of 3 beats keeps the speed", setupWith(120.0f, 3), 44100, 1920},
        {"beats per fraction play no part", otherFraction, 44100, 1920},
        {"a third of a second at 48000 lands exactly", setupWith(120.0f, 4, 48000), 16000, 640},
        {"a sample below it rounds to it", setupWith(120.0f, 4, 48000), 15999, 640},
        {"half a tick below it is one tick lower", setupWith(120.0f, 4, 48000), 15987, 639},
        // Ticks follow the tempo as stated, 666667 microseconds a beat: a second is 1439.9993,
        // and the beat stays on its tick.
        {"90 beats per minute", setupWith(90.0f), 44100, 1440},
        {"90 beats per minute, a sample later", setupWith(90.0f), 44101, 1440},
        {"90 beats per minute, a sample earlier", setupWith(90.0f), 44099, 1440},
        {"96 ticks per quarter note", fewTicks, 44100, 192},
    };
    for (const Row& row : rows) {
        // Length 0 ends the track at its last event, so track 1 holds the controller and the
        // end-of-track event.
        const auto tracks = writeRaw({raw({0xB0, 1, 2}, row.sample)}, 0.0f, row.setup);
        ASSERT_EQ(tracks.size(), 2u) << row.what;
        ASSERT_EQ(tracks[1].size(), 2u) << row.what;
        EXPECT_EQ(tracks[1][0], std::to_string(row.tick) + ": B0 01 02") << row.what;
    }
}

TEST_F(MIDIFile, TempoAndNumeratorComeFromTheTimeSetup) {
    // At 60 bpm the tempo event states 1000000 microseconds (0F 42 40), the time signature's
    // numerator is 3, and 10 seconds are 10 beats, which is 9600 ticks.
    const auto tracks = writeRaw({}, 10.0f, setupWith(60.0f, 3));
    EXPECT_EQ(tracks[0], (std::vector<std::string>{"0: FF 51 03 0F 42 40", "0: FF 58 04 03 02 18 08",
                                                   "9600: FF 2F 00"}));
}

TEST_F(MIDIFile, EventsInAnyOrderAreWrittenInTickOrder) {
    // A sample rate of 1920 at 120 bpm makes one sample one tick. The two events at 100 keep the
    // order they were given in.
    const auto tracks = writeRaw({raw({0xB0, 1, 3}, 300), raw({0xB0, 1, 1}, 100), raw({0xB0, 1, 2}, 100)},
                                 0.0f, setupWith(120.0f, 4, 1920));
    EXPECT_EQ(tracks[1],
              (std::vector<std::string>{"100: B0 01 01", "100: B0 01 02", "300: B0 01 03", "300: FF 2F 00"}));
}

TEST_F(MIDIFile, TracksEndAtTheLaterOfLengthAndLastEvent) {
    // The event at 88200 samples (3840 ticks) lies past the one-second length (1920 ticks), so
    // both tracks end at 3840.
    const auto tracks = writeRaw({raw({0xB0, 1, 1}, 88200)}, 1.0f, TimeSetup{});
    EXPECT_EQ(tracks[0], (std::vector<std::string>{tempo120, fourFour, "3840: FF 2F 00"}));
    EXPECT_EQ(tracks[1].back(), "3840: FF 2F 00");
    EXPECT_EQ(tracks[1][tracks[1].size() - 2], "3840: B0 01 01");
}

TEST_F(MIDIFile, NotesStillSoundingAreEndedAtTheEnd) {
    // At one tick per sample: key 60 on channel 1 has two note-ons and one note-off, channel 2's
    // key 62 never ends, and channel 3's key 64 ends with velocity 0. Only the first two get a
    // note-off of velocity 0 at the end, tick 1920.
    const auto tracks =
        writeRaw({raw({0x90, 60, 100}, 0), raw({0x90, 60, 90}, 100), raw({0x80, 60, 0}, 200),
                  raw({0x91, 62, 100}, 300), raw({0x92, 64, 100}, 400), raw({0x92, 64, 0}, 500)},
                 1.0f, setupWith(120.0f, 4, 1920));
    EXPECT_EQ(tracks[1], (std::vector<std::string>{"0: 90 3C 64", "100: 90 3C 5A", "200: 80 3C 00",
                                                   "300: 91 3E 64", "400: 92 40 64", "500: 92 40 00",
                                                   "1920: 80 3C 00", "1920: 81 3E 00", "1920: FF 2F 00"}));
}

TEST_F(MIDIFile, LiveStreamIsWrittenWithItsNotesEnded) {
    // A MixedElement holds message, sample time, length and port; the NoteOn carries length -1.
    LiveStream stream;
    stream.push_back({AnyMessageVariant::Of(NoteOn(1, 60, 100)), {0}, -1, 0});
    stream.push_back({AnyMessageVariant::Of(FullNote(1, 60, 100, 64)), {0}, 44100, 0});
    stream.push_back({AnyMessageVariant::Of(NoteOn(2, 62, 90)), {22050}, -1, 0});
    const std::string file = path("live.mid");
    // The half-second length is tick 960, but the FullNote ends 44100 samples after its start, at
    // 1920, so the track runs to 1920. The NoteOn and FullNote of key 60 at sample 0 give one
    // note-on in the file.
    ASSERT_EQ(MIDIFileIO().WriteStreamToFile(stream, file, {0.5f}, TimeSetup{}), 0);
    // The whole note ends after the length; the sounding note-on gets its end there.
    EXPECT_EQ(events(*read(file).getTrack(1)),
              (std::vector<std::string>{"0: 90 3C 64", "960: 91 3E 5A", "1920: 80 3C 40", "1920: 81 3E 00",
                                        "1920: FF 2F 00"}));
}

// JUCE's reader, common in hosts, puts the note-offs of a tick ahead of its note-ons and pairs
// every note-on with the next note-off or note-on of its key, making up a note-off where a note-on
// comes first: each note written must end at a note-off of its own after it starts. At 44100 Hz
// and 120 bpm samples 1000 to 1022 lie on one tick.
TEST_F(MIDIFile, EveryNoteEndsAfterItStartsInJucesReader) {
    // A NoteOn and a FullNote of the same key at one sample, the FullNote lasting length samples.
    const auto live = [](std::int32_t time, std::int32_t length) {
        return LiveStream{{AnyMessageVariant::Of(NoteOn(1, 60, 100)), {time}, -1, 0},
                          {AnyMessageVariant::Of(FullNote(1, 60, 100, 64)), {time}, length, 0}};
    };
    struct Row {
        const char* what;
        std::vector<RawDataElement> elements;
        LiveStream stream;
        std::size_t notes;
    };
    // notes is the count of note-ons the track must hold; each must meet a note-off at a later
    // tick.
    const Row rows[] = {
        {"a note of one sample", {raw({0x90, 60, 100}, 1000), raw({0x80, 60, 64}, 1001)}, {}, 1},
        {"ended by a note-on of velocity 0", {raw({0x90, 60, 100}, 1000), raw({0x90, 60, 0}, 1000)}, {}, 1},
        {"struck again on the next tick",
         {raw({0x90, 60, 100}, 1000), raw({0x80, 60, 64}, 1001), raw({0x90, 60, 100}, 1030),
          raw({0x80, 60, 64}, 1031)},
         {},
         2},
        {"struck again within its tick",
         {raw({0x90, 60, 100}, 1000), raw({0x80, 60, 64}, 1001), raw({0x90, 60, 100}, 1010),
          raw({0x80, 60, 64}, 2000)},
         {},
         2},
        {"struck three times within its tick",
         {raw({0x90, 60, 100}, 1000), raw({0x80, 60, 64}, 1001), raw({0x90, 60, 100}, 1002),
          raw({0x80, 60, 64}, 1003), raw({0x90, 60, 100}, 1004)},
         {},
         3},
        {"starting on the last tick, still sounding", {raw({0x90, 60, 100}, 1000)}, {}, 1},
        {"a whole note of length 0", {}, live(1000, 0), 1},
        {"a whole note of one sample", {}, live(1000, 1), 1},
        {"a whole note of one sample, struck again within its tick",
         {},
         {{AnyMessageVariant::Of(NoteOn(1, 60, 100)), {1000}, -1, 0},
          {AnyMessageVariant::Of(FullNote(1, 60, 100, 64)), {1000}, 1, 0},
          {AnyMessageVariant::Of(NoteOn(1, 60, 90)), {1010}, -1, 0},
          {AnyMessageVariant::Of(FullNote(1, 60, 90, 64)), {1010}, 1000, 0}},
         2},
    };
    for (const Row& row : rows) {
        const std::string file = path("out.mid");
        // Rows without a stream use the raw form; length 0 ends each file at its last event.
        const std::int32_t written =
            row.stream.empty() ? MIDIFileIO().WriteStreamToFile(row.elements, file, {0.0f}, TimeSetup{})
                               : MIDIFileIO().WriteStreamToFile(row.stream, file, {0.0f}, TimeSetup{});
        ASSERT_EQ(written, 0) << row.what;
        juce::FileInputStream in{juce::File(juce::String(file))};
        juce::MidiFile midi;
        // true lets JUCE add note-offs it thinks are missing; comparing the event count with
        // read(), which adds none, shows whether it added any.
        ASSERT_TRUE(in.openedOk() && midi.readFrom(in, true)) << row.what;
        const juce::MidiMessageSequence& track = *midi.getTrack(1);
        EXPECT_EQ(track.getNumEvents(), read(file).getTrack(1)->getNumEvents())
            << row.what << ": JUCE made up a note-off";
        std::size_t notes = 0;
        for (int i = 0; i < track.getNumEvents(); ++i) {
            const juce::MidiMessage& message = track.getEventPointer(i)->message;
            if (!message.isNoteOn())
                continue;
            ++notes;
            // A result of -1 means JUCE found no note-off for this note-on.
            const int end = track.getIndexOfMatchingKeyUp(i);
            ASSERT_GE(end, 0) << row.what << ": the note at " << message.getTimeStamp() << " never ends";
            // Strictly later: a note-off on its note-on's own tick would be sorted ahead of it by
            // JUCE's reader.
            EXPECT_GT(track.getEventTime(end), message.getTimeStamp()) << row.what;
        }
        EXPECT_EQ(notes, row.notes) << row.what;
    }
}

// The stream forms keep the stream's order within a sample: a note-on given before a program
// change, controller or bend of its sample sounds without them. A note's end goes ahead of
// everything at its sample, a note struck again there included.
TEST_F(MIDIFile, StreamFormsKeepTheStreamsOrderWithinASample) {
    // Builds a stream element; length defaults to -1, which the rows use for everything but
    // FullNote.
    const auto at = [](const auto& message, std::int32_t time, std::int32_t length = -1) {
        return MixedElement{AnyMessageVariant::Of(message), {time}, length, 0};
    };
    struct Row {
        const char* what;
        LiveStream stream;
        std::vector<std::string> expected;
    };
    // Samples are ticks here (1920 Hz). In the third row nothing ends the two notes and the length
    // is 0, so their note-offs and the track's end fall one tick after their start.
    const Row rows[] = {
        {"a note-on ahead of a program change, a controller and a bend",
         {at(NoteOn(1, 60, 100), 1920), at(FullNote(1, 60, 100, 64), 1920, 480),
          at(ProgramChange(1, 5), 1920), at(ControlChange(1, 7, 90), 1920), at(PitchBend(1, 0x2000), 1920)},
         {"1920: 90 3C 64", "1920: C0 05", "1920: B0 07 5A", "1920: E0 00 40", "2400: 80 3C 40",
          "2400: FF 2F 00"}},
        {"a program change ahead of the note-on",
         {at(ProgramChange(1, 5), 1920), at(NoteOn(1, 60, 100), 1920),
          at(FullNote(1, 60, 100, 64), 1920, 480)},
         {"1920: C0 05", "1920: 90 3C 64", "2400: 80 3C 40", "2400: FF 2F 00"}},
        {"note-ons and controllers in turn",
         {at(ControlChange(1, 64, 127), 0), at(NoteOn(1, 60, 100), 0), at(ControlChange(1, 1, 5), 0),
          at(NoteOn(1, 64, 100), 0), at(ProgramChange(1, 9), 0)},
         {"0: B0 40 7F", "0: 90 3C 64", "0: B0 01 05", "0: 90 40 64", "0: C0 09", "1: 80 3C 00",
          "1: 80 40 00", "1: FF 2F 00"}},
        {"a note's end ahead of what comes at its sample, the same key struck again included",
         {at(NoteOn(1, 60, 100), 0), at(FullNote(1, 60, 100, 64), 0, 960), at(ProgramChange(1, 5), 960),
          at(NoteOn(1, 60, 90), 960), at(FullNote(1, 60, 90, 64), 960, 960), at(ControlChange(1, 7, 1), 960)},
         {"0: 90 3C 64", "960: 80 3C 40", "960: C0 05", "960: 90 3C 5A", "960: B0 07 01", "1920: 80 3C 40",
          "1920: FF 2F 00"}},
    };
    for (const Row& row : rows) {
        const std::string file = path("live.mid");
        ASSERT_EQ(MIDIFileIO().WriteStreamToFile(row.stream, file, {0.0f}, setupWith(120.0f, 4, 1920)), 0)
            << row.what;
        EXPECT_EQ(events(*read(file).getTrack(1)), row.expected) << row.what;

        // The same stream is written again as a tuple, with a one-byte SysEx at the first
        // element's sample.
        AllMessageTuple tuple;
        tuple.liveStream = row.stream;
        tuple.rawSysEx.push_back({RawSysExMessage{0x7E}, {row.stream.front().time}, 0});
        ASSERT_EQ(MIDIFileIO().WriteStreamToFile(tuple, file, {0.0f}, setupWith(120.0f, 4, 1920)), 0)
            << row.what;
        std::vector<std::string> expected = row.expected;
        // Finds the first line not at the first element's sample; rfind with position 0 succeeds
        // only on a prefix match.
        const auto sampleEnd = std::find_if(expected.begin(), expected.end(), [&](const std::string& line) {
            return line.rfind(std::to_string(row.stream.front().time.sampleIndex) + ":", 0) != 0;
        });
        // The tuple's SysEx is expected after every live element at its sample;
        // RawSysExMessage{0x7E} is written framed as F0 7E F7.
        expected.insert(sampleEnd, std::to_string(row.stream.front().time.sampleIndex) + ": F0 7E F7");
        EXPECT_EQ(events(*read(file).getTrack(1)), expected) << row.what << ", as a tuple with SysEx";
    }
}

// The stream forms make each message's bytes only for the moment the track takes them: a
// note-off that moves to the next tick, and a controller of its channel that follows it, must
// keep their own bytes while the events after them on their tick (another channel's controller,
// a SysEx of the tuple) are written. At 44100 Hz and 120 bpm samples 1000, 1001 and 1010 lie on
// tick 44.
TEST_F(MIDIFile, AMovedNoteOffKeepsItsBytesWhileTheRestOfItsTickIsWritten) {
    // At 44100 Hz the one-sample FullNote ends at 1001, still tick 44, so its note-off must move
    // to 45. The channel 1 controller at 1010 follows it to 45; the channel 2 controller stays on
    // 44.
    const LiveStream stream{{AnyMessageVariant::Of(NoteOn(1, 60, 100)), {1000}, -1, 0},
                            {AnyMessageVariant::Of(FullNote(1, 60, 100, 64)), {1000}, 1, 0},
                            {AnyMessageVariant::Of(ControlChange(1, 7, 90)), {1010}, -1, 0},
                            {AnyMessageVariant::Of(ControlChange(2, 1, 5)), {1010}, -1, 0}};
    // Walks the file with the strict walker, which returns an empty string when the file follows
    // the grammar, and lists track 1 as "tick: bytes". A file that does not have exactly two
    // tracks gives an empty list.
    const auto walkTrack = [](const std::string& file) {
        testsupport::WalkedFile walked;
        EXPECT_EQ(testsupport::WalkStrictly(testsupport::FileBytes(file), walked), "");
        std::vector<std::string> result;
        if (walked.tracks.size() == 2)
            for (const testsupport::WalkedEvent& event : walked.tracks[1])
                result.push_back(std::to_string(event.tick) + ": " +
                                 hex(event.bytes.data(), static_cast<int>(event.bytes.size())));
        return result;
    };

    const std::string file = path("live.mid");
    ASSERT_EQ(MIDIFileIO().WriteStreamToFile(stream, file, {0.0f}, TimeSetup{}), 0);
    // The walker lists the end-of-track event as FF 2F.
    EXPECT_EQ(walkTrack(file), (std::vector<std::string>{"44: 90 3C 64", "44: B1 01 05", "45: 80 3C 40",
                                                         "45: B0 07 5A", "45: FF 2F"}));

    AllMessageTuple tuple;
    tuple.liveStream = stream;
    // The SysEx stays on tick 44 between the two channels' events, while the moved note-off and
    // controller still carry their own bytes on tick 45.
    tuple.rawSysEx.push_back({RawSysExMessage{0x7E, 0x01, 0x02, 0x03, 0x04}, {1010}, 0});
    ASSERT_EQ(MIDIFileIO().WriteStreamToFile(tuple, file, {0.0f}, TimeSetup{}), 0);
    EXPECT_EQ(walkTrack(file),
              (std::vector<std::string>{"44: 90 3C 64", "44: B1 01 05", "44: F0 7E 01 02 03 04 F7",
                                        "45: 80 3C 40", "45: B0 07 5A", "45: FF 2F"}));
}

// A stream out of time order is written as the same stream in time order, each sample's
// elements in the order given: random streams of notes (of no length, of one sample, longer,
// with a length that wraps around), note-ons and note-offs, controllers, ties at one sample,
// times before 0, two ports, and a tuple's SysEx, interleaved across samples at random.
TEST_F(MIDIFile, AStreamOutOfTimeOrderIsWrittenAsInTimeOrder) {
    // A fixed seed makes every round reproducible; a failure names its round.
    std::mt19937 random(20261215);
    // Uniform enough for the test; count must be above 0.
    const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    for (int round = 0; round < 300; ++round) {
        AllMessageTuple tuple;
        LiveStream& live = tuple.liveStream;
        const int span = 1 + pick(400);
        for (int i = 0, count = pick(30); i < count; ++i) {
            // About one element in twenty gets a time of 0, -1 or -2; the rest fall in [0, span).
            const std::int32_t time = pick(20) == 0 ? -pick(3) : pick(span);
            const auto channel = static_cast<std::uint8_t>(1 + pick(2));
            const auto pitch = static_cast<std::uint8_t>(60 + pick(2));
            const auto port = static_cast<std::uint32_t>(pick(2));
            switch (pick(5)) {
            case 0: {
                // -1, a length of zero, one sample, lengths inside and past the span, and the
                // int32 maximum, whose end sample overflows when added to the start.
                const std::int32_t lengths[] = {-1, 0, 1, 40, 2000, std::numeric_limits<std::int32_t>::max()};
                live.push_back({AnyMessageVariant::Of(FullNote(channel, pitch, 100, 64)),
                                {time},
                                lengths[pick(6)],
                                port});
                // The FullNote goes ahead of its NoteOn at the same sample, so tie order matters
                // in the result.
                live.push_back({AnyMessageVariant::Of(NoteOn(channel, pitch, 100)), {time}, -1, port});
                break;
            }
            case 1:
                live.push_back(
                    {AnyMessageVariant::Of(NoteOn(channel, pitch, pick(2) == 0 ? 0 : 90)), {time}, -1, port});
                break;
            case 2:
                live.push_back({AnyMessageVariant::Of(NoteOff(channel, pitch, 64)), {time}, -1, port});
                break;
            case 3:
                live.push_back(
                    {AnyMessageVariant::Of(ControlChange(channel, 7, pick(128))), {time}, -1, port});
                break;
            default:
                tuple.rawSysEx.push_back(
                    {RawSysExMessage{static_cast<std::uint8_t>(pick(128))}, {time}, port});
            }
        }
        // A stable sort by sample keeps each sample's elements in the order they were generated;
        // this is the reference file.
        std::stable_sort(live.begin(), live.end(), [](const MixedElement& a, const MixedElement& b) {
            return a.time.sampleIndex < b.time.sampleIndex;
        });
        // The samples taken in a random turn, each one's elements in their order.
        std::vector<std::vector<MixedElement>> samples;
        for (const MixedElement& element : live) {
            // Groups consecutive elements of one sample; after the sort each group holds all
            // elements of that sample.
            if (samples.empty() || samples.back().front().time != element.time)
                samples.emplace_back();
            samples.back().push_back(element);
        }
        // The copy keeps the tuple's SysEx list as is; only the live stream is reshuffled.
        AllMessageTuple shuffled = tuple;
        shuffled.liveStream.clear();
        std::vector<std::size_t> taken(samples.size(), 0);
        // Each pass takes the next unused element of a randomly chosen sample and skips exhausted
        // ones. Order inside a sample is kept while samples interleave at random. With an empty
        // stream the loop never runs, so pick(0) is never reached.
        while (shuffled.liveStream.size() < live.size()) {
            const auto s = static_cast<std::size_t>(pick(static_cast<int>(samples.size())));
            if (taken[s] < samples[s].size())
                shuffled.liveStream.push_back(samples[s][taken[s]++]);
        }

        const std::string inOrder = path("in-order.mid");
        const std::string outOfOrder = path("out-of-order.mid");
        ASSERT_EQ(MIDIFileIO().WriteStreamToFile(live, inOrder, {0.0f}, TimeSetup{}), 0);
        ASSERT_EQ(MIDIFileIO().WriteStreamToFile(shuffled.liveStream, outOfOrder, {0.0f}, TimeSetup{}), 0);
        // Byte-for-byte equality: the writer must produce the same file however the samples
        // arrive.
        ASSERT_EQ(testsupport::FileBytes(inOrder), testsupport::FileBytes(outOfOrder)) << "round " << round;
        ASSERT_EQ(MIDIFileIO().WriteStreamToFile(tuple, inOrder, {0.0f}, TimeSetup{}), 0);
        ASSERT_EQ(MIDIFileIO().WriteStreamToFile(shuffled, outOfOrder, {0.0f}, TimeSetup{}), 0);
        ASSERT_EQ(testsupport::FileBytes(inOrder), testsupport::FileBytes(outOfOrder))
            << "round " << round << ", as a tuple";
    }
}

// A track holds channel messages, SysEx and meta events only: anything else would make a
// reader that follows the grammar lose its place.
TEST_F(MIDIFile, OnlyChannelMessagesAndSysExAreWrittenSoTheTrackStaysReadable) {
    // Dropped here: the empty element, a lone FF, data bytes without a status, a note-on missing a
    // byte, an unterminated SysEx, a lone F7, and the system common and real-time messages F1, F2,
    // F3, F6, F8 and FE. Only the controller, the complete SysEx and the program change remain.
    const auto tracks =
        writeRaw({raw({}, 0), raw({0xFF}, 10), raw({0x40, 0x50}, 20), raw({0x90, 60}, 30),
                  raw({0xF0, 0x7E, 0x01}, 40), raw({0xF7}, 45), raw({0xB0, 7, 100}, 50),
                  raw({0xF2, 0x10, 0x20}, 55), raw({0xF0, 0x7E, 0x01, 0xF7}, 60), raw({0xF1, 0x31}, 62),
                  raw({0xF3, 5}, 64), raw({0xF6}, 66), raw({0xF8}, 70), raw({0xFE}, 72), raw({0xC0, 5}, 80)},
                 0.0f, setupWith(120.0f, 4, 1920));
    EXPECT_EQ(tracks[1],
              (std::vector<std::string>{"50: B0 07 64", "60: F0 7E 01 F7", "80: C0 05", "80: FF 2F 00"}));
}

TEST_F(MIDIFile, TimeSetupsThatMakeNoSenseFallBackToTheDefaults) {
    struct Row {
        const char* what;
        TimeSetup setup;
    };
    TimeSetup noRate;
    noRate.sampleRate = 0;
    TimeSetup noTicks;
    noTicks.defaultTicksPerBeat = 0;
    TimeSetup smpteTicks;
    smpteTicks.defaultTicksPerBeat = 0x8000;
    TimeSetup noBeats;
    noBeats.defaultBeatsPerMeasure = 0;
    // Each setup must give the same result as the defaults: 44100 samples at tick 1920, the 2
    // second length at 3840, division 960. 0x8000 sets the division's top bit, which in a MIDI
    // header marks SMPTE timing.
    const Row rows[] = {
        {"sample rate 0", noRate},
        {"tempo 0", setupWith(0.0f)},
        {"negative tempo", setupWith(-120.0f)},
        {"tempo not a number", setupWith(std::nanf(""))},
        {"infinite tempo", setupWith(std::numeric_limits<float>::infinity())},
        {"no ticks per quarter", noTicks},
        {"ticks per quarter that would mean SMPTE", smpteTicks},
        {"no beats per bar", noBeats},
    };
    for (const Row& row : rows) {
        const auto tracks = writeRaw({raw({0xB0, 1, 2}, 44100)}, 2.0f, row.setup);
        EXPECT_EQ(tracks[1], (std::vector<std::string>{"1920: B0 01 02", "3840: FF 2F 00"})) << row.what;
        EXPECT_EQ(read(path("out.mid")).getTimeFormat(), 960) << row.what;
    }
}

// Zero, negative, NaN and infinite lengths all end the file at the event's tick 1920.
TEST_F(MIDIFile, LengthsThatMakeNoSenseEndAtTheLastEvent) {
    for (const float seconds : {0.0f, -5.0f, std::nanf(""), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity()}) {
        const auto tracks = writeRaw({raw({0xB0, 1, 2}, 44100)}, seconds, TimeSetup{});
        EXPECT_EQ(tracks[0].back(), "1920: FF 2F 00") << seconds;
    }
}

TEST_F(MIDIFile, TimesBeforeZeroAndHugeTimesStayInTheFile) {
    // At one sample per second and 1000 bpm a sample is 1000/60 beats. The tempo event states
    // 60000 microseconds (00 EA 60). Sample -1 is written at tick 0. 268435455 is 0x0FFFFFFF, the
    // largest four-byte variable-length delta, so the int32 maximum is clamped there.
    const auto tracks =
        writeRaw({raw({0xB0, 1, 1}, -1), raw({0xB0, 1, 2}, std::numeric_limits<std::int32_t>::max())}, 0.0f,
                 setupWith(1000.0f, 4, 1));
    // 2^31 samples at one sample per second and 1000 bpm are far more ticks than a
    // file can hold; the event lands on the last tick a delta can reach.
    EXPECT_EQ(tracks[0].front(), "0: FF 51 03 00 EA 60");
    EXPECT_EQ(tracks[1],
              (std::vector<std::string>{"0: B0 01 01", "268435455: B0 01 02", "268435455: FF 2F 00"}));
}

// Failures -----------------------------------------------------------------------------------

TEST_F(MIDIFile, WriteThatCannotCreateTheFileFails) {
    // Code 2 marks a file that cannot be made: a missing parent folder (which must not be
    // created), a path naming an existing directory (which must survive), and an empty path.
    MIDIFileIO io;
    EXPECT_EQ(
        io.WriteStreamToFile(std::vector<RawDataElement>{}, path("missing/out.mid"), {1.0f}, TimeSetup{}), 2);
    EXPECT_FALSE(folder.getChildFile("missing").exists());
    EXPECT_EQ(io.WriteStreamToFile(std::vector<RawDataElement>{}, folder.getFullPathName().toStdString(),
                                   {1.0f}, TimeSetup{}),
              2);
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_EQ(io.WriteStreamToFile(std::vector<RawDataElement>{}, "", {1.0f}, TimeSetup{}), 2);
}

// A disk that fills up mid-write is played by a file size limit in a child process.
TEST_F(MIDIFile, WriteThatRunsOutOfSpaceFailsAndLeavesNoPartialFile) {
    const std::string target = path("full.mid");
    ASSERT_TRUE(juce::File(juce::String(target)).replaceWithText("earlier file"));
    std::vector<RawDataElement> many;
    for (std::int32_t i = 0; i < 200; ++i)
        many.push_back(raw({0xB0, 1, static_cast<std::uint8_t>(i % 128)}, i * 100));

    // The size limit and ignored signal live only in the child, so the rest of the test is
    // unaffected.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ turns a write past the limit into a failed write call instead of
        // killing the process.
        std::signal(SIGXFSZ, SIG_IGN);
        // 100 bytes is too small for 200 events, so the write fails partway; the child's exit
        // status carries the writer's return code.
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(MIDIFileIO().WriteStreamToFile(many, target, {1.0f}, TimeSetup{}));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // The earlier file must still hold its old text, so the writer does not replace the target
    // until the new file is complete.
    EXPECT_EQ(juce::File(juce::String(target)).loadFileAsString(), "earlier file");
    // Exactly one file, hidden files counted too, so no temporary file is left beside the target.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, "*"), 1) << "no hidden remains";

    // Without the limit the same write replaces the earlier file.
    EXPECT_EQ(MIDIFileIO().WriteStreamToFile(many, target, {1.0f}, TimeSetup{}), 0);
    // 200 controllers plus the end-of-track event.
    EXPECT_EQ(read(target).getTrack(1)->getNumEvents(), 201);
}

// Reading ----------------------------------------------------------------------------------------

TEST_F(MIDIFile, ReadsEveryTrackAtSampleTimesOfTheDefaultSetup) {
    MIDIFileIO io;
    const std::string file = path("round.mid");
    ASSERT_EQ(
        io.WriteStreamToFile({raw({0x90, 60, 100}, 0), raw({0x80, 60, 64}, 44100), raw({0xC0, 5}, 66150)},
                             file, {2.0f}, setupWith(120.0f, 3)),
        0);
    // The prefilled element must vanish: a successful read replaces the caller's contents.
    std::vector<RawDataElement> back{raw({0xB0, 0, 0}, 7)};
    ASSERT_EQ(io.ReadStreamFromFile(back, file), 0);
    // The file was written with a 3-beat bar and read at the default 44100 Hz. 66150 samples are
    // 1.5 s, which is 2880 ticks, and come back unchanged; every element gets port 0.
    EXPECT_EQ(lines(back),
              (std::vector<std::string>{"0/0: 90 3C 64", "44100/0: 80 3C 40", "66150/0: C0 05"}));
}

// At one tick a track keeps the order it was written in: a note struck again ends before it
// starts again. A note of length 0 ends a tick (23 samples) after it starts.
TEST_F(MIDIFile, EventsAtOneTickReadBackInTheOrderWritten) {
    // 4410 samples are 192 ticks. The note-off at the same sample as its note-on is written a tick
    // later, tick 193, which reads back as 193 × 44100 / 1920 = 4432.97, rounded to 4433, 23
    // samples on.
    const std::vector<RawDataElement> written{
        raw({0x90, 60, 100}, 4410), raw({0x80, 60, 64}, 4410),  raw({0x90, 62, 100}, 8820),
        raw({0x80, 62, 64}, 13230), raw({0x90, 62, 90}, 13230), raw({0x91, 64, 100}, 13230),
        raw({0x91, 64, 0}, 13230),  raw({0x80, 62, 0}, 17640),
    };
    const std::string file = path("same-tick.mid");
    ASSERT_EQ(MIDIFileIO().WriteStreamToFile(written, file, {0.0f}, TimeSetup{}), 0);
    std::vector<RawDataElement> back;
    ASSERT_EQ(MIDIFileIO().ReadStreamFromFile(back, file), 0);
    EXPECT_EQ(lines(back),
              (std::vector<std::string>{"4410/0: 90 3C 64", "4433/0: 80 3C 40", "8820/0: 90 3E 64",
                                        "13230/0: 80 3E 40", "13230/0: 90 3E 5A", "13230/0: 91 40 64",
                                        "13253/0: 91 40 00", "17640/0: 80 3E 00"}));

    // Through the stream form every note is whole.
    LiveStream stream;
    // Read as a live stream, each note-on is paired with its end into a FullNote whose length is
    // the gap between them.
    ASSERT_EQ(MIDIFileIO().ReadStreamFromFile(stream, file), 0);
    std::vector<std::string> notes;
    for (const MixedElement& element : stream)
        if (element.message.holds<FullNote>())
            notes.push_back(std::to_string(element.message.get<FullNote>().pitch) + " at " +
                            std::to_string(element.time.sampleIndex) + " for " +
                            std::to_string(element.length));
    EXPECT_EQ(notes, (std::vector<std::string>{"60 at 4410 for 23", "62 at 8820 for 4410",
                                               "62 at 13230 for 4410", "64 at 13230 for 23"}));
}

// A SysEx sent in packets and an escape (F7) are read by the lengths they state, so the
// events after them keep their bytes and ticks.
TEST_F(MIDIFile, SysExPacketsAndEscapesAreReadByTheirLengths) {
    // Delta, status, stated length, data: the first packet is F0 02 43 12, the last F7 02 00 F7,
    // and the escape F7 03 carries F2 10 20.
    const std::vector<std::uint8_t> track{
        0x00, 0xF0, 0x02, 0x43, 0x12,       // a SysEx's first packet
        0x00, 0xB0, 0x07, 0x64,             // a controller between its packets
        0x00, 0xF7, 0x02, 0x00, 0xF7,       // its last packet
        0x00, 0xF7, 0x03, 0xF2, 0x10, 0x20, // a song position as an escape
        0x00, 0xB0, 0x07, 0x65,             // a controller after them
        0x00, 0xFF, 0x2F, 0x00,
    };
    // A type 0 header with one track at 960 per quarter; the track length fits the last byte
    // because the track is under 256 bytes.
    std::vector<std::uint8_t> bytes{
        'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
        1,   0x03, 0xC0, 'M', 'T', 'r', 'k', 0, 0, 0, static_cast<std::uint8_t>(track.size())};
    bytes.insert(bytes.end(), track.begin(), track.end());
    const std::string file = path("packets.mid");
    ASSERT_TRUE(juce::File(juce::String(file)).replaceWithData(bytes.data(), bytes.size()));
    std::vector<RawDataElement> back;
    ASSERT_EQ(MIDIFileIO().ReadStreamFromFile(back, file), 0);
    // A first packet is read as F0 plus its data, a continuation packet and an escape as their
    // data alone, and all five events stay at sample 0.
    EXPECT_EQ(lines(back), (std::vector<std::string>{"0/0: F0 43 12", "0/0: B0 07 64", "0/0: 00 F7",
                                                     "0/0: F2 10 20", "0/0: B0 07 65"}));

    // A packet on its own is no whole message; the messages after it still convert.
    AllMessageTuple all;
    // The two controllers become live messages and the escaped song position a system common
    // message; the two packets become neither.
    ASSERT_EQ(MIDIFileIO().ReadStreamFromFile(all, file), 0);
    EXPECT_EQ(all.liveStream.size(), 2u);
    EXPECT_EQ(all.systemCommon.size(), 1u);
}

TEST_F(MIDIFile, ReaderUsesTheFilesDivisionAndTempoMap) {
    struct Row {
        const char* what;
        short division;
        std::vector<std::pair<int, std::vector<std::uint8_t>>> events;
        std::vector<std::string> expected;
    };
    // Worked examples. 480 per quarter at 60 puts tick 480 at 1 s; the next 480 ticks at 120 take
    // 0.5 s, so tick 960 is 66150. At 96 per quarter the first 48 ticks at the default 120 take
    // 0.25 s and 96 more at 60 take 1 s, giving 55125. 0xE7 as a signed byte is -25, giving 25 ×
    // 40 = 1000 ticks a second, so tick 500 is 22050.
    const Row rows[] = {
        {"960 per quarter at the default tempo", 960, {{1920, {0x90, 60, 100}}}, {"44100/0: 90 3C 64"}},
        {"480 per quarter at 60, then 120 from tick 480",
         480,
         {{0, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}},
          {480, {0x90, 60, 100}},
          {480, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
          {960, {0x80, 60, 0}}},
         {"44100/0: 90 3C 64", "66150/0: 80 3C 00"}},
        {"a tempo event at a tick that is not a beat",
         96,
         {{48, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}}, {144, {0xB0, 1, 1}}},
         {"55125/0: B0 01 01"}},
        {"SMPTE: 25 frames of 40 ticks",
         static_cast<short>(0xE728),
         {{500, {0xB0, 1, 1}}},
         {"22050/0: B0 01 01"}},
        {"SMPTE: 30 drop-frame (30000 / 1001) frames of 100 ticks; 44144.1 rounds up",
         static_cast<short>(0xE364),
         {{3000, {0xB0, 1, 1}}},
         {"44145/0: B0 01 01"}},
    };
    for (const Row& row : rows) {
        // Each row's file is written by JUCE with the division patched in, so the reader sees
        // divisions and tempo maps the writer never makes.
        const std::string file = writeWithJuce(row.division, row.events);
        std::vector<RawDataElement> back;
        ASSERT_EQ(MIDIFileIO().ReadStreamFromFile(back, file), 0) << row.what;
        EXPECT_EQ(lines(back), row.expected) << row.what;
    }
}

// Read and written again -----------------------------------------------------------------------

/// A tempo meta event of so many microseconds per quarter note.
std::vector<std::uint8_t> tempoEvent(int microseconds) {
    // Three big-endian bytes; each cast keeps only the low eight bits of the shifted value.
    return {0xFF,
            0x51,
            0x03,
            static_cast<std::uint8_t>(microseconds >> 16),
            static_cast<std::uint8_t>(microseconds >> 8),
            static_cast<std::uint8_t>(microseconds)};
}

/// Every tick up to 2000 and a few far ones, where a drift of one tick per trip shows.
std::vector<int> denseTicks() {
    // 2001 consecutive ticks plus 4 far ones, 2005 in all, ascending.
    std::vector<int> ticks;
    for (int tick = 0; tick <= 2000; ++tick)
        ticks.push_back(tick);
    for (const int far : {12345, 99999, 1000003, 9999991})
        ticks.push_back(far);
    return ticks;
}

/// Empty when both hold the same ticks, else where the first tick that moved went.
std::string firstMoved(const std::vector<int>& before, const std::vector<int>& after) {
    // A size mismatch is reported first; otherwise the first differing position gives both its
    // ticks.
    if (before.size() != after.size())
        return std::to_string(before.size()) + " events became " + std::to_string(after.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            return "tick " + std::to_string(before[i]) + " became " + std::to_string(after[i]);
    return "";
}

// The default 44100 Hz and 4-beat bar with the given tempo and ticks per quarter.
TimeSetup writeBackSetup(float bpm, std::uint16_t ticksPerQuarter) {
    TimeSetup setup = setupWith(bpm);
    setup.defaultTicksPerBeat = ticksPerQuarter;
    return setup;
}

// Builds files through writeWithJuce with a chosen division and tempo map, then checks that
// controller ticks stay where they were across repeated read-then-write trips.
class MIDIFileTrips : public MIDIFile {
protected:
    /// A file of one track: the tempo events (tick, microseconds per quarter note) and a
    /// controller at every tick given.
    std::string fileWith(short division, const std::vector<std::pair<int, int>>& tempi,
                         const std::vector<int>& ticks) {
        // Tempo events go into the list first and controllers after; each controller's value is
        // its tick modulo 128 so it stays a valid data byte.
        std::vector<std::pair<int, std::vector<std::uint8_t>>> list;
        for (const auto& [tick, microseconds] : tempi)
            list.push_back({tick, tempoEvent(microseconds)});
        for (const int tick : ticks)
            list.push_back({tick, {0xB0, 1, static_cast<std::uint8_t>(tick % 128)}});
        return writeWithJuce(division, list);
    }

    /// The ticks of the controllers in the file's tracks.
    static std::vector<int> controllerTicks(const std::string& file) {
        // Controllers are gathered from every track in order, and their rounded timestamps are
        // ticks, since read() leaves timestamps unconverted.
        std::vector<int> ticks;
        const juce::MidiFile midi = read(file);
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (const juce::MidiMessageSequence::MidiEventHolder* event : *midi.getTrack(t))
                if (event->message.isController())
                    ticks.push_back(juce::roundToInt(event->message.getTimeStamp()));
        return ticks;
    }

    /// Reads the file and writes what was read with the setup, three times over; the
    /// controller ticks after each trip.
    std::vector<std::vector<int>> threeTrips(std::string file, const TimeSetup& setup) {
        std::vector<std::vector<int>> trips;
        for (int trip = 0; trip < 3; ++trip) {
            std::vector<RawDataElement> elements;
            EXPECT_EQ(MIDIFileIO().ReadStreamFromFile(elements, file), 0);
            // Alternating between two names means each trip reads the previous trip's output and
            // never writes over the file it is reading.
            file = path(trip % 2 == 0 ? "trip-a.mid" : "trip-b.mid");
            EXPECT_EQ(MIDIFileIO().WriteStreamToFile(elements, file, {0.0f}, setup), 0);
            trips.push_back(controllerTicks(file));
        }
        return trips;
    }
};

// Written back at the file's own division and tempo, every tick stays where it was, also
// where the tempo event can only state the tempo rounded to whole microseconds.
TEST_F(MIDIFileTrips, ReadThenWriteKeepsEveryTick) {
    struct Row {
        const char* what;
        short division;
        std::vector<std::pair<int, int>> tempi;
        TimeSetup writeBack;
        // Ticks past this one lie beyond the last sample time.
        int lastTick = std::numeric_limits<int>::max();
    };
    // Each write-back setup gives the same tick rate as the file: 120 bpm × 500 per quarter is
    // 1000 ticks a second for 25 × 40 SMPTE, 150 × 960 / 60 is 2400, and 120 × 48 / 60 is 96.
    const Row rows[] = {
        {"960 per quarter at the default tempo", 960, {}, writeBackSetup(120.0f, 960)},
        {"960 per quarter at 140, stated as 428571", 960, {{0, 428571}}, writeBackSetup(140.0f, 960)},
        {"480 per quarter at 90, stated as 666667", 480, {{0, 666667}}, writeBackSetup(90.0f, 480)},
        {"96 per quarter at 133.33, stated as 450011", 96, {{0, 450011}}, writeBackSetup(133.33f, 96)},
        {"32767 per quarter at 60: almost a tick per sample",
         32767,
         {{0, 1000000}},
         writeBackSetup(60.0f, 32767)},
        {"1 per quarter at 200", 1, {{0, 300000}}, writeBackSetup(200.0f, 1), 2000},
        {"the same tempo stated again later",
         960,
         {{0, 428571}, {1500, 428571}},
         writeBackSetup(140.0f, 960)},
        {"SMPTE 25 frames of 40 ticks, 1000 a second",
         static_cast<short>(0xE728),
         {},
         writeBackSetup(120.0f, 500)},
        {"SMPTE 30 frames of 80 ticks, 2400 a second",
         static_cast<short>(0xE250),
         {},
         writeBackSetup(150.0f, 960)},
        {"SMPTE 24 frames of 4 ticks, 96 a second",
         static_cast<short>(0xE804),
         {},
         writeBackSetup(120.0f, 48),
         1000003},
    };
    for (const Row& row : rows) {
        std::vector<int> ticks = denseTicks();
        // Drops the ticks past the row's limit from both the file and the expected list.
        ticks.erase(
            std::remove_if(ticks.begin(), ticks.end(), [&row](int tick) { return tick > row.lastTick; }),
            ticks.end());
        // Every trip's ticks must equal the ticks first written, not just the previous trip's.
        const auto trips = threeTrips(fileWith(row.division, row.tempi, ticks), row.writeBack);
        for (std::size_t trip = 0; trip < trips.size(); ++trip)
            EXPECT_EQ(firstMoved(ticks, trips[trip]), "") << row.what << ", trip " << trip + 1;
    }
}

TEST_F(MIDIFileTrips, FilesWrittenAtAnySampleRateKeepTheirTicksWhenReadAndWrittenAgain) {
    // A controller every 37 samples below 50000, 1352 events.
    std::vector<RawDataElement> elements;
    for (std::int32_t sample = 0; sample < 50000; sample += 37)
        elements.push_back(raw({0xB0, 1, 1}, sample));
    for (const std::uint64_t rate : {22050u, 44100u, 48000u, 96000u, 192000u})
        for (const float bpm : {120.0f, 140.0f, 97.5f})
            for (const std::uint16_t ticksPerQuarter : {std::uint16_t{960}, std::uint16_t{480}}) {
                TimeSetup setup = writeBackSetup(bpm, ticksPerQuarter);
                setup.sampleRate = rate;
                const std::string file = path("from-samples.mid");
                ASSERT_EQ(MIDIFileIO().WriteStreamToFile(elements, file, {0.0f}, setup), 0);
                const std::vector<int> written = controllerTicks(file);
                // The reader works at 44100 Hz whatever rate wrote the file, so the trips write
                // back at that rate as well.
                setup.sampleRate = 44100;
                EXPECT_EQ(firstMoved(written, threeTrips(file, setup).back()), "")
                    << rate << " Hz, " << bpm << " bpm, " << ticksPerQuarter << " per quarter";
            }
}

// The writer states one tempo, so a tick keeps its place only where the file's tempo map
// puts it at the time that tempo gives; elsewhere the event keeps its time, on the
// written tempo's grid. Ticks finer than samples merge into the last tick of their
// sample. Either way the first trip gives a file that every later trip keeps.
TEST_F(MIDIFileTrips, WhereTheFileDiffersFromTheWrittenTempoEventsKeepTheirTimes) {
    struct Row {
        const char* what;
        short division;
        std::vector<std::pair<int, int>> tempi;
        TimeSetup writeBack;
        // Ticks read, and the ticks they are written at.
        std::vector<std::pair<int, int>> moves;
    };
    // Worked examples. In row one, tick 5000 is 1160 ticks into the stretch at 60, which takes
    // 2320 ticks at 120, so it lands at 6160. 8800 is 1120 ticks at 140, which is 960 at 120, so
    // 12480. In row three, 960 ticks at 60 plus 1920 at 240 take 1.5 s, 2880 ticks at 120, so from
    // 2880 on ticks keep their place. In the last row, 32767 per quarter at 240 bpm is about 2.97
    // ticks a sample.
    const Row rows[] = {
        {"120 to tick 3840, then 60, then 140 from tick 7680",
         960,
         {{0, 500000}, {3840, 1000000}, {7680, 428571}},
         writeBackSetup(120.0f, 960),
         {{1000, 1000},
          {3840, 3840},
          {3841, 3842},
          {5000, 6160},
          {7680, 11520},
          {8800, 12480},
          {8801, 12481}}},
        {"60 first, 120 from tick 480",
         480,
         {{0, 1000000}, {480, 500000}},
         writeBackSetup(120.0f, 480),
         {{0, 0}, {1, 2}, {240, 480}, {480, 960}, {481, 961}}},
        {"60 for a second and 240 for half a second end where 120 would be",
         960,
         {{0, 1000000}, {960, 250000}, {2880, 500000}},
         writeBackSetup(120.0f, 960),
         {{480, 960}, {1920, 2400}, {2880, 2880}, {2881, 2881}, {9000, 9000}}},
        {"SMPTE counts no tempo",
         static_cast<short>(0xE728),
         {{0, 1000000}},
         writeBackSetup(120.0f, 500),
         {{1, 1}, {9000, 9000}}},
        {"32767 per quarter at 240: three ticks to a sample",
         32767,
         {{0, 250000}},
         writeBackSetup(240.0f, 32767),
         {{0, 0}, {1, 2}, {2, 2}, {3, 5}, {5, 5}, {6, 8}}},
    };
    // 12001 consecutive ticks, enough for every row's moves to index trips[0] by tick.
    std::vector<int> ticks;
    for (int tick = 0; tick <= 12000; ++tick)
        ticks.push_back(tick);
    for (const Row& row : rows) {
        const auto trips = threeTrips(fileWith(row.division, row.tempi, ticks), row.writeBack);
        // Ticks may move but none may be lost or merged away.
        ASSERT_EQ(trips[0].size(), ticks.size()) << row.what;
        for (const auto& [from, to] : row.moves)
            EXPECT_EQ(trips[0][static_cast<std::size_t>(from)], to) << row.what << ", tick " << from;
        // The first trip's file must come back unchanged from the second and third.
        EXPECT_EQ(firstMoved(trips[0], trips[1]), "") << row.what << ", trip 2";
        EXPECT_EQ(firstMoved(trips[0], trips[2]), "") << row.what << ", trip 3";
    }
}

// Every whole tempo from 100 to 299, a beat each: far more unlike tempos than an exact
// fraction of a sample can follow, and still every beat within a sample of its time.
TEST_F(MIDIFile, ReaderFollowsALongTempoRamp) {
    // 200 beats of 96 ticks, each with its own tempo event and a controller on its first tick.
    std::vector<std::pair<int, std::vector<std::uint8_t>>> list;
    std::vector<long double> seconds;
    long double time = 0.0L;
    for (int bpm = 100; bpm < 300; ++bpm) {
        const int tick = (bpm - 100) * 96;
        // The tempo is stated rounded to whole microseconds, and the expected times add up those
        // same rounded values.
        const int microseconds = static_cast<int>(std::lround(60.0e6 / bpm));
        list.push_back({tick, tempoEvent(microseconds)});
        list.push_back({tick, {0xB0, 1, 1}});
        seconds.push_back(time);
        time += microseconds / 1.0e6L;
    }
    std::vector<RawDataElement> back;
    ASSERT_EQ(MIDIFileIO().ReadStreamFromFile(back, writeWithJuce(96, list)), 0);
    ASSERT_EQ(back.size(), seconds.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        const long double exact = seconds[i] * 44100.0L;
        // Never earlier than the exact sample time, allowing for rounding in the long double sum,
        // and less than one sample later.
        EXPECT_GE(back[i].time.sampleIndex, exact - 1.0e-6L) << "beat " << i;
        EXPECT_LT(back[i].time.sampleIndex, exact + 1.0L) << "beat " << i;
    }
}

TEST_F(MIDIFile, ReadFailuresLeaveTheCallersElements) {
    // One prefilled element shows whether each failed read touches the caller's vector.
    const std::vector<RawDataElement> before{raw({0xB0, 0, 0}, 7)};
    MIDIFileIO io;
    std::vector<RawDataElement> elements = before;
    EXPECT_EQ(io.ReadStreamFromFile(elements, path("absent.mid")), 2);
    EXPECT_EQ(lines(elements), lines(before));

    const std::string garbage = path("garbage.mid");
    ASSERT_TRUE(juce::File(juce::String(garbage)).replaceWithText("not a MIDI file"));
    EXPECT_EQ(io.ReadStreamFromFile(elements, garbage), 2);
    EXPECT_EQ(lines(elements), lines(before));

    const std::string noTracks = path("empty.mid");
    // A valid header that declares no tracks is code 3, unlike the other failures, which are code
    // 2.
    const std::uint8_t header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 0, 0x03, 0xC0};
    ASSERT_TRUE(juce::File(juce::String(noTracks)).replaceWithData(header, sizeof header));
    EXPECT_EQ(io.ReadStreamFromFile(elements, noTracks), 3);
    EXPECT_EQ(lines(elements), lines(before));

    // Division 0 states no time base at all.
    const std::string noDivision = writeWithJuce(0, {{0, {0xB0, 1, 1}}});
    EXPECT_EQ(io.ReadStreamFromFile(elements, noDivision), 2);
    EXPECT_EQ(lines(elements), lines(before));

    // A delta of five bytes after the first event: what follows it cannot be read.
    const std::string longDelta = path("long-delta.mid");
    // Format 1, one track, 960 per quarter, a 16-byte track. After the first note-on, the delta 80
    // 80 80 80 00 takes five bytes, one more than a variable-length quantity may hold.
    const std::uint8_t longDeltaBytes[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    1,
                                           0,    1,    0x03, 0xC0, 'M',  'T',  'r',  'k',  0,    0,
                                           0,    16,   0x00, 0x90, 0x3C, 0x64, 0x80, 0x80, 0x80, 0x80,
                                           0x00, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    ASSERT_TRUE(juce::File(juce::String(longDelta)).replaceWithData(longDeltaBytes, sizeof longDeltaBytes));
    EXPECT_EQ(io.ReadStreamFromFile(elements, longDelta), 2);
    EXPECT_EQ(lines(elements), lines(before));

    LiveStream stream{{AnyMessageVariant::Of(ControlChange(1, 1, 1)), {3}, -1, 0}};
    // Unlike the raw vector above, the live stream comes back empty after a failed read.
    EXPECT_EQ(io.ReadStreamFromFile(stream, garbage), 2);
    EXPECT_TRUE(stream.empty());
}

TEST_F(MIDIFile, StreamFormsConvertBothWays) {
    LiveStream stream;
    stream.push_back({AnyMessageVariant::Of(NoteOn(1, 60, 100)), {0}, -1, 0});
    stream.push_back({AnyMessageVariant::Of(FullNote(1, 60, 100, 64)), {0}, 22050, 0});
    stream.push_back({AnyMessageVariant::Of(ControlChange(1, 7, 90)), {44100}, -1, 0});
    const std::string file = path("live.mid");
    // The FullNote ends at 22050 samples, tick 960, inside the 2 second length.
    ASSERT_EQ(MIDIFileIO().WriteStreamToFile(stream, file, {2.0f}, TimeSetup{}), 0);

    LiveStream back;
    ASSERT_EQ(MIDIFileIO().ReadStreamFromFile(back, file), 0);
    // The stream read back holds the NoteOn ahead of the FullNote it starts, as written, then the
    // controller.
    ASSERT_EQ(back.size(), 3u);
    EXPECT_TRUE(back[0].message.holds<NoteOn>());
    ASSERT_TRUE(back[1].message.holds<FullNote>());
    EXPECT_EQ(back[1].time.sampleIndex, 0);
    EXPECT_EQ(back[1].length, 22050);
    EXPECT_EQ(back[1].message.get<FullNote>().releaseVelocity, 64);
    ASSERT_TRUE(back[2].message.holds<ControlChange>());
    EXPECT_EQ(back[2].time.sampleIndex, 44100);

    AllMessageTuple all;
    all.liveStream.push_back({AnyMessageVariant::Of(ControlChange(2, 1, 5)), {100}, -1, 0});
    all.systemCommon.push_back({SystemCommonMessageVariant::Of(SongSelect{3}), {200}, 0});
    all.rawSysEx.push_back({RawSysExMessage{0x7E, 0x01}, {300}, 0});
    const std::string allFile = path("all.mid");
    // At 1920 Hz samples are ticks; the one-second length ends the track at 1920.
    ASSERT_EQ(MIDIFileIO().WriteStreamToFile(all, allFile, {1.0f}, setupWith(120.0f, 4, 1920)), 0);
    // The song select has no place in a track.
    EXPECT_EQ(events(*read(allFile).getTrack(1)),
              (std::vector<std::string>{"100: B1 01 05", "300: F0 7E 01 F7", "1920: FF 2F 00"}));

    AllMessageTuple allBack;
    ASSERT_EQ(MIDIFileIO().ReadStreamFromFile(allBack, allFile), 0);
    // Reading into a tuple sorts the messages back into its lists: the controller into the live
    // stream, the SysEx, unframed, into rawSysEx, and nothing into systemCommon, since the song
    // select was never written.
    EXPECT_EQ(allBack.liveStream.size(), 1u);
    EXPECT_TRUE(allBack.systemCommon.empty());
    ASSERT_EQ(allBack.rawSysEx.size(), 1u);
    EXPECT_EQ(allBack.rawSysEx[0].message, (RawSysExMessage{0x7E, 0x01}));
}

} // namespace
