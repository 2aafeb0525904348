#include "ControllerDriver.h"
#include "plugin/StateDocument.h"
#include "support/MIDIBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::ControllerDriver;
using testsupport::Event;
using testsupport::hex;
using testsupport::Raw;

/// "time: bytes" per element.
std::vector<std::string> Lines(const Raw& raw) {
    std::vector<std::string> lines;
    for (const sp::MIDI::RawDataElement& e : raw)
        lines.push_back(std::to_string(e.time.sampleIndex) + ": " + hex(e.rawData));
    return lines;
}

/// The bytes of the elements, without times.
std::vector<std::string> Bytes(const Raw& raw) {
    std::vector<std::string> bytes;
    for (const sp::MIDI::RawDataElement& e : raw)
        bytes.push_back(hex(e.rawData));
    return bytes;
}

bool IsFullNote(const sp::MIDI::MixedElement& e) {
    return e.message.tag == sp::MIDITypeIDOf<sp::FullNote>;
}

std::size_t FullNotesIn(const sp::ElementBuffer::TimeOrderedCopy& capture) {
    return static_cast<std::size_t>(std::count_if(capture.stream.filteredStream.begin(),
                                                  capture.stream.filteredStream.end(), IsFullNote));
}

/// The capture's first stored whole note; the caller has checked there is one.
const sp::MIDI::MixedElement& FirstFullNoteIn(const sp::ElementBuffer::TimeOrderedCopy& capture) {
    return *std::find_if(capture.stream.filteredStream.begin(), capture.stream.filteredStream.end(),
                         IsFullNote);
}

std::size_t CountOf(const sp::ElementBuffer::TimeOrderedCopy& capture) {
    return capture.stream.activeNotes.size() + capture.stream.filteredStream.size() +
           capture.other.systemCommon.size() + capture.other.realtime.size() + capture.other.rawSysEx.size();
}

/// A block of every kind: notes on channels 1 and 2, a controller, program change, pressure,
/// poly pressure and pitch bend, a song select, a clock and a SysEx message.
const std::vector<Event> MixedBlock = {
    {{0x90, 60, 100}, 10}, {{0xB0, 7, 64}, 20},
    {{0x91, 62, 90}, 30},  {{0xF3, 3}, 35},
    {{0xC0, 5}, 40},       {{0xF8}, 45},
    {{0xD0, 33}, 50},      {{0xA1, 62, 20}, 60},
    {{0xE0, 0, 64}, 70},   {{0xF0, 0x7D, 1, 0xF7}, 75},
    {{0x80, 60, 0}, 80},   {{0x81, 62, 0}, 90},
};
/// What the mixed block leaves in the capture: two notes, five channel messages, and one
/// message in each of the other groups.
constexpr std::size_t MixedBlockElements = 10;

/// The mixed block's bytes in its own order, as the output passes them on.
const std::vector<std::string> MixedBlockBytes = {"90 3C 64", "B0 07 40",    "91 3E 5A", "F3 03",
                                                  "C0 05",    "F8",          "D0 21",    "A1 3E 14",
                                                  "E0 00 40", "F0 7D 01 F7", "80 3C 00", "81 3E 00"};

TEST(ControllerRoad, OutputsAMixedBlockByteForByte) {
    ControllerDriver d;
    d.silence(0.1);
    const auto t = static_cast<std::int32_t>(d.elapsed);
    const auto at = [t](std::int32_t offset, const char* bytes) {
        return std::to_string(t + offset) + ": " + bytes;
    };
    // Every message as it came, in the block's order.
    EXPECT_EQ(Lines(d.block(MixedBlock)),
              (std::vector<std::string>{at(10, "90 3C 64"), at(20, "B0 07 40"), at(30, "91 3E 5A"),
                                        at(35, "F3 03"), at(40, "C0 05"), at(45, "F8"), at(50, "D0 21"),
                                        at(60, "A1 3E 14"), at(70, "E0 00 40"), at(75, "F0 7D 01 F7"),
                                        at(80, "80 3C 00"), at(90, "81 3E 00")}));
    EXPECT_EQ(CountOf(d.captured()), MixedBlockElements);
}

