/*
 * Tests the drag-out MIDI file helpers. MakeDragOutContent cuts a capture, whole or selected, into
 * a stream with a timing setup; DragOutFileName names a file by the minute; DragOutFolder makes or
 * checks a per-user folder under a given temporary folder; WriteDragOutFile joins these to a
 * writer callback; PruneDragOutFolder removes old drag files. Each file-system test works in its
 * own TemporaryFolder, which is removed when the test ends. The capture comes from
 * testsupport::KnownDragOutCapture, and the expected sample times follow from it.
 */
#include "plugin/DragOutFile.h"
#include "support/DragOutCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace sp;
using namespace sp::MIDI;
using namespace tessolvik;

/// A fresh folder standing for the temporary folder, removed afterwards.
class TemporaryFolder {
public:
    // mkdtemp replaces the XXXXXX in place and creates a folder with a unique name; if it fails,
    // path stays empty, which the tests assert against.
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "tessolvik-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(path, ignored);
    }
    std::string path;
};

const auto knownCapture = testsupport::KnownDragOutCapture;

// Renders each element as tag@sample+length, so a note-on or controller shows length -1 and a
// FullNote shows its length.
std::vector<std::string> describe(const LiveStream& stream) {
    std::vector<std::string> result;
    for (const MixedElement& e : stream)
        result.push_back(std::to_string(e.message.tag) + "@" + std::to_string(e.time.sampleIndex) + "+" +
                         std::to_string(e.length));
    return result;
}

TEST(DragOutFile, ContentOfTheCaptureOrTheSelection) {
    DragOutSetup setup;
    setup.sampleRate = 48000;
    const std::string on = std::to_string(MIDITypeIDOf<NoteOn>);
    const std::string note = std::to_string(MIDITypeIDOf<FullNote>);
    const std::string cc = std::to_string(MIDITypeIDOf<ControlChange>);

    DragOutContent whole = MakeDragOutContent(knownCapture(), setup);
    // At 48000 Hz the elements sit at 1, 1, 2 and 3 seconds, and the note lasts half a second.
    EXPECT_EQ(describe(whole.stream), (std::vector<std::string>{on + "@48000+-1", note + "@48000+24000",
                                                                cc + "@96000+-1", on + "@144000+-1"}));
    EXPECT_FLOAT_EQ(whole.length.seconds, 10.0f);
    EXPECT_EQ(whole.timeSetup.sampleRate, 48000u);
    EXPECT_FLOAT_EQ(whole.timeSetup.bpm, 120.0f);
    EXPECT_EQ(whole.timeSetup.defaultTicksPerBeat, 960u);
    EXPECT_EQ(whole.timeSetup.defaultBeatsPerMeasure, 4u);

    setup.selectionMode = true;
    setup.selectionFractionStart = 0.25f; // reversed: swapped
    setup.selectionFractionEnd = 0.05f;
    // The swapped fractions 0.05 and 0.25 of ten seconds give 0.5 s to 2.5 s. Times count from the
    // selection's start, so the element at 1 s lands at 48000 − 24000 = 24000 samples and the one
    // at 2 s lands at 72000; the one at 3 s falls outside.
    const DragOutContent selected = MakeDragOutContent(knownCapture(), setup);
    EXPECT_EQ(describe(selected.stream),
              (std::vector<std::string>{on + "@24000+-1", note + "@24000+24000", cc + "@72000+-1"}));
    EXPECT_FLOAT_EQ(selected.length.seconds, 2.0f);

    setup.zoomHorizontal = 0.5f; // the fractions of the newest half: 5.25 s to 6.25 s
    // Nothing lies in that second, yet the content keeps its one-second length.
    EXPECT_TRUE(MakeDragOutContent(knownCapture(), setup).stream.empty());
    EXPECT_FLOAT_EQ(MakeDragOutContent(knownCapture(), setup).length.seconds, 1.0f);
}

TEST(DragOutFile, TempoIsTheGridsInBarsAndBeatsAndOtherwise120) {
    struct Case {
        bool musicTime, hostTempo;
        float tempo, localTempo, expected;
    };
    // Each row holds musicTime, hostTempo, the host tempo, the local tempo and the expected bpm.
    // Outside bars and beats the tempo is 120; otherwise hostTempo picks the host tempo or the
    // local one, and a zero, NaN or infinite pick falls back to 120.
    for (const Case& c :
         std::vector<Case>{{false, true, 90.0f, 100.0f, 120.0f},
                           {true, true, 90.0f, 100.0f, 90.0f},
                           {true, false, 90.0f, 100.0f, 100.0f},
                           {true, true, 0.0f, 100.0f, 120.0f},
                           {true, false, 90.0f, std::nanf(""), 120.0f},
                           {true, true, -std::numeric_limits<float>::infinity(), 100.0f, 120.0f}}) {
        DragOutSetup setup;
        setup.musicTime = c.musicTime;
        setup.hostTempo = c.hostTempo;
        setup.tempo = c.tempo;
        setup.localTempo = c.localTempo;
        EXPECT_FLOAT_EQ(MakeDragOutContent(knownCapture(), setup).timeSetup.bpm, c.expected)
            << c.musicTime << c.hostTempo << " " << c.tempo << " " << c.localTempo;
    }
}

