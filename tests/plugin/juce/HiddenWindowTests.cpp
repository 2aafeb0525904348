// An editor whose window cannot be seen costs what no editor costs. Hosts hide a plug-in's window
// when its user closes it (they unmap their own X window, to which the editor is attached) and
// keep the editor; they also make editors they never show. Meanwhile no block is handed over for
// the editor's sake, no picture of the capture is built, the piano roll neither ticks nor draws,
// the log is not rebuilt and the animation clock stops; when the window shows again, it shows
// the capture as it stands, with what the user left set.

#include "HostXWindow.h"
#include "ProcessorTestSupport.h"
#include "WindowTestSupport.h"

#include "automata/MediaAutomataTimer.h"
#include "pianoroll/juce/V_MIDI.h"
#include "plugin/juce/CommonProcessorEditor.h"
#include "support/JuceTestEnvironment.h"
#include "ui/SharedAnimationClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tessolvik::test {
namespace {

constexpr int BlockLength = 512;

std::unique_ptr<CommonProcessor> RunningProcessor() {
    std::unique_ptr<CommonProcessor> processor(new CommonProcessor());
    processor->prepareToPlay(48000.0, BlockLength);
    return processor;
}

/// Blocks on a thread of their own, as a host's audio thread runs them, while the message
/// thread is pumped; each block of notes strikes and ends one note, the pitch going up.
void Play(CommonProcessor& processor, int blocks, bool notes, int& pitch) {
    std::atomic<bool> done{false};
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, BlockLength);
        for (int b = 0; b < blocks; ++b) {
            buffer.clear();
            juce::MidiBuffer midi;
            if (notes) {
                const auto p = static_cast<std::uint8_t>(pitch++ % 128);
                const std::uint8_t on[3] = {0x90, p, 100};
                const std::uint8_t off[3] = {0x80, p, 0};
                midi.addEvent(on, 3, 10);
                midi.addEvent(off, 3, 300);
            }
            processor.processBlock(buffer, midi);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done.store(true);
    });
    PumpMessagesUntil([&] { return done.load(); });
    audio.join();
}

/// Empty blocks on this thread, as a host's audio thread runs them with no MIDI coming, once the
/// road thread sleeps: whether each left it asleep (handed nothing over).
bool EmptyBlocksLeaveTheRoadAsleep(CommonProcessor& processor, int blocks) {
    EXPECT_TRUE(PumpMessagesUntil([&] { return processor.roadThreadSleeps(); }));
    juce::AudioBuffer<float> buffer(2, BlockLength);
    juce::MidiBuffer midi;
    bool asleep = true;
    for (int b = 0; b < blocks; ++b) {
        buffer.clear();
        processor.processBlock(buffer, midi);
        asleep = asleep && processor.roadThreadSleeps();
    }
    return asleep;
}

std::size_t CapturedNotes(CommonProcessor& processor) {
    auto& capture = processor.controller().dataModel.project.currentElement.elementBuffer;
    return capture.getTimeOrderedCopy().stream.filteredStream.size();
}

/// The main piano roll of the arrangement the editor shows (every arrangement has its own).
sp::View::PianoRoll* MainPianoRoll(juce::Component& editor, CommonProcessor& processor) {
    const auto shownIn = [&editor](const juce::Component& c) {
        for (const juce::Component* p = &c; p != &editor; p = p->getParentComponent())
            if (p == nullptr || !p->isVisible())
                return false;
        return true;
    };
    sp::View::PianoRoll* found = nullptr;
    windowtest::ForEachComponent(editor, [&](juce::Component& c) {
        auto* view = dynamic_cast<sp::View::PianoRoll*>(&c);
        if (view != nullptr && &view->viewModel == &processor.controller().viewModel.pianoRoll && shownIn(c))
            found = view;
    });
    return found;
}

std::unique_ptr<CommonProcessorEditor> MakeEditor(CommonProcessor& processor) {
    std::unique_ptr<CommonProcessorEditor> editor(
        dynamic_cast<CommonProcessorEditor*>(processor.createEditor()));
    EXPECT_NE(editor, nullptr);
    return editor;
}