TEST(ControllerRoad, FiltersTheOutputByKindAndChannelWhileTheCaptureKeepsEverything) {
    struct Case {
        const char* name;
        sp::ViewModel::MButton& (*button)(tessolvik::ViewModel::OneView&);
        std::vector<std::string> removed;
    };
    const Case cases[] = {{"notes", [](auto& v) -> auto& {return v.notesButton;
}
, {
    "90 3C 64", "91 3E 5A", "80 3C 00", "81 3E 00"
}
} // namespace
, {"control change", [](auto& v) -> auto& {return v.controlChangeButton;
}
, {
    "B0 07 40"
}
}
, {"program change", [](auto& v) -> auto& {return v.programChangeButton;
}
, {
    "C0 05"
}
}
, {"aftertouch", [](auto& v) -> auto& {return v.aftertouchButton;
}
, {
    "D0 21"
}
}
, {"poly aftertouch", [](auto& v) -> auto& {return v.polyAftertouchButton;
}
, {
    "A1 3E 14"
}
}
, {"pitch bend", [](auto& v) -> auto& {return v.pitchBendButton;
}
, {
    "E0 00 40"
}
}
, {"channel 2", [](auto& v) -> auto& {return v.channelButtons[1];
}
, {
    "91 3E 5A", "A1 3E 14", "81 3E 00"
}
}
, {"system common", [](auto& v) -> auto& {return v.systemCommonButton;
}
, {
    "F3 03"
}
}
, {"realtime", [](auto& v) -> auto& {return v.realtimeButton;
}
, {
    "F8"
}
}
, {"SysEx", [](auto& v) -> auto& {return v.sysExButton;
}
, {
    "F0 7D 01 F7"
}
}
,
}
;
for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerDriver d;
    d.press(c.button(d.controller.viewModel));
    std::vector<std::string> expected;
    for (const std::string& bytes : MixedBlockBytes)
        if (std::find(c.removed.begin(), c.removed.end(), bytes) == c.removed.end())
            expected.push_back(bytes);
    EXPECT_EQ(Bytes(d.block(MixedBlock)), expected);
    EXPECT_EQ(CountOf(d.captured()), MixedBlockElements);
}
}

TEST(ControllerRoad, APausedCaptureRecordsNothingButPassesTheEvents) {
    ControllerDriver d;
    d.block({{{0xB0, 1, 1}, 0}});
    d.press(d.controller.viewModel.pauseButton);
    EXPECT_EQ(Bytes(d.block(MixedBlock)), MixedBlockBytes);
    EXPECT_EQ(CountOf(d.captured()), 1u);
    EXPECT_TRUE(d.controller.dataModel.project.displayData.paused.load());

    d.press(d.controller.viewModel.pauseButton);
    EXPECT_FALSE(d.controller.dataModel.project.displayData.paused.load());
    d.block(MixedBlock);
    EXPECT_EQ(CountOf(d.captured()), 1u + MixedBlockElements);
}

// The output keeps the block's order, so a note does not sound with the next program.
TEST(ControllerRoad, MessagesOnOneSampleLeaveInTheirOwnOrder) {
    ControllerDriver d;
    EXPECT_EQ(Bytes(d.block({{{0x90, 60, 100}, 5}, {{0xC0, 5}, 5}, {{0x80, 61, 0}, 5}})),
              (std::vector<std::string>{"90 3C 64", "C0 05", "80 3D 00"}));
}

// Pausing and clearing end the notes still sounding inside the capture; the key's own
// note-off still reaches the output, so nothing hangs downstream.
TEST(ControllerRoad, AKeyHeldOverPauseOrClearIsReleasedDownstream) {
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "clear" : "pause");
        ControllerDriver d;
        d.block({{{0x90, 60, 100}, 0}});
        d.press(clear ? d.controller.viewModel.clearButton : d.controller.viewModel.pauseButton);
        d.block({});
        EXPECT_EQ(Bytes(d.block({{{0x80, 60, 64}, 3}})), (std::vector<std::string>{"80 3C 40"}));
    }
}

