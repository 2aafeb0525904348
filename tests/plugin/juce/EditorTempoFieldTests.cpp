#include "ProcessorTestSupport.h"
#include "WindowTestSupport.h"

#include "plugin/juce/CommonProcessorEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

// The grid bar's tempo field behind SET, in the plug-in's editor on the display, driven through
// its window's peer as the window system drives it: the pointer moves, presses and releases, the
// window is told when it gains the focus, and keys go to whatever holds the focus.

namespace {

using Rect = juce::Rectangle<int>;

constexpr juce::uint32 Accent = 0xFF00A0FF;
// A tempo as a saved state or another host leaves it; the field shows it as "98.15".
constexpr float SavedTempo = 98.149857f;

struct OpenEditor {
    explicit OpenEditor(int width) {
        // Local tempo, so that SET and its field take input.
        grid().hostTempo.value = false;
        grid().hostTempo.action();
        grid().localTempo = SavedTempo;
        grid().gridChanged();

        editor.reset(dynamic_cast<CommonProcessorEditor*>(processor.createEditor()));
        editor->setSize(width, 430);
        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor->setVisible(true);
        EXPECT_TRUE(tessolvik::test::PumpMessagesUntil([&] { return editor->isShowing(); }));
        tessolvik::test::PumpPendingMessages();
    }

    ~OpenEditor() {
        editor->removeFromDesktop();
        editor.reset();
    }

    sp::ViewModel::PianoRollGridSetup& bar() { return processor.controller().viewModel.gridSetup; }
    sp::GridSetup& grid() { return processor.controller().dataModel.project.gridSetup; }
    juce::ComponentPeer& peer() { return *editor->getPeer(); }

    Rect setButton() {
        const auto areas = windowtest::ShownButtonAreas(*editor, bar().tempoSetButton);
        EXPECT_EQ(areas.size(), 1u);
        return areas.empty() ? Rect() : areas[0];
    }

    // The pointer moves onto the point, presses and releases; a second apart, so that no two
    // clicks make a double click.
    void click(juce::Point<int> at) {
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        const juce::ModifierKeys none, left(juce::ModifierKeys::leftButtonModifier);
        for (const juce::ModifierKeys& buttons : {none, left, none})
            peer().handleMouseEvent(mouse, at.toFloat(), buttons, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time += 1000);
    }

    void clickSet() { click(setButton().getCentre()); }

    // What JUCE does when the window system reports that the window has the focus a click asked
    // for: under X whenever the focus-in event is read, some time after the first click in a
    // window opened without the focus. Here at a set point.
    void windowGainsFocus() { peer().handleFocusGain(); }

    void type(const std::string& text) {
        for (const char c : text)
            peer().handleKeyPress(juce::KeyPress(c, juce::ModifierKeys(), static_cast<juce::juce_wchar>(c)));
    }

    void key(int code) { peer().handleKeyPress(juce::KeyPress(code)); }

    // The text fields on screen: the tempo field, while it is open.
    int shownFields() {
        int count = 0;
        windowtest::ForEachComponent(*editor, [&](juce::Component& c) {
            if (dynamic_cast<juce::TextEditor*>(&c) != nullptr && c.isShowing())
                ++count;
        });
        return count;
    }

    // The field's return and escape handling comes through the message loop.
    bool fieldClosesSoon() {
        return tessolvik::test::PumpMessagesUntil([&] { return shownFields() == 0; });
    }

    // The colour SET is drawn with just inside its left edge.
    juce::uint32 setColour() {
        const Rect set = setButton();
        return tessolvik::test::Snapshot(*editor).getPixelAt(set.getX() + 4, set.getCentreY()).getARGB();
    }