/// What a window that cannot be seen must leave as it was.
struct Costs {
    std::uint64_t pictures = 0;
    std::uint64_t refreshes = 0;
    std::size_t renders = 0;
    std::string log;

    bool operator==(const Costs& o) const {
        return pictures == o.pictures && refreshes == o.refreshes && renders == o.renders && log == o.log;
    }
};

/// The log open on its text.
struct Watched {
    CommonProcessor& processor;

    explicit Watched(CommonProcessor& p) : processor(p) {
        auto& model = p.controller().dataModel;
        model.log.value.store(true);
        model.project.displayData.setup.selectionMode.store(true);
    }

    Costs now(sp::View::PianoRoll* view) const {
        return {processor.controller().getPianoRollViewController().picturesBuilt(),
                view != nullptr ? view->refreshCount() : 0,
                view != nullptr ? view->elementsComponent.pictureRenders : 0, log()};
    }
    const std::string& log() const { return processor.controller().viewModel.midiMonitor.label.text; }

    /// Every block recorded, and the publisher done with what they asked of it.
    void settle() {
        processor.catchUp();
        auto& publisher = processor.controller().getPianoRollViewController();
        EXPECT_TRUE(PumpMessagesUntil([&] { return publisher.publisherSleeps(); }));
        // Time for a tick, a refresh and a log job that a fault would run.
        PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
    }
};

std::size_t ShownNotes(const sp::View::PianoRoll& view) {
    return view.shownBuffer.notes.size();
}

// The host's window, with the editor attached to it as JUCE's VST3 client attaches it, is
// unmapped and mapped again while the host's audio thread runs.
TEST(HiddenWindow, AnEditorInAnUnmappedHostWindowCostsNothingAndShowsTheCaptureWhenMapped) {
    auto processor = RunningProcessor();
    Watched watched(*processor);
    HostXWindow host;
    ASSERT_NE(host.handle(), nullptr);
    auto editor = MakeEditor(*processor);
    editor->setVisible(true);
    editor->addToDesktop(0, host.handle());
    ASSERT_TRUE(PumpMessagesUntil([&] { return editor->windowShown(); }));
    sp::View::PianoRoll* view = MainPianoRoll(*editor, *processor);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->windowShown());
    EXPECT_EQ(sp::SharedAnimationClock::instance().useCount(), 1u);

    int pitch = 36;
    Play(*processor, 20, true, pitch);
    ASSERT_TRUE(PumpMessagesUntil([&] { return ShownNotes(*view) == 20; }, std::chrono::seconds(5)))
        << ShownNotes(*view) << " notes shown, pictures " << watched.now(view).pictures << " refreshes "
        << view->refreshCount() << " captured " << CapturedNotes(*processor) << " zoom "
        << processor->controller().dataModel.project.displayData.setup.zoomHorizontal.load();
    auto& setup = processor->controller().dataModel.project.displayData.setup;
    // What the user left: a selection that holds the whole capture, and a scroll.
    setup.selectionFractionStart.store(0.0625f);
    setup.selectionFractionEnd.store(1.0f);
    setup.zoomVertical = 0.25f;
    setup.scrollVertical = 0.375f;

    host.unmap();
    ASSERT_TRUE(PumpMessagesUntil([&] { return !editor->windowShown(); }));
    EXPECT_FALSE(view->windowShown()) << "the piano roll still ticks";
    EXPECT_EQ(sp::SharedAnimationClock::instance().useCount(), 0u) << "the animation clock still ticks";
    EXPECT_FALSE(sp::SharedAnimationController::instance().isTicking()) << "the widgets' timer still ticks";
    watched.settle();
    const Costs hidden = watched.now(view);

    // The engine runs with no MIDI: no block is handed over.
    EXPECT_TRUE(EmptyBlocksLeaveTheRoadAsleep(*processor, 100));
    // Notes come: they are recorded, and nothing else.
    Play(*processor, 10, true, pitch);
    watched.settle();
    EXPECT_EQ(CapturedNotes(*processor), 30u);
    EXPECT_TRUE(watched.now(view) == hidden)
        << "pictures " << watched.now(view).pictures - hidden.pictures << ", refreshes "
        << watched.now(view).refreshes - hidden.refreshes << ", renders "
        << watched.now(view).renders - hidden.renders << ", log " << watched.log();
    EXPECT_EQ(ShownNotes(*view), 20u);

    host.map();
    ASSERT_TRUE(PumpMessagesUntil([&] { return editor->windowShown(); }));
    EXPECT_TRUE(view->windowShown());
    EXPECT_EQ(sp::SharedAnimationClock::instance().useCount(), 1u);
    EXPECT_TRUE(sp::SharedAnimationController::instance().isTicking());
    EXPECT_TRUE(PumpMessagesUntil([&] { return ShownNotes(*view) == 30; })) << ShownNotes(*view);
    EXPECT_TRUE(PumpMessagesUntil([&] { return watched.log() != hidden.log; }));
    EXPECT_TRUE(PumpMessagesUntil([&] { return view->elementsComponent.pictureRenders > hidden.renders; }));
    EXPECT_EQ(setup.selectionFractionStart.load(), 0.0625f);
    EXPECT_EQ(setup.selectionFractionEnd.load(), 1.0f);
    EXPECT_EQ(setup.zoomVertical, 0.25f);
    EXPECT_EQ(setup.scrollVertical, 0.375f);

    // Shown, the editor follows every block again.
    EXPECT_FALSE(EmptyBlocksLeaveTheRoadAsleep(*processor, 1));

    editor.reset();
    EXPECT_EQ(sp::SharedAnimationClock::instance().useCount(), 0u);
}

