#include "midi/MIDIFileIO.h"
#include "plugin/ControllerDriver.h"
#include "plugin/juce/DragOutFileWriter.h"
#include "support/DragOutCapture.h"
#include "support/OwnTemporaryFolder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sp;
using namespace sp::MIDI;
using namespace tessolvik;

const auto knownCapture = testsupport::KnownDragOutCapture;

/// "tick: bytes" per event of the track, meta events included.
std::vector<std::string> events(const juce::MidiMessageSequence& track) {
    std::vector<std::string> result;
    for (const juce::MidiMessageSequence::MidiEventHolder* holder : track) {
        const juce::MidiMessage& m = holder->message;
        juce::String text = juce::String(static_cast<int>(m.getTimeStamp())) + ":";
        for (int i = 0; i < m.getRawDataSize(); ++i)
            text << " " << juce::String::toHexString(m.getRawData()[i]).paddedLeft('0', 2).toUpperCase();
        result.push_back(text.toStdString());
    }
    return result;
}

struct ReadBack {
    int tracks = 0;
    int division = 0;
    std::vector<std::string> track0;
    std::vector<std::string> track1;
};

ReadBack readBack(const std::string& path) {
    ReadBack result;
    juce::FileInputStream in{juce::File(path)};
    juce::MidiFile file;
    if (!in.openedOk() || !file.readFrom(in, false))
        return result;
    result.tracks = file.getNumTracks();
    result.division = file.getTimeFormat();
    if (result.tracks == 2) {
        result.track0 = events(*file.getTrack(0));
        result.track1 = events(*file.getTrack(1));
    }
    return result;
}

/// Each note of the second track as JUCE's reader pairs it (making up a note-off where a key is
/// struck while it sounds): "channel key: start to end" in ticks.
std::vector<std::string> notesAsJucePairsThem(const std::string& path) {
    juce::FileInputStream in{juce::File(path)};
    juce::MidiFile file;
    if (!in.openedOk() || !file.readFrom(in, true) || file.getNumTracks() != 2)
        return {"unreadable"};
    const juce::MidiMessageSequence& track = *file.getTrack(1);
    std::vector<std::string> notes;
    for (int i = 0; i < track.getNumEvents(); ++i) {
        const juce::MidiMessage& m = track.getEventPointer(i)->message;
        if (!m.isNoteOn())
            continue;
        const int end = track.getIndexOfMatchingKeyUp(i);
        notes.push_back(std::to_string(m.getChannel()) + " " + std::to_string(m.getNoteNumber()) + ": " +
                        std::to_string(static_cast<int>(m.getTimeStamp())) + " to " +
                        (end < 0 ? "never" : std::to_string(static_cast<int>(track.getEventTime(end)))));
    }
    return notes;
}

TEST(DragOutFileWriter, TheWholeCaptureReadsBack) {
    const testsupport::OwnTemporaryFolder temporary;
    DragOutSetup setup;
    setup.sampleRate = 48000;
    const std::string path = MakeDragOutFile(knownCapture(), setup);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), temporary.userFolder);
    EXPECT_EQ(juce::File(path).getFileName().length(), 21);
    const ReadBack file = readBack(path);
    EXPECT_EQ(file.tracks, 2);
    EXPECT_EQ(file.division, 960);
    // The tempo map first; 120 beats a minute: 1920 ticks a second. The note still sounding
    // ends with the file.
    EXPECT_EQ(file.track0, (std::vector<std::string>{"0: FF 51 03 07 A1 20", "0: FF 58 04 04 02 18 08",
                                                     "19200: FF 2F 00"}));
    EXPECT_EQ(file.track1,
              (std::vector<std::string>{"1920: 90 3C 64", "2880: 80 3C 40", "3840: B0 07 5A",
                                        "5760: 90 40 50", "19200: 80 40 00", "19200: FF 2F 00"}));
}

TEST(DragOutFileWriter, TheSelectionReadsBackFromItsStart) {
    const testsupport::OwnTemporaryFolder temporary;
    DragOutSetup setup;
    setup.sampleRate = 48000;
    setup.selectionMode = true;
    setup.selectionFractionStart = 0.05f; // 0.5 s to 2.5 s
    setup.selectionFractionEnd = 0.25f;
    setup.musicTime = true;
    setup.hostTempo = true;
    setup.tempo = 60.0f;
    const ReadBack file = readBack(MakeDragOutFile(knownCapture(), setup));
    EXPECT_EQ(file.tracks, 2);
    EXPECT_EQ(file.division, 960);
    // 60 beats a minute: 960 ticks a second; two seconds long.
    EXPECT_EQ(file.track0, (std::vector<std::string>{"0: FF 51 03 0F 42 40", "0: FF 58 04 04 02 18 08",
                                                     "1920: FF 2F 00"}));
    EXPECT_EQ(file.track1, (std::vector<std::string>{"480: 90 3C 64", "960: 80 3C 40", "1440: B0 07 5A",
                                                     "1920: FF 2F 00"}));
}

// A key struck, released after 5 samples and struck again after 10, held for 826 ticks, recorded
// through the controller at 48000 Hz: 25 samples a tick at 120 bpm, the three on one tick. JUCE's
// reader ends the first strike on the next tick and the second at its own release; the second
// strikes a tick late, after the first one's end. The capture holds the last 10 s, from 4.5 s on,
// so the first strike lies at 7.5 s, tick 14400.
TEST(DragOutFileWriter, AKeyStruckAgainWithinATickReadsAsTwoNotes) {
    testsupport::ControllerDriver driver;
    for (int second = 0; second < 12; ++second)
        driver.block({}, 48000);
    driver.block(
        {{{0x90, 60, 100}, 0}, {{0x80, 60, 0}, 5}, {{0x90, 60, 90}, 10}, {{0x80, 60, 0}, 10 + 826 * 25}},
        24000);
    driver.block({}, 96000);
    DragOutSetup setup;
    setup.sampleRate = 48000;
    const std::string path = MakeDragOutFile(driver.captured(), setup);
    ASSERT_FALSE(path.empty());
    const std::vector<std::string> notes{"1 60: 14400 to 14401", "1 60: 14401 to 15226"};
    EXPECT_EQ(notesAsJucePairsThem(path), notes);

    // Read and written again at the reader's 44100 Hz, the tempo and the division it had.
    std::vector<RawDataElement> raw;
    ASSERT_EQ(MIDIFileIO().ReadStreamFromFile(raw, path), MIDIFileIO::resultOK);
    const juce::TemporaryFile again(".mid");
    const std::string againPath = again.getFile().getFullPathName().toStdString();
    ASSERT_EQ(MIDIFileIO().WriteStreamToFile(raw, againPath, {10.0f}, TimeSetup{}), MIDIFileIO::resultOK);
    EXPECT_EQ(notesAsJucePairsThem(againPath), notes);
}

} // namespace