// A key struck while paused is released and struck again in the first block after the pause:
// the capture never knew the first note, whose start (the pause being longer than what was
// recorded) the circle puts before its seam, and its release ends nothing struck after it.
// The new note is held, then stored whole.
TEST(ControllerRoad, AKeyStruckWhilePausedAndStruckAgainAfterIsOneNewNote) {
    ControllerDriver d;
    d.block({{{0xB0, 1, 1}, 0}});
    d.press(d.controller.viewModel.pauseButton);
    d.block();
    d.block({{{0x90, 60, 100}, 100}});
    d.silence(0.05);
    d.press(d.controller.viewModel.pauseButton);
    d.block({{{0x80, 60, 64}, 10}, {{0x90, 60, 90}, 20}});
    sp::ElementBuffer::TimeOrderedCopy copy = d.captured();
    EXPECT_EQ(FullNotesIn(copy), 0u);
    ASSERT_EQ(copy.stream.activeNotes.size(), 1u);
    EXPECT_EQ(copy.stream.activeNotes[0].message.velocity, 90);

    d.block({{{0x80, 60, 64}, 30}});
    copy = d.captured();
    EXPECT_TRUE(copy.stream.activeNotes.empty());
    ASSERT_EQ(FullNotesIn(copy), 1u);
    const sp::MIDI::MixedElement& note = FirstFullNoteIn(copy);
    EXPECT_EQ(note.message.get<sp::FullNote>().velocity, 90);
    EXPECT_EQ(note.length, static_cast<std::int32_t>(ControllerDriver::BlockLength) + 10);
}

// A host's call with no samples that releases a key: the note ends where the call lies, the
// next block's start, and is as long as the key was down.
TEST(ControllerRoad, AKeyReleasedInACallWithoutSamplesKeepsItsLength) {
    ControllerDriver d;
    d.block({{{0x90, 60, 100}, 100}});
    d.block({{{0x80, 60, 64}, 0}}, 0);
    d.block();
    const sp::ElementBuffer::TimeOrderedCopy copy = d.captured();
    ASSERT_EQ(FullNotesIn(copy), 1u);
    const sp::MIDI::MixedElement& note = FirstFullNoteIn(copy);
    EXPECT_EQ(note.length, static_cast<std::int32_t>(ControllerDriver::BlockLength) - 100);
    EXPECT_EQ(note.time.sampleIndex + note.length,
              copy.lengthInSamples - static_cast<std::int32_t>(ControllerDriver::BlockLength));
}

/// The capture's channel messages oldest first, by kind ("note 62", "cc", "pc") and time.
std::vector<std::string> KindsAndTimes(const sp::ElementBuffer::TimeOrderedCopy& capture) {
    std::vector<std::string> result;
    for (const sp::MIDI::MixedElement& e : capture.stream.filteredStream) {
        std::string kind = "pc";
        if (e.message.holds<sp::FullNote>())
            kind = "note " + std::to_string(e.message.get<sp::FullNote>().pitch);
        else if (e.message.holds<sp::ControlChange>())
            kind = "cc";
        result.push_back(kind + " @" + std::to_string(e.time.sampleIndex));
    }
    return result;
}

// Keys struck at one sample are stored in the order they were struck, whatever their pitches
// and however they are released, as the messages of a sample are.
TEST(ControllerRoad, KeysStruckAtOneSampleAreStoredInTheOrderTheyCame) {
    ControllerDriver d;
    d.block({{{0x90, 0x3E, 100}, 0},
             {{0x90, 0x3C, 100}, 0},
             {{0xB0, 1, 1}, 0},
             {{0x90, 0x40, 100}, 0},
             {{0x90, 0x3B, 100}, 0},
             {{0x80, 0x3E, 0}, 5},
             {{0x80, 0x3C, 0}, 5},
             {{0x80, 0x3B, 0}, 9}});
    d.block({{{0x80, 0x40, 0}, 5}});
    const std::int32_t at =
        d.captured().lengthInSamples - 2 * static_cast<std::int32_t>(ControllerDriver::BlockLength);
    const std::string t = " @" + std::to_string(at);
    EXPECT_EQ(KindsAndTimes(d.captured()), (std::vector<std::string>{"note 62" + t, "note 60" + t, "cc" + t,
                                                                     "note 64" + t, "note 59" + t}));
}

