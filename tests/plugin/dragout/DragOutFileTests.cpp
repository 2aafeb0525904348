/*
 * Drives a controller through timed blocks of MIDI and checks the standard MIDI file it offers for
 * dragging out: where the file lands, what it holds, which tempo and ticks it uses, and how a
 * selection, a failed write or a saved and reloaded state change it. CaptureToDrag installs a file
 * maker that writes through sp::MIDIFileIO, then fills a fixed capture. The tests call prepareFile
 * on the view model's drag area and read the file back either through the same MIDIFileIO or
 * through a strict walk of its bytes. Most tests open an OwnTemporaryFolder before the driver, and
 * the first checks that the file lands in its user folder.
 */
#include "../ControllerDriver.h"
#include "midi/MIDIFileIO.h"
#include "plugin/MIDILog.h"
#include "plugin/StateDocument.h"
#include "support/MIDIBytes.h"
#include "support/OwnTemporaryFolder.h"
#include "support/StrictMIDIFileWalk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ControllerDriver;
using testsupport::Event;
using testsupport::OwnTemporaryFolder;

/// A 10 s capture at 48000 Hz: a note from 1.0 s to 1.5 s and a controller at 2.0 s, read
/// when 3.0 s have passed, so the capture shows them at 8.0 s, 8.5 s and 9.0 s.
struct CaptureToDrag : ControllerDriver {
    CaptureToDrag() {
        // The maker hands WriteDragOutFile the system temp path and the current time, and reports
        // a write as done only when MIDIFileIO returns resultOK; AFailedWriteOffersNoFile swaps in
        // a maker whose writer always fails.
        controller.dragOutFileMaker = [](const sp::ElementBuffer::TimeOrderedCopy& capture,
                                         const tessolvik::DragOutSetup& setup) {
            return tessolvik::WriteDragOutFile(
                capture, setup, fs::temp_directory_path().string(), std::time(nullptr),
                [](const tessolvik::DragOutContent& content, const std::string& path) {
                    sp::MIDIFileIO writer;
                    return writer.WriteStreamToFile(content.stream, path, content.length,
                                                    content.timeSetup) == sp::MIDIFileIO::resultOK;
                });
        };
        // The empty first second places the note at 1.0 s; each block starts where the one before
        // ended, so the events fall at 1.0, 1.5 and 2.0 s and the capture ends at 3.0 s.
        block({}, 48000);
        block({{{0x90, 60, 100}, 0}}, 24000);
        block({{{0x80, 60, 0}, 0}}, 24000);
        block({{{0xB0, 7, 64}, 0}}, 48000);
    }
    /// Each event read back as seconds and bytes.
    std::vector<std::pair<double, std::string>> readBack(const std::string& path) {
        std::vector<sp::MIDI::RawDataElement> raw;
        sp::MIDIFileIO reader;
        EXPECT_EQ(reader.ReadStreamFromFile(raw, path), sp::MIDIFileIO::resultOK);
        std::vector<std::pair<double, std::string>> events;
        // Treats the sample indices read back as 44100 Hz and rounds them to the millisecond, so
        // index 352800 becomes 8.0 s.
        for (const sp::MIDI::RawDataElement& e : raw)
            events.emplace_back(std::round(e.time.sampleIndex / 44.1) / 1000.0, testsupport::hex(e.rawData));
        return events;
    }
};

using Events = std::vector<std::pair<double, std::string>>;

