/*
 * Opens the plug-in's editor in a desktop window of its own, as a host shows it, and checks its
 * size and limits, that settings outlive a closed window, and how the shared animation clock
 * follows open editors. OpenEditor builds the editor through the processor, takes ownership, shows
 * it and pumps messages until the editor reports its window shown. Each test makes its own
 * CommonProcessor, and the settings survive in its controller, not in the editor.
 */
#include "ProcessorTestSupport.h"
#include "WindowTestSupport.h"

#include "plugin/juce/CommonProcessorEditor.h"
#include "ui/SharedAnimationClock.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Rect = juce::Rectangle<int>;

/// In a window of its own, as a host shows it.
std::unique_ptr<CommonProcessorEditor> OpenEditor(CommonProcessor& processor) {
    // The cast gives null if createEditor returns an editor of another type; EXPECT is used
    // because gtest's ASSERT only works in functions returning void, so callers check for null
    // themselves.
    auto* editor = dynamic_cast<CommonProcessorEditor*>(processor.createEditor());
    EXPECT_NE(editor, nullptr);
    std::unique_ptr<CommonProcessorEditor> owned(editor);
    if (owned) {
        owned->setVisible(true);
        owned->addToDesktop(0);
        // The window system shows the window asynchronously; pumping until windowShown holds makes
        // sure the tests measure and draw a window that is really up.
        EXPECT_TRUE(tessolvik::test::PumpMessagesUntil([&] { return owned->windowShown(); }));
    }
    return owned;
}

TEST(CommonProcessorEditor, OpensAt932By430AndFollowsTheHostsSize) {
    CommonProcessor processor;
    const auto editor = OpenEditor(processor);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getBounds(), Rect(0, 0, 932, 430));
    EXPECT_TRUE(editor->isResizable());
    // Resizable, yet with no JUCE corner component of its own.
    EXPECT_EQ(editor->resizableCorner, nullptr);
    EXPECT_TRUE(editor->getWantsKeyboardFocus());
    // The editor's inner window follows the editor's bounds: after setSize(1000, 500) both it and
    // its tree component are 1000 by 500.
    EXPECT_EQ(editor->getWindow().getBounds(), Rect(0, 0, 932, 430));

    editor->setSize(1000, 500);
    EXPECT_EQ(editor->getWindow().getBounds(), Rect(0, 0, 1000, 500));
    EXPECT_EQ(editor->getWindow().getTreeComponent().getBounds(), Rect(0, 0, 1000, 500));

    // A host asks the editor's limits before it resizes: below 250 by 430 controls would be cut.
    juce::ComponentBoundsConstrainer* limits = editor->getConstrainer();
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(limits->getMinimumWidth(), 250);
    EXPECT_EQ(limits->getMinimumHeight(), 430);
    // Only a lower bound on the maximum, so that large hosts' windows are not refused.
    EXPECT_GE(limits->getMaximumWidth(), 8192);
}

// The controller keeps the state: a window opened again shows what the last one was left at.
TEST(CommonProcessorEditor, ReopenedWindowShowsTheSameSettings) {
    CommonProcessor processor;
    // The view model belongs to the controller, so this reference stays valid after the first
    // editor is destroyed.
    tessolvik::ViewModel::OneView& view = processor.controller().viewModel;
    {
        const auto editor = OpenEditor(processor);
        ASSERT_NE(editor, nullptr);
        // Finds the one shown button bound to the view-model member with that name, clicks its
        // centre and pumps, so each press has landed before the next; a failing ASSERT here
        // returns only from the lambda.
        const auto press = [&](const char* member) {
            const auto areas = windowtest::ShownButtonAreas(*editor, windowtest::MemberNamed(view, member));
            ASSERT_EQ(areas.size(), 1u) << member;
            ASSERT_NE(windowtest::ClickAt(*editor, areas[0].getCentre()), nullptr) << member;
            tessolvik::test::PumpPendingMessages();
        };
        // The notes button only takes clicks once the filter group has slid fully open, which the
        // 36-pixel width shows.
        press("displayPlus");
        // The filter group slides open.
        ASSERT_TRUE(tessolvik::test::PumpMessagesUntil([&] {
            const auto notes = windowtest::ShownButtonAreas(*editor, view.notesButton);
            return notes.size() == 1 && notes[0].getWidth() == 36;
        }));
        for (const char* member : {"notes", "grid.beats", "select"})
            press(member);
    }
    // The inner scope has destroyed the first editor; the notes press must already have reached
    // the data model.
    EXPECT_FALSE(processor.controller().dataModel.project.displayData.setup.showNotes.load());

    const auto again = OpenEditor(processor);
    ASSERT_NE(again, nullptr);
    const juce::Image picture = tessolvik::test::Snapshot(*again);
    windowtest::Save(picture, "editor_reopened");
    // Pixel (100, 10) lies inside the notes button at (97, 5, 36, 36); (140, 10) lies just to its
    // right.
    EXPECT_EQ(windowtest::ShownButtonAreas(*again, view.notesButton), std::vector<Rect>{Rect(97, 5, 36, 36)});
    EXPECT_EQ(picture.getPixelAt(100, 10).getARGB(), 0xFF202020u) << "notes off";
    EXPECT_EQ(picture.getPixelAt(140, 10).getARGB(), 0xFF00A0FFu) << "CC still on";
    const auto beats = windowtest::ShownButtonAreas(*again, view.gridSetup.beatsModeButton);
    ASSERT_EQ(beats.size(), 1u);
    // Sampled four pixels inside the left edge, where the fill is drawn in the accent colour when
    // chosen.
    EXPECT_EQ(picture.getPixelAt(beats[0].getX() + 4, beats[0].getCentreY()).getARGB(), 0xFF00A0FFu)
        << "beats chosen";
    const auto select = windowtest::ShownButtonAreas(*again, view.selectButton);
    ASSERT_EQ(select.size(), 1u);
    EXPECT_EQ(picture.getPixelAt(select[0].getX() + 4, select[0].getCentreY()).getARGB(), 0xFF00A0FFu)
        << "selection mode on";
}

TEST(CommonProcessorEditor, ClosingOneOfTwoEditorsLeavesTheClockRunning) {
    CommonProcessor first, second;
    // One clock for all editors in the process; useCount rises with each shown editor.
    const sp::SharedAnimationClock& clock = sp::SharedAnimationClock::instance();
    auto a = OpenEditor(first);
    auto b = OpenEditor(second);
    EXPECT_EQ(clock.useCount(), 2u);
    a.reset();
    // With one of two editors closed the clock keeps running; it stops only when the last one
    // goes.
    EXPECT_TRUE(clock.controller().isRunning());
    b.reset();
    EXPECT_FALSE(clock.controller().isRunning());
}

} // namespace
