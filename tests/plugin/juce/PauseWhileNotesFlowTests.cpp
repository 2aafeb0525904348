// Pause and resume while notes flow, with the processor's threads running as in a host: the notes
// sounding as a pause begins end there in the capture, whatever the block that pauses brings, and
// the piano roll shows what the capture holds.

#include "WindowTestSupport.h"
#include "pianoroll/juce/V_MIDI.h"
#include "plugin/juce/CommonProcessorEditor.h"
#include "plugin/juce/ProcessorTestSupport.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessolvik::test {
namespace {

constexpr int Period = 1024;
/// More periods than a 10-second capture at 48 kHz holds.
constexpr int PeriodsPastTheCircle = 480000 / Period + 2;

/// A processor as a host runs it, its road and publishing threads running, at 48 kHz with
/// periods of 1024 samples.
struct HostRun {
    std::unique_ptr<CommonProcessor> processor{new CommonProcessor()};
    std::int32_t elapsed = 0;

    HostRun() { processor->prepareToPlay(48000.0, Period); }

    /// One period on the calling thread, as the host's audio thread runs it.
    void period(const std::vector<HostEvent>& input = {}, int length = Period) {
        juce::AudioBuffer<float> audio(2, std::max(length, 1));
        audio.setSize(2, length, false, false, true);
        auto midi = BufferOf(input);
        processor->processBlock(audio, midi);
        elapsed += length;
    }
    sp::ElementBuffer::TimeOrderedCopy capture() {
        return processor->controller().dataModel.project.currentElement.elementBuffer.getTimeOrderedCopy();
    }
};

struct Notes {
    std::vector<std::string> finished;
    std::size_t sounding = 0;
};

/// The capture's notes, each as "pitch length", and how many are still sounding.
Notes NotesOf(const sp::ElementBuffer::TimeOrderedCopy& capture) {
    Notes notes;
    for (const sp::MIDI::MixedElement& element : capture.stream.filteredStream)
        if (element.message.holds<sp::FullNote>())
            notes.finished.push_back(std::to_string(element.message.get<sp::FullNote>().pitch) + " " +
                                     std::to_string(element.length));
    std::sort(notes.finished.begin(), notes.finished.end());
    notes.sounding = capture.stream.activeNotes.size();
    return notes;
}

// Keys 60 and 64 struck, then a pause. The notes sounding as it begins end at the start of the
// period that pauses, the one whose own release comes in that period too; a key struck and
// released within it is not recorded. A clear served with the pause leaves nothing. Once a circle
// has passed, nothing is left sounding.
TEST(PauseWhileNotesFlow, TheNotesSoundingAsAPauseBeginsEndThereWhateverThePeriodBrings) {
    const struct {
        const char* name;
        std::vector<HostEvent> pausing;
        int length;
        bool clears;
    } cases[] = {
        {"nothing", {}, Period, false},
        {"a release at its first sample", {{0, {0x80, 60, 30}}}, Period, false},
        {"a release at its last sample", {{Period - 1, {0x80, 60, 30}}}, Period, false},
        {"both releases and a key struck and released",
         {{10, {0x90, 67, 90}}, {300, {0x80, 64, 30}}, {400, {0x80, 67, 30}}, {500, {0x80, 60, 30}}},
         Period,
         false},
        {"a release in a call of no samples", {{0, {0x80, 60, 30}}}, 0, false},
        {"a release, with a clear", {{500, {0x80, 60, 30}}}, Period, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostRun run;
        run.period({{100, {0x90, 60, 100}}, {200, {0x90, 64, 100}}});
        run.period();
        const std::int32_t pauses = run.elapsed;
        HostSets(*run.processor, "Pause", 1.0f);
        if (c.clears)
            HostSets(*run.processor, "Clear", 1.0f);
        run.period(c.pausing, c.length);
        run.period({{50, {0x80, 60, 30}}, {60, {0x80, 64, 30}}});
        HostSets(*run.processor, "Pause", 0.0f);
        run.period({{70, {0xB0, 7, 1}}});
        run.processor->catchUp();
        const Notes notes = NotesOf(run.capture());
        EXPECT_EQ(notes.sounding, 0u);
        std::vector<std::string> ended;
        if (!c.clears)
            ended = {"60 " + std::to_string(pauses - 100), "64 " + std::to_string(pauses - 200)};
        EXPECT_EQ(notes.finished, ended);

        for (int i = 0; i < PeriodsPastTheCircle; ++i)
            run.period();
        run.processor->catchUp();
        const auto passed = run.capture();
        EXPECT_TRUE(passed.stream.activeNotes.empty());
        EXPECT_TRUE(passed.stream.filteredStream.empty());
    }
}

/// The notes a shown main piano roll of the editor draws, held ones apart.
struct Drawn {
    bool shown = false;
    std::size_t held = 0;
    std::size_t finished = 0;
};

Drawn DrawnBy(juce::Component& editor, const sp::ViewModel::PianoRoll& roll) {
    Drawn drawn;
    windowtest::ForEachComponent(editor, [&](juce::Component& c) {
        auto* view = dynamic_cast<sp::View::PianoRoll*>(&c);
        if (drawn.shown || view == nullptr || &view->viewModel != &roll ||
            !sp::View::PianoRoll::InAVisibleWindow(*view))
            return;
        drawn.shown = true;
        for (const auto& note : view->shownBuffer.notes)
            ++(note.length > 1.0f ? drawn.held : drawn.finished);
    });
    return drawn;
}

// With the editor open: a key released in the period that pauses, another held through the pause.
// The roll shows both notes ended while paused, and after the pause, once the capture has let them
// go, it draws no note at all: no band of a note held for ever. The host keeps calling meanwhile.
TEST(PauseWhileNotesFlow, TheRollShowsWhatTheCaptureHoldsThroughAPauseAndAfterIt) {
    HostRun run;
    std::unique_ptr<juce::AudioProcessorEditor> editor(run.processor->createEditor());
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor->setVisible(true);
    tessolvik::ViewModel::OneView& view = run.processor->controller().viewModel;
    const auto drawnAfterAPeriod = [&] {
        run.period();
        return DrawnBy(*editor, view.pianoRoll);
    };
    const auto pressPause = [&] {
        const auto areas = windowtest::ShownButtonAreas(*editor, view.pauseButton);
        ASSERT_FALSE(areas.empty());
        ASSERT_NE(windowtest::ClickAt(*editor, areas[0].getCentre()), nullptr);
        PumpPendingMessages();
    };

    run.period({{100, {0x90, 60, 100}}, {200, {0x90, 64, 100}}});
    ASSERT_TRUE(PumpMessagesUntil([&] { return drawnAfterAPeriod().held == 2; })) << "the roll follows";

    pressPause();
    ASSERT_TRUE(run.processor->controller().dataModel.project.currentElement.paused.value.load());
    run.period({{300, {0x80, 60, 30}}});
    EXPECT_TRUE(PumpMessagesUntil([&] {
        const Drawn drawn = drawnAfterAPeriod();
        return drawn.held == 0 && drawn.finished == 2;
    })) << "paused, the roll shows the notes ended";
    run.processor->catchUp();
    EXPECT_EQ(NotesOf(run.capture()).sounding, 0u);

    run.period({{40, {0x80, 64, 30}}});
    pressPause();
    ASSERT_FALSE(run.processor->controller().dataModel.project.currentElement.paused.value.load());
    for (int i = 0; i < PeriodsPastTheCircle; ++i)
        run.period();
    EXPECT_TRUE(PumpMessagesUntil([&] {
        const Drawn drawn = drawnAfterAPeriod();
        return drawn.shown && drawn.held == 0 && drawn.finished == 0;
    })) << "the notes went with the circle";
    run.processor->catchUp();
    const auto passed = run.capture();
    EXPECT_TRUE(passed.stream.activeNotes.empty());
    EXPECT_TRUE(passed.stream.filteredStream.empty());
}

} // namespace
} // namespace tessolvik::test