    // SET drawn lit (or not), once its animation has run; the pointer may rest on it.
    ::testing::AssertionResult setDrawnSoon(bool lit) {
        if (tessolvik::test::PumpMessagesUntil([&] { return (setColour() == Accent) == lit; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "SET drawn " << juce::String::toHexString(setColour());
    }

    CommonProcessor processor;
    std::unique_ptr<CommonProcessorEditor> editor;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// Two widths at which the window shows different copies of the grid bar, each with its own field.
const int Widths[] = {932, 700};

TEST(EditorTempoField, TheFirstClickAfterOpeningTakesTheTypedTempo) {
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "keyboard focus needs a window on a display";
    for (const int width : Widths) {
        SCOPED_TRACE(width);
        OpenEditor e(width);
        e.clickSet();
        e.windowGainsFocus();
        tessolvik::test::PumpPendingMessages();
        EXPECT_EQ(e.shownFields(), 1) << "the field stays open";
        e.type("123");
        e.key(juce::KeyPress::returnKey);
        ASSERT_TRUE(e.fieldClosesSoon());
        EXPECT_EQ(e.grid().localTempo.load(), 123.0f);
        EXPECT_FALSE(e.bar().tempoSetButton.value.value);
    }
}

// Each way of closing the field, twice over, in both copies of the grid bar.
TEST(EditorTempoField, SetIsLitExactlyWhileTheFieldIsOpen) {
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "keyboard focus needs a window on a display";
    const struct {
        const char* name;
        float tempo; // after the field closed
        std::function<void(OpenEditor&)> close;
    } closings[] = {
        {"typed and return", 150.0f,
         [](OpenEditor& e) {
             e.type("150");
             e.key(juce::KeyPress::returnKey);
         }},
        {"escape", 150.0f, [](OpenEditor& e) { e.key(juce::KeyPress::escapeKey); }},
        {"SET again", 150.0f, [](OpenEditor& e) { e.clickSet(); }},
        {"typed and return", 200.0f,
         [](OpenEditor& e) {
             e.type("200");
             e.key(juce::KeyPress::returnKey);
         }},
        {"escape", 200.0f, [](OpenEditor& e) { e.key(juce::KeyPress::escapeKey); }},
        {"SET again", 200.0f, [](OpenEditor& e) { e.clickSet(); }},
    };
    for (const int width : Widths) {
        OpenEditor e(width);
        e.windowGainsFocus();
        int round = 0;
        for (const auto& closing : closings) {
            SCOPED_TRACE(std::to_string(width) + ", round " + std::to_string(++round) + ", closed by " +
                         closing.name);
            // Opened again at once: the focus the field lost when it was last closed is reported
            // only now.
            e.clickSet();
            tessolvik::test::PumpPendingMessages();
            ASSERT_EQ(e.shownFields(), 1);
            EXPECT_TRUE(e.bar().tempoSetButton.value.value);
            EXPECT_TRUE(e.setDrawnSoon(true));

            closing.close(e);
            ASSERT_TRUE(e.fieldClosesSoon());
            EXPECT_FALSE(e.bar().tempoSetButton.value.value);
            EXPECT_TRUE(e.setDrawnSoon(false));
            EXPECT_EQ(e.grid().localTempo.load(), closing.tempo);
        }
    }
}

TEST(EditorTempoField, ReturnWithoutTypingLeavesTheTempoAsItWas) {
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "keyboard focus needs a window on a display";
    for (const int width : Widths) {
        SCOPED_TRACE(width);
        OpenEditor e(width);
        const float position = e.bar().tempoSlider.normalised.load();
        e.windowGainsFocus();
        for (int round = 0; round < 2; ++round) {
            e.clickSet();
            tessolvik::test::PumpPendingMessages();
            ASSERT_EQ(e.shownFields(), 1);
            e.key(juce::KeyPress::returnKey);
            ASSERT_TRUE(e.fieldClosesSoon());
            EXPECT_EQ(e.grid().localTempo.load(), SavedTempo);
            EXPECT_EQ(e.bar().tempoSlider.normalised.load(), position);
            EXPECT_FALSE(e.bar().tempoSetButton.value.value);
        }
    }
}

} // namespace