// A program change that a host sends in a call without samples, after a controller at the last
// sample of a block, shows after it at the newest sample at once, as it was played; and then
// stays where the next block begins.
TEST(ControllerRoad, AMessageOfACallWithoutSamplesShowsAsTheNewestAtOnce) {
    ControllerDriver d;
    const auto block = static_cast<std::int32_t>(ControllerDriver::BlockLength);
    d.block({{{0xB0, 7, 1}, block - 1}});
    d.block({{{0xC0, 5}, 0}}, 0);
    const std::int32_t newest = d.captured().lengthInSamples - 1;
    EXPECT_EQ(KindsAndTimes(d.captured()),
              (std::vector<std::string>{"cc @" + std::to_string(newest), "pc @" + std::to_string(newest)}));
    d.block({{{0xB0, 7, 2}, 0}});
    const std::string start = " @" + std::to_string(newest + 1 - block);
    EXPECT_EQ(KindsAndTimes(d.captured()), (std::vector<std::string>{"cc @" + std::to_string(newest - block),
                                                                     "pc" + start, "cc" + start}));
}

TEST(ControllerRoad, WaitingEndsAtTheFirstEventWhichStartsTheCapture) {
    struct Case {
        const char* name;
        std::vector<Event> events;
    };
    const Case cases[] = {{"note", {{{0x90, 60, 100}, 100}, {{0xF8}, 50}}}, {"clock only", {{{0xF8}, 70}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerDriver d;
        tessolvik::Model::StoredElement& capture = d.controller.dataModel.project.currentElement;
        d.block({{{0xB0, 1, 1}, 0}});
        d.press(d.controller.viewModel.waitButton);
        EXPECT_TRUE(capture.paused.value.load());
        EXPECT_TRUE(d.controller.viewModel.pauseButton.value.value);
        EXPECT_TRUE(d.controller.viewModel.pauseSmallButton.value.value);

        d.silence(0.05);
        EXPECT_TRUE(capture.paused.value.load());
        EXPECT_TRUE(capture.wait.value.load());
        EXPECT_EQ(CountOf(d.captured()), 1u);

        d.block(c.events);
        EXPECT_FALSE(capture.paused.value.load());
        EXPECT_FALSE(capture.wait.value.load());
        d.messageThread.drain();
        EXPECT_FALSE(d.controller.viewModel.pauseButton.value.value);
        EXPECT_FALSE(d.controller.viewModel.waitButton.value.value);

        // The capture restarts with this block: its first event at the capture's position 0.
        const sp::ElementBuffer::Hold lock = d.capture().hold();
        const sp::MIDI::LiveStreamTuple& stored = d.capture().getStreamTuple();
        const sp::MIDI::NonChannelMessageTuple& other = d.capture().getNonChannelMessageTuple();
        EXPECT_TRUE(stored.filteredStream.empty());
        if (c.events.size() == 2) {
            ASSERT_EQ(stored.activeNotes.size(), 1u);
            EXPECT_EQ(stored.activeNotes[0].time.sampleIndex, 0);
            ASSERT_EQ(other.realtime.size(), 1u);
            EXPECT_EQ(other.realtime[0].time.sampleIndex,
                      sp::ElementBuffer(d.capture()).getLengthInSamples() - 50);
        } else {
            ASSERT_EQ(other.realtime.size(), 1u);
            EXPECT_EQ(other.realtime[0].time.sampleIndex, 0);
        }
    }
}

TEST(ControllerRoad, AClearEmptiesTheCaptureBeforeTheNextBlockIsRecorded) {
    ControllerDriver d;
    d.block(MixedBlock);
    d.press(d.controller.viewModel.clearButton);
    d.press(d.controller.viewModel.clearSmallButton);
    d.block({{{0xB0, 7, 1}, 5}});
    const sp::ElementBuffer::TimeOrderedCopy captured = d.captured();
    EXPECT_EQ(CountOf(captured), 1u);
    ASSERT_EQ(captured.stream.filteredStream.size(), 1u);

    // While paused the capture stays empty and frozen.
    d.press(d.controller.viewModel.pauseButton);
    d.block();
    d.press(d.controller.viewModel.clearButton);
    d.block(MixedBlock);
    d.block(MixedBlock);
    EXPECT_EQ(CountOf(d.captured()), 0u);
}

TEST(ControllerRoad, HostSyncClearsWhenHostPlaybackStarts) {
    for (const bool sync : {true, false}) {
        SCOPED_TRACE(sync ? "host sync" : "no host sync");
        ControllerDriver d;
        d.controller.dataModel.project.gridSetup.hostSync.value = sync;
        d.block(MixedBlock);
        sp::HostTransport& transport = d.controller.getMutableHostTransport();
        transport.isPlaying.value = true;
        d.block({{{0xB0, 7, 1}, 5}});
        EXPECT_EQ(CountOf(d.captured()), sync ? 1u : MixedBlockElements + 1);
        // Only the start of playback clears, not playing on.
        d.block({{{0xB0, 7, 2}, 5}});
        EXPECT_EQ(CountOf(d.captured()), sync ? 2u : MixedBlockElements + 2);
    }
}

TEST(ControllerRoad, AHeldNoteIsClosedAtTheStartOfTheBlockThatPauses) {
    ControllerDriver d;
    d.silence(0.05);
    const auto struck = static_cast<std::int32_t>(d.elapsed) + 100;
    d.block({{{0x90, 60, 100}, 100}});
    d.block();
    d.press(d.controller.viewModel.pauseButton);
    const auto paused = static_cast<std::int32_t>(d.elapsed);
    d.block();
    sp::ElementBuffer::TimeOrderedCopy captured = d.captured();
    EXPECT_TRUE(captured.stream.activeNotes.empty());
    ASSERT_EQ(captured.stream.filteredStream.size(), 1u);
    EXPECT_EQ(captured.stream.filteredStream[0].length, paused - struck);

    // Later paused blocks flush nothing more; the release after the pause ends no note.
    d.block({{{0x80, 60, 0}, 10}});
    d.press(d.controller.viewModel.pauseButton);
    d.block({{{0x80, 60, 0}, 10}});
    captured = d.captured();
    EXPECT_EQ(FullNotesIn(captured), 1u);
    EXPECT_EQ(captured.stream.filteredStream[0].length, paused - struck);
    EXPECT_TRUE(captured.stream.activeNotes.empty());
}

TEST(ControllerRoad, AHeldNoteIsClosedByAClearAndItsReleaseStillPasses) {
    ControllerDriver d;
    d.block({{{0x90, 60, 100}, 100}});
    d.press(d.controller.viewModel.clearButton);
    d.block();
    EXPECT_EQ(CountOf(d.captured()), 0u);
    EXPECT_EQ(Bytes(d.block({{{0x80, 60, 0}, 10}})), (std::vector<std::string>{"80 3C 00"}));
    EXPECT_EQ(FullNotesIn(d.captured()), 0u);
    EXPECT_TRUE(d.captured().stream.activeNotes.empty());
}

// The block that serves a clear starts the new capture: a key struck in it is the capture's,
// whole, while a key held from before is closed into the capture the clear empties.
TEST(ControllerRoad, AClearKeepsTheNoteStruckInTheBlockThatServesIt) {
    struct Case {
        const char* name;
        std::function<void(ControllerDriver&)> clear;
    };
    const std::vector<Case> cases = {
        {"window", [](ControllerDriver& d) { d.press(d.controller.viewModel.clearButton); }},
        {"host",
         [](ControllerDriver& d) {
             d.controller.dataModel.clear.value = true;
             d.controller.dataModel.clear.action();
         }},
        {"playback starts",
         [](ControllerDriver& d) {
             d.controller.dataModel.project.gridSetup.hostSync.value = true;
             d.controller.getMutableHostTransport().isPlaying.value = true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerDriver d;
        d.block({{{0x90, 64, 90}, 100}});
        c.clear(d);
        d.block({{{0xB0, 7, 1}, 10}, {{0x90, 60, 100}, 20}});
        d.block({{{0xB0, 7, 2}, 20}, {{0x80, 60, 0}, 30}, {{0x80, 64, 0}, 40}});
        const sp::ElementBuffer::TimeOrderedCopy captured = d.captured();
        EXPECT_TRUE(captured.stream.activeNotes.empty());
        ASSERT_EQ(FullNotesIn(captured), 1u);
        const sp::MIDI::MixedElement& note = FirstFullNoteIn(captured);
        EXPECT_EQ(note.time.sampleIndex - captured.stream.filteredStream.front().time.sampleIndex, 10)
            << "struck 10 samples after the block's controller, the capture's first element";
        EXPECT_EQ(note.length, static_cast<std::int32_t>(ControllerDriver::BlockLength) + 10);
        EXPECT_EQ(note.message.get<sp::FullNote>().pitch, 60);
        // The two controllers, the note, and the release of the key held over the clear, which
        // comes alone.
        EXPECT_EQ(CountOf(captured), 4u);
    }
}

// A state load makes the capture forget a held key's note-on; the key is struck again and both
// notes end in one block. The downstream pairing ends the older note first; that note, unknown
// to the capture, must not end the newer one, which keeps its own length.
TEST(ControllerRoad, ANoteTheCaptureForgotDoesNotEndANewerNoteOfItsKey) {
    ControllerDriver d;
    d.block({{{0x90, 60, 100}, 100}});
    ASSERT_TRUE(tessolvik::StateDocument::Load(d.controller.dataModel, d.controller.saveToJSONString()));
    d.messageThread.drain();
    d.block({{{0x90, 60, 90}, 20}});
    d.block({{{0x80, 60, 64}, 10}, {{0x80, 60, 64}, 30}});
    const sp::ElementBuffer::TimeOrderedCopy copy = d.captured();
    EXPECT_TRUE(copy.stream.activeNotes.empty());
    ASSERT_EQ(FullNotesIn(copy), 1u);
    const sp::MIDI::MixedElement& note = FirstFullNoteIn(copy);
    EXPECT_EQ(note.message.get<sp::FullNote>().velocity, 90);
    EXPECT_EQ(note.length, static_cast<std::int32_t>(ControllerDriver::BlockLength) + 10);
}

// A key held for longer than the circle is struck again in a call without samples, and the
// older note ends in the next such call: it ends the note the capture moved to the window's
// oldest sample, and the newer one sounds on.
TEST(ControllerRoad, ANoteOlderThanTheCircleEndedInACallWithoutSamplesLeavesANewerNoteSounding) {
    ControllerDriver d;
    d.block({{{0x90, 60, 100}, 100}});
    const std::int32_t length = d.captured().lengthInSamples;
    d.silence(static_cast<double>(length) / ControllerDriver::Rate + 0.1);
    d.block({{{0x90, 60, 90}, 0}}, 0);
    d.block({{{0x80, 60, 64}, 0}}, 0);
    const sp::ElementBuffer::TimeOrderedCopy copy = d.captured();
    ASSERT_EQ(copy.stream.activeNotes.size(), 1u);
    EXPECT_EQ(copy.stream.activeNotes[0].message.velocity, 90);
    ASSERT_EQ(FullNotesIn(copy), 1u);
    for (const sp::MIDI::MixedElement& e : copy.stream.filteredStream)
        if (e.message.tag == sp::MIDITypeIDOf<sp::FullNote>) {
            EXPECT_EQ(e.message.get<sp::FullNote>().velocity, 100);
            EXPECT_LE(e.time.sampleIndex + e.length, length);
        }
}

TEST(ControllerRoad, PrepareSetsTheRateOfEveryTimeSetupAndProcessWritesSilence) {
    ControllerDriver d(false);
    d.controller.prepare(48000, 256);
    {
        const sp::ElementBuffer::Hold lock = d.capture().hold();
        EXPECT_EQ(d.capture().par.timeSetup.sampleRate, 48000u);
        EXPECT_EQ(d.capture().conversionTimeSetup.sampleRate, 48000u);
    }
    std::vector<float> left(512, 1.0f), right(512, -1.0f);
    sp::BusChannel channels[] = {{512, left.data()}, {512, right.data()}};
    sp::BusReference output{2, channels};
    d.controller.process(sp::BusReference{}, output, 512);
    EXPECT_EQ(std::count(left.begin(), left.end(), 0.0f) + std::count(right.begin(), right.end(), 0.0f),
              1024);
}

TEST(ControllerRoad, AJobPostedBeforeTheControllerWentAwayDoesNotRun) {
    testsupport::QueueMessageThread messageThread;
    {
        tessolvik::Controller controller(false);
        controller.setMessageThread(&messageThread);
        controller.setElapsedTime(0);
        controller.setMIDIFrameSize(512);
        controller.processMIDIInputStream({});
        EXPECT_GT(messageThread.waiting(), 0u);
    }
    messageThread.drain();
}

} // namespace

namespace {

/// Whether the capture holds a controller change of controller 9 with the value.
bool HoldsController9(const sp::ElementBuffer::TimeOrderedCopy& capture, std::uint8_t value) {
    return std::any_of(capture.stream.filteredStream.begin(), capture.stream.filteredStream.end(),
                       [value](const sp::MIDI::MixedElement& e) {
                           return e.message.holds<sp::ControlChange>() &&
                                  e.message.get<sp::ControlChange>().number == 9 &&
                                  e.message.get<sp::ControlChange>().value == value;
                       });
}

} // namespace

// Catching up what the road kept back while a reader held the capture, as before a save, waits
// for the copies readers have begun, not for a stream of copies: readers that copy again at once,
// flat out, as the display's publisher and the log do, do not keep the capture from it. Each
// finishes at most the copy it had begun when catching up said it waits (a copy counts when
// catching up waits as it ends). Readers that had to stop, having taken a great many copies
// meanwhile, would mean catching up was kept out; they stop so that the test ends.
TEST(CrossThreadCatchUp, ReadersCopyingFlatOutDoNotKeepCatchingUpOut) {
    ControllerDriver d;
    std::vector<Event> busy;
    for (std::int32_t i = 0; i < 32; ++i)
        busy.push_back({{0xB0, 7, static_cast<std::uint8_t>(i)}, i * 16});
    for (int b = 0; b < 300; ++b)
        d.block(busy);

    constexpr long keptOut = 100000;
    constexpr int rounds = 5;
    std::atomic<bool> stop{false};
    std::atomic<long> copies{0};
    // Counted for the round the reader saw before it looked: one held back between its look and
    // its count adds to that round, not to the next.
    std::atomic<int> round{0};
    std::atomic<long> endedWhileCatchingUpWaited[rounds + 1] = {};
    const auto counted = [&] {
        ++copies;
        const int now = round.load();
        if (d.capture().writersWaiting() > 0 && ++endedWhileCatchingUpWaited[now] >= keptOut) {
            while (!stop.load())
                std::this_thread::yield();
        }
    };
    // As the log reads it; as the display's publisher reads it, with the time setup under the
    // same hold; and whole, as a drag-out copies it.
    const auto readInTimeOrder = [&] {
        sp::ElementBuffer::TimeOrderedCopy copy;
        while (!stop.load()) {
            d.capture().copyTimeOrdered(copy);
            counted();
        }
    };
    const auto readWithTheTimeSetup = [&] {
        sp::ElementBuffer::TimeOrderedCopy copy;
        while (!stop.load()) {
            {
                const sp::ElementBuffer::Hold hold = d.capture().hold();
                EXPECT_EQ(d.capture().conversionTimeSetup.sampleRate, ControllerDriver::Rate);
                d.capture().copyTimeOrdered(copy);
            }
            counted();
        }
    };
    const auto readWhole = [&] {
        while (!stop.load()) {
            const sp::ElementBuffer copy(d.capture());
            counted();
        }
    };
    std::thread readers[] = {std::thread(readInTimeOrder), std::thread(readWithTheTimeSetup),
                             std::thread(readWhole)};

    for (std::uint8_t value = 1; value <= rounds; ++value) {
        SCOPED_TRACE(static_cast<int>(value));
        // Another thread holds the capture while the road records a block: the block is kept.
        std::atomic<bool> holding{false};
        std::atomic<bool> letGo{false};
        std::thread holder([&] {
            const sp::ElementBuffer::Hold lock = d.capture().hold();
            holding = true;
            while (!letGo.load())
                std::this_thread::yield();
        });
        while (!holding.load())
            std::this_thread::yield();
        d.block({{{0xB0, 9, value}, 0}});
        letGo = true;
        holder.join();
        ASSERT_FALSE(HoldsController9(d.captured(), value));

        // The readers copying again and again.
        const long before = copies.load();
        while (copies.load() < before + 6)
            std::this_thread::yield();
        round = value;
        d.controller.finishRecording();
        EXPECT_LE(endedWhileCatchingUpWaited[value].load(), 3);
        EXPECT_TRUE(HoldsController9(d.captured(), value));
    }
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
}