// Without an editor, and with one made and never shown, notes are recorded and no picture is
// built; the editor's window that shows gets the capture as it stands.
TEST(HiddenWindow, NoPictureIsBuiltUntilAWindowShowsOne) {
    auto processor = RunningProcessor();
    Watched watched(*processor);
    int pitch = 36;
    Play(*processor, 10, true, pitch);
    watched.settle();
    EXPECT_EQ(CapturedNotes(*processor), 10u);
    EXPECT_EQ(watched.now(nullptr).pictures, 0u) << "pictures built with no window";
    const std::string log = watched.log();

    auto editor = MakeEditor(*processor);
    editor->setVisible(true);
    sp::View::PianoRoll* view = MainPianoRoll(*editor, *processor);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(editor->windowShown());
    EXPECT_FALSE(view->windowShown()) << "the piano roll of an editor never shown ticks";
    EXPECT_EQ(sp::SharedAnimationClock::instance().useCount(), 0u);
    EXPECT_FALSE(sp::SharedAnimationController::instance().isTicking()) << "the widgets' timer ticks";

    EXPECT_TRUE(EmptyBlocksLeaveTheRoadAsleep(*processor, 100));
    Play(*processor, 10, true, pitch);
    watched.settle();
    EXPECT_EQ(CapturedNotes(*processor), 20u);
    const Costs unseen = watched.now(view);
    EXPECT_EQ(unseen.pictures, 0u);
    EXPECT_EQ(unseen.refreshes, 0u);
    EXPECT_EQ(unseen.log, log) << "the log was rebuilt with no window";

    editor->addToDesktop(0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return editor->windowShown(); }));
    EXPECT_TRUE(view->windowShown());
    EXPECT_TRUE(PumpMessagesUntil([&] { return ShownNotes(*view) == 20; })) << ShownNotes(*view);
    EXPECT_TRUE(PumpMessagesUntil([&] { return watched.log() != log; }));

    // Hidden as a component by the host, it costs nothing again.
    editor->setVisible(false);
    EXPECT_FALSE(editor->windowShown());
    EXPECT_FALSE(view->windowShown());
    EXPECT_TRUE(EmptyBlocksLeaveTheRoadAsleep(*processor, 100));
}

} // namespace
} // namespace tessolvik::test