TEST(ControllerDragOut, WritesTheWholeCaptureIntoTheUsersOwnFolder) {
    OwnTemporaryFolder temporary;
    CaptureToDrag d;
    const std::string path = d.controller.viewModel.dragFile.prepareFile();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::path(path).parent_path(), temporary.userFolder);
    // regex_match must cover the whole name: a leading space, the date, the hour and minute joined
    // by a dot, then .mid.
    EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(),
                                 std::regex(R"( \d{4}-\d{2}-\d{2} \d{2}\.\d{2}\.mid)")));
    struct stat status {};
    // lstat inspects the folder itself rather than anything a link there points to; the mode must
    // let only the owner read, write or enter it.
    ASSERT_EQ(::lstat(temporary.userFolder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(d.readBack(path), (Events{{8.0, "90 3C 64"}, {8.5, "80 3C 00"}, {9.0, "B0 07 40"}}));
    const sp::TimeValueSeconds length = d.controller.getDragOutContent().length;
    // The length is the full ten-second capture, not the span up to the last event at 9.0 s.
    EXPECT_FLOAT_EQ(length.seconds, 10.0f);
}

TEST(ControllerDragOut, WritesTheSelectionFromItsStart) {
    OwnTemporaryFolder temporary;
    CaptureToDrag d;
    d.press(d.controller.viewModel.selectButton);
    sp::PianoRollData::Setup& show = d.controller.dataModel.project.displayData.setup;
    // The fractions are given end first, and the expected file shows them taken as 7.5 s to 8.5 s
    // of the 10 s capture: the note-on at 8.0 s reads 0.5, the note-off at 8.5 s reads 1.0, and
    // the controller at 9.0 s falls outside.
    show.selectionFractionStart = 0.85f;
    show.selectionFractionEnd = 0.75f;
    const std::string path = d.controller.viewModel.dragFile.prepareFile();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(d.readBack(path), (Events{{0.5, "90 3C 64"}, {1.0, "80 3C 00"}}));
    EXPECT_FLOAT_EQ(d.controller.getDragOutContent().length.seconds, 1.0f);
}

// Every reader finds the tempo map in the first track, and the ticks where the tempo the file
// states (whole microseconds a beat: 666667 at 90) puts the captured samples.
TEST(ControllerDragOut, TheFileFollowsTheGrammarWithItsTempoMapFirst) {
    struct Case {
        const char* what;
        sp::GridSetup::Mode mode;
        std::vector<std::string> track0;
        std::vector<std::string> track1;
    };
    // Seconds mode writes 120 bpm whatever the local tempo: 1920 ticks a second at division 960,
    // so 8.0 s is tick 15360 and the 10 s end is 19200. Music time at the local 90 gives 1440
    // ticks a second, so 8.0 s is tick 11520 and the end is 14400.
    const Case cases[] = {
        {"seconds: 120 bpm",
         sp::GridSetup::Mode::Seconds,
         {"0: FF 51 07 A1 20", "0: FF 58 04 02 18 08", "19200: FF 2F"},
         {"15360: 90 3C 64", "16320: 80 3C 00", "17280: B0 07 40", "19200: FF 2F"}},
        {"music time at 90 bpm",
         sp::GridSetup::Mode::MusicTime,
         {"0: FF 51 0A 2C 2B", "0: FF 58 04 02 18 08", "14400: FF 2F"},
         {"11520: 90 3C 64", "12240: 80 3C 00", "12960: B0 07 40", "14400: FF 2F"}},
    };
    for (const Case& c : cases) {
        OwnTemporaryFolder temporary;
        CaptureToDrag d;
        sp::GridSetup& grid = d.controller.dataModel.project.gridSetup;
        grid.mode = c.mode;
        // With the host tempo off, music time takes localTempo; Seconds mode ignores it.
        grid.hostTempo.value = false;
        grid.localTempo = 90.0f;
        const std::string path = d.controller.viewModel.dragFile.prepareFile();
        ASSERT_FALSE(path.empty()) << c.what;
        testsupport::WalkedFile file;
        // The strict walk must report no error; it fills file with the header fields and each
        // track's events.
        ASSERT_EQ(testsupport::WalkStrictly(testsupport::FileBytes(path), file), "") << c.what;
        EXPECT_EQ(file.format, 1) << c.what;
        EXPECT_EQ(file.division, 960) << c.what;
        ASSERT_EQ(file.tracks.size(), 2u) << c.what;
        std::vector<std::vector<std::string>> tracks;
        for (const auto& track : file.tracks) {
            std::vector<std::string>& lines = tracks.emplace_back();
            for (const testsupport::WalkedEvent& event : track)
                lines.push_back(std::to_string(event.tick) + ": " + testsupport::hex(event.bytes));
        }
        EXPECT_EQ(tracks[0], c.track0) << c.what;
        EXPECT_EQ(tracks[1], c.track1) << c.what;
    }
}

// A note of one sample captured through the road ends a tick after it starts, so that a reader
// that puts note-offs first within a tick ends it.
TEST(ControllerDragOut, ANoteOfOneSampleEndsOnTheNextTick) {
    OwnTemporaryFolder temporary;
    CaptureToDrag d;
    // Three seconds came before, so this block runs from 3.0 s and the earlier events move back a
    // second to ticks 13440, 14400 and 15360. The note-off lies one sample after the note-on,
    // inside the same 25-sample tick, yet the expected file puts it a tick later.
    d.block({{{0x90, 62, 100}, 100}, {{0x80, 62, 64}, 101}}, 48000);
    const std::string path = d.controller.viewModel.dragFile.prepareFile();
    ASSERT_FALSE(path.empty());
    testsupport::WalkedFile file;
    ASSERT_EQ(testsupport::WalkStrictly(testsupport::FileBytes(path), file), "");
    ASSERT_EQ(file.tracks.size(), 2u);
    std::vector<std::string> lines;
    for (const testsupport::WalkedEvent& event : file.tracks[1])
        lines.push_back(std::to_string(event.tick) + ": " + testsupport::hex(event.bytes));
    // The capture shows the note 100 samples after 9 s: on tick 17284, of 25 samples each.
    EXPECT_EQ(lines, (std::vector<std::string>{"13440: 90 3C 64", "14400: 80 3C 00", "15360: B0 07 40",
                                               "17284: 90 3E 64", "17285: 80 3E 40", "19200: FF 2F"}));
}

/// The events of a drag-out's second track as "tick: bytes".
std::vector<std::string> TrackLines(const std::string& path) {
    testsupport::WalkedFile file;
    EXPECT_EQ(testsupport::WalkStrictly(testsupport::FileBytes(path), file), "");
    std::vector<std::string> lines;
    // A file without exactly two tracks yields no lines, so the caller's comparison fails along
    // with the walk's expectation.
    if (file.tracks.size() == 2)
        for (const testsupport::WalkedEvent& event : file.tracks[1])
            lines.push_back(std::to_string(event.tick) + ": " + testsupport::hex(event.bytes));
    return lines;
}

/// The log of the capture's last second in the given form.
std::string LastSecondLog(ControllerDriver& d, std::int32_t form) {
    tessolvik::MIDILogSetup setup;
    setup.displayMode = form;
    // Fractions 0.9 to 1.0 of the capture select its last second; the rate is the driver's, so
    // sample times convert to the seconds the driver used.
    setup.selectionMode = true;
    setup.selectionFractionStart = 0.9f;
    setup.selectionFractionEnd = 1.0f;
    setup.timeSetup.sampleRate = ControllerDriver::Rate;
    tessolvik::MIDILogBuilder builder;
    return builder.build(d.captured(), setup).text;
}

// A note struck ahead of a program change, controller and bend of its own sample sounds with
// the program it was struck in: the file, the log and a saved state keep the order they came
// in, whether the note ends in its own block or blocks later.
TEST(ControllerDragOut, ANoteStruckAheadOfAProgramChangeOfItsSampleStaysAheadOfIt) {
    struct Case {
        const char* what;
        std::vector<std::vector<Event>> blocks;
        std::vector<std::string> track;
        std::string discreteLog;
        /// A save holds the notes that ended only.
        bool saved;
    };
    // Four messages on one sample, 100 samples into the block, with the note-on first; 100 samples
    // at 48000 Hz is about 2 ms, hence 9.002s in the log and tick 17284 in the file.
    const std::vector<Event> struck = {
        {{0x90, 62, 100}, 100}, {{0xC0, 5}, 100}, {{0xB0, 1, 2}, 100}, {{0xE0, 0, 64}, 100}};
    std::vector<Event> endedAtOnce = struck;
    endedAtOnce.push_back({{0x80, 62, 64}, 101});
    // Each case adds two half-second blocks, so the capture ends at 4.0 s and the constructor's
    // events show at 7.0, 7.5 and 8.0 s.
    const std::vector<std::string> before = {"13440: 90 3C 64", "14400: 80 3C 00", "15360: B0 07 40"};
    const auto track = [&](std::vector<std::string> lines) {
        lines.insert(lines.begin(), before.begin(), before.end());
        lines.push_back("19200: FF 2F");
        return lines;
    };
    // A note-off at the start of the second block lies at 3.5 s, shown at 9.5 s and tick 18240; a
    // note never ended is closed at the file's end, tick 19200 with velocity 0, while the log
    // lists no note-off for it.
    const Case cases[] = {
        {"ended in its block",
         {endedAtOnce, {}},
         track({"17284: 90 3E 64", "17284: C0 05", "17284: B0 01 02", "17284: E0 00 40", "17285: 80 3E 40"}),
         "9.002s : 90 3E 64\n9.002s : C0 05\n9.002s : B0 01 02\n9.002s : E0 00 40\n9.002s : 80 3E 40\n",
         true},
        {"ended a block later",
         {struck, {{{0x80, 62, 64}, 0}}},
         track({"17284: 90 3E 64", "17284: C0 05", "17284: B0 01 02", "17284: E0 00 40", "18240: 80 3E 40"}),
         "9.002s : 90 3E 64\n9.002s : C0 05\n9.002s : B0 01 02\n9.002s : E0 00 40\n9.500s : 80 3E 40\n",
         true},
        {"still sounding",
         {struck, {}},
         track({"17284: 90 3E 64", "17284: C0 05", "17284: B0 01 02", "17284: E0 00 40", "19200: 80 3E 00"}),
         "9.002s : 90 3E 64\n9.002s : C0 05\n9.002s : B0 01 02\n9.002s : E0 00 40\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnTemporaryFolder temporary;
        CaptureToDrag d;
        for (const std::vector<Event>& events : c.blocks)
            d.block(events, 24000);
        EXPECT_EQ(TrackLines(d.controller.viewModel.dragFile.prepareFile()), c.track);
        EXPECT_EQ(LastSecondLog(d, 2), c.discreteLog);
        // A note still sounding would not survive the save, so that case skips the reload check.
        if (!c.saved)
            continue;

        // loaded fills its own capture in its constructor before Load replaces its data model with
        // the saved one; the reload must then give the same file and the same log in each of the
        // three forms.
        CaptureToDrag loaded;
        ASSERT_TRUE(tessolvik::StateDocument::Load(loaded.controller.dataModel,
                                                   tessolvik::StateDocument::Save(d.controller.dataModel)));
        EXPECT_EQ(TrackLines(loaded.controller.viewModel.dragFile.prepareFile()), c.track) << "loaded";
        for (const std::int32_t form : {0, 1, 2})
            EXPECT_EQ(LastSecondLog(loaded, form), LastSecondLog(d, form)) << "form " << form;
    }
}

TEST(ControllerDragOut, AFailedWriteOffersNoFile) {
    OwnTemporaryFolder temporary;
    CaptureToDrag d;
    d.controller.dragOutFileMaker = [](const sp::ElementBuffer::TimeOrderedCopy& capture,
                                       const tessolvik::DragOutSetup& setup) {
        return tessolvik::WriteDragOutFile(
            capture, setup, fs::temp_directory_path().string(), std::time(nullptr),
            [](const tessolvik::DragOutContent&, const std::string&) { return false; });
    };
    // A writer that fails yields an empty path, and so does a controller with no file maker at
    // all.
    EXPECT_EQ(d.controller.viewModel.dragFile.prepareFile(), "");
    d.controller.dragOutFileMaker = nullptr;
    EXPECT_EQ(d.controller.viewModel.dragFile.prepareFile(), "");
}

TEST(ControllerDragOut, TheFileTempoIsTheGridsInMusicTimeAndOtherwise120) {
    struct Case {
        sp::GridSetup::Mode mode;
        bool hostTempo;
        float tempo;
        float localTempo;
        float fileTempo;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Seconds mode always writes 120; music time takes the host tempo when hostTempo is set and
    // the local tempo otherwise, but a host tempo of 0 or a NaN local tempo falls back to 120.
    const Case cases[] = {
        {sp::GridSetup::Mode::Seconds, true, 90.0f, 100.0f, 120.0f},
        {sp::GridSetup::Mode::MusicTime, true, 90.0f, 100.0f, 90.0f},
        {sp::GridSetup::Mode::MusicTime, false, 90.0f, 100.0f, 100.0f},
        {sp::GridSetup::Mode::MusicTime, true, 0.0f, 100.0f, 120.0f},
        {sp::GridSetup::Mode::MusicTime, false, 90.0f, nan, 120.0f},
    };
    for (const Case& c : cases) {
        ControllerDriver d;
        sp::GridSetup& grid = d.controller.dataModel.project.gridSetup;
        grid.mode = c.mode;
        grid.hostTempo.value = c.hostTempo;
        grid.tempo = c.tempo;
        grid.localTempo = c.localTempo;
        // The test reads only the content's time setup without preparing a file, so it opens no
        // temporary folder.
        const sp::TimeSetup timeSetup = d.controller.getDragOutContent().timeSetup;
        EXPECT_EQ(timeSetup.bpm, c.fileTempo);
        EXPECT_EQ(timeSetup.sampleRate, ControllerDriver::Rate);
    }
}

} // namespace