TEST(DragOutFile, NameIsABlankTheMinuteAndMid) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The name begins with a blank and ends at the minute, with a dot between the hour and the
    // minute.
    EXPECT_EQ(DragOutFileName(1765720980), " 2025-12-14 14.03.mid");
    // 59 seconds later is still the same minute, so a second drag in that minute gets the same
    // name.
    EXPECT_EQ(DragOutFileName(1765720980 + 59), DragOutFileName(1765720980)) << "one minute, one name";
}

TEST(DragOutFile, TheFolderIsTheUsersAlone) {
    TemporaryFolder temporary;
    ASSERT_FALSE(temporary.path.empty());
    const std::string folder = DragOutFolder(temporary.path);
    // The folder name carries the user id, so users who share a temporary folder do not share a
    // drag folder.
    ASSERT_EQ(folder, temporary.path + "/tessolvik-" + std::to_string(::getuid()));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // Only the owner's read, write and execute bits may be set.
    EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(S_IRWXU));

    ::chmod(folder.c_str(), 0777);
    // A trailing slash gives the same folder, with no doubled separator.
    EXPECT_EQ(DragOutFolder(temporary.path + "/"), folder) << "an existing folder of the user's is used";
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(S_IRWXU)) << "and made the user's alone again";

    // Another name for the folder that leads elsewhere is refused.
    TemporaryFolder other;
    fs::remove_all(folder);
    // A symlink in the folder's place is refused even though it leads to a folder.
    fs::create_directory_symlink(other.path, folder);
    EXPECT_EQ(DragOutFolder(temporary.path), "");
    fs::remove(folder);
    // A plain file in the folder's place is refused too.
    std::ofstream(folder) << "a file";
    EXPECT_EQ(DragOutFolder(temporary.path), "");
}

TEST(DragOutFile, AFailedWriteGivesNoPath) {
    TemporaryFolder temporary;
    // A file where the parent folder should be makes the folder step fail, so the writer must
    // never run.
    const std::string blocked = temporary.path + "/a file";
    std::ofstream(blocked) << "not a folder";
    int writes = 0;
    // Counts calls; a count still at 0 shows that neither failing case reached the writer.
    const DragOutWriter writer = [&](const DragOutContent&, const std::string&) { return ++writes > 0; };
    EXPECT_EQ(WriteDragOutFile(knownCapture(), {}, blocked, 0, writer), "") << "no folder";
    EXPECT_EQ(WriteDragOutFile(knownCapture(), {}, "", 0, writer), "");
    EXPECT_EQ(writes, 0);

    const DragOutWriter failing = [](const DragOutContent&, const std::string&) { return false; };
    // A writer that returns false gives an empty path, not the path it was handed.
    EXPECT_EQ(WriteDragOutFile(knownCapture(), {}, temporary.path, 0, failing), "");
    std::string written;
    const DragOutWriter succeeding = [&](const DragOutContent&, const std::string& path) {
        written = path;
        return true;
    };
    // On success the path handed to the writer comes back, and it lies in the per-user folder.
    EXPECT_EQ(WriteDragOutFile(knownCapture(), {}, temporary.path, 0, succeeding), written);
    EXPECT_EQ(fs::path(written).parent_path().string(), DragOutFolder(temporary.path));
}

TEST(DragOutFile, OldFilesDoNotPileUp) {
    TemporaryFolder temporary;
    const std::string folder = DragOutFolder(temporary.path);
    ASSERT_FALSE(folder.empty());
    // Pruning measures ages from the given now, so the result does not depend on when the test
    // runs.
    const std::time_t now = 2000000000;
    // Twelve drags a minute apart, the last a minute ago; one more a day and a half ago.
    std::vector<std::string> names;
    for (int i = 0; i < 13; ++i) {
        // Files 0 to 11 are 12 down to 1 minute old; file 12 is 36 hours old.
        const std::time_t when = i < 12 ? now - 60 * (12 - i) : now - 36 * 3600;
        const std::string name = " 2033-05-18 03." + std::to_string(10 + i) + ".mid";
        names.push_back(name);
        std::ofstream(folder + "/" + name) << "MThd";
        const utimbuf times{when, when};
        ::utime((folder + "/" + name).c_str(), &times);
    }
    // A name unlike the drag files, which pruning must leave in place.
    std::ofstream(folder + "/notes.txt") << "not ours";

    PruneDragOutFolder(folder, now);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // Names 4 to 11, the eight newest, must stay; the four oldest and the 36-hour-old file must
    // go.
    std::vector<std::string> expected(names.begin() + 4, names.begin() + 12);
    expected.push_back("notes.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected) << "the eight newest stay, the day-old one and anything not ours too";
}

} // namespace
