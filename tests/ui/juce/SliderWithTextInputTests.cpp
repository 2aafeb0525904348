#include "ui/juce/SliderWithTextInput.h"

#include "WidgetTestSupport.h"
#include "core/Bindings.h"
#include "core/NumberText.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using tessolvik::test::Bridged;

// The text field inside a bridged view.
juce::TextEditor& FieldIn(juce::Component& root) {
    juce::TextEditor* found = nullptr;
    std::function<void(juce::Component&)> search = [&](juce::Component& c) {
        if (auto* e = dynamic_cast<juce::TextEditor*>(&c))
            found = e;
        for (juce::Component* child : c.getChildren())
            search(*child);
    };
    search(root);
    EXPECT_NE(found, nullptr);
    return *found;
}

// The editor lives in the text field's component, which shows while the field is open.
bool FieldShownIn(juce::Component& root) {
    return FieldIn(root).getParentComponent()->isVisible();
}

// A press as the button's view reports it: numbered by the model, then fired.
void NumberedPress(sp::ViewModel::MButton& button) {
    sp::Hit hit;
    hit.id = 1;
    button.addHit(hit);
    button.hitDown.set(hit);
    button.removeHit(hit.id);
}

// The tempo slider of the product: 40 to 320, at 120, with its precise-entry button.
struct TempoFixture : testing::Test {
    TempoFixture() {
        model.minimum = 40.0f;
        model.maximum = 320.0f;
        model.normalised = (120.0f - 40.0f) / 280.0f;
    }

    juce::TextEditor& editor() { return FieldIn(shown.component); }

    void press() { button.hitDown.action(); }
    // The editor posts its return and escape handling to the message loop.
    void key(int code) {
        editor().keyPressed(juce::KeyPress(code));
        tessolvik::test::PumpPendingMessages();
    }
    bool fieldShown() { return FieldShownIn(shown.component); }

    // On the display, so that the field can take the keyboard focus.
    void putOnDesktop() {
        shown.component.setBounds(0, 0, 100, 20);
        shown.component.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        shown.component.setVisible(true);
        tessolvik::test::PumpPendingMessages();
    }

    AbstractUI::ViewModel::Slider model;
    sp::ViewModel::MButton button{"set", false, ""};
    AbstractUI::View::SliderWithTextInput view{model, button};
    Bridged shown{view, 100, 20};
    int updates = 0;
    sp::ConnectTo updated{model.update, [this] { ++updates; }};
};

TEST_F(TempoFixture, ThePreciseButtonOpensTheFieldAndReturnTakesTheNumber) {
    EXPECT_FALSE(fieldShown());
    press();
    EXPECT_TRUE(fieldShown());
    EXPECT_TRUE(button.value.value);
    EXPECT_EQ(editor().getText().toStdString(), "120.000000");

    editor().setText("");
    editor().insertTextAtCaret("98.5abc-1234567890");
    EXPECT_EQ(editor().getText().toStdString(), "98.5-1234567") << "only number characters, at most 12";
    editor().setText("98.5");
    key(juce::KeyPress::returnKey);
    EXPECT_FLOAT_EQ(model.normalised.load(), (98.5f - 40.0f) / 280.0f);
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(fieldShown());
    EXPECT_FALSE(button.value.value);
}

TEST_F(TempoFixture, TheFieldOpensFocusedOnTheNumberTheSliderShowsAllSelected) {
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "keyboard focus needs a window on a display";
    // The grid bar's tempo text, and a tempo as a host sends it.
    model.fnStringValue = [](float v) { return sp::NumberText::Fixed(v, 2) + " BPM"; };
    model.normalised = (98.149857f - 40.0f) / 280.0f;
    putOnDesktop();

    press();
    tessolvik::test::PumpPendingMessages();
    EXPECT_EQ(editor().getText().toStdString(), "98.15");
    EXPECT_EQ(editor().getHighlightedRegion(), juce::Range<int>(0, 5));
    EXPECT_TRUE(editor().hasKeyboardFocus(false));

    // The first keys replace the number.
    editor().insertTextAtCaret("120");
    key(juce::KeyPress::returnKey);
    EXPECT_FLOAT_EQ(model.value(), 120.0f);
    shown.component.removeFromDesktop();
}

TEST_F(TempoFixture, EscapeRestoresTheTextAndChangesNothing) {
    const float before = model.normalised.load();
    press();
    editor().setText("300");
    key(juce::KeyPress::escapeKey);
    EXPECT_EQ(model.normalised.load(), before);
    EXPECT_EQ(editor().getText().toStdString(), "120.000000");
    EXPECT_FALSE(fieldShown());
    EXPECT_FALSE(button.value.value);
    EXPECT_EQ(updates, 0);

    press();
    press();
    EXPECT_FALSE(fieldShown()) << "a second press closes the field";
    EXPECT_FALSE(button.value.value);
}

TEST_F(TempoFixture, TypedNumbersAreKeptToTheRangeAndTextThatIsNoNumberChangesNothing) {
    const struct {
        const char* text;
        float normalised;
    } cases[] = {
        {"1000", 1.0f}, {"-5", 0.0f}, {"320", 1.0f}, {"40", 0.0f},   {"180.", 0.5f}, {"180-2", 0.5f},
        {"", 0.25f},    {"-", 0.25f}, {".", 0.25f},  {"abc", 0.25f}, {"-.", 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.text + "\"");
        model.normalised = 0.25f;
        press();
        editor().setText(c.text);
        EXPECT_NO_THROW(key(juce::KeyPress::returnKey));
        EXPECT_FLOAT_EQ(model.normalised.load(), c.normalised);
        EXPECT_FALSE(fieldShown());
        EXPECT_FALSE(button.value.value);
    }

    model.maximum = model.minimum;
    model.normalised = 0.25f;
    press();
    editor().setText("50");
    key(juce::KeyPress::returnKey);
    EXPECT_EQ(model.normalised.load(), 0.25f) << "a range without width takes no number";
}

// The shown text may be the number rounded ("98.15" for 98.149857): only text the user changed
// is taken.
TEST_F(TempoFixture, ReturnTakesOnlyTextTheUserChanged) {
    model.fnStringValue = [](float v) { return sp::NumberText::Fixed(v, 2) + " BPM"; };
    const float saved = (98.149857f - 40.0f) / 280.0f;
    const struct {
        const char* typed;
        float normalised;
    } cases[] = {
        {"", saved},
        {"x", saved}, // refused by the filter
        {"98.15", (98.15f - 40.0f) / 280.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        model.normalised = saved;
        updates = 0;
        press();
        EXPECT_EQ(editor().getText().toStdString(), "98.15");
        editor().selectAll();
        // Key by key, as typed.
        for (const char* k = c.typed; *k != '\0'; ++k)
            editor().insertTextAtCaret(juce::String::charToString(static_cast<juce::juce_wchar>(*k)));
        key(juce::KeyPress::returnKey);
        EXPECT_EQ(model.normalised.load(), c.normalised);
        EXPECT_EQ(updates, c.normalised == saved ? 0 : 1);
        EXPECT_FALSE(fieldShown());
        EXPECT_FALSE(button.value.value);
    }
}

// A window with two arrangements builds two of these over one button: whichever answers a press,
// the field is open in both or in neither, and the button is lit exactly while it is.
TEST_F(TempoFixture, ViewsOverOneButtonOpenAndCloseTogether) {
    auto second = std::make_unique<AbstractUI::View::SliderWithTextInput>(model, button);
    auto secondShown = std::make_unique<Bridged>(*second, 100, 20);
    juce::Component* views[] = {&shown.component, &secondShown->component};
    const auto open = [&](bool expected) {
        return FieldShownIn(*views[0]) == expected && FieldShownIn(*views[1]) == expected &&
               button.value.value == expected;
    };
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        NumberedPress(button);
        EXPECT_TRUE(open(true));
        juce::TextEditor& typedInto = FieldIn(*views[round % 2]);
        if (round < 2) {
            typedInto.setText(juce::String(100 + round));
            typedInto.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        } else {
            typedInto.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        }
        tessolvik::test::PumpPendingMessages();
        EXPECT_TRUE(open(false));
        EXPECT_FLOAT_EQ(model.value(), round == 0 ? 100.0f : 101.0f);
    }
    NumberedPress(button);
    NumberedPress(button);
    EXPECT_TRUE(open(false)) << "a second press closes both";

    NumberedPress(button);
    secondShown.reset();
    second.reset();
    EXPECT_FALSE(FieldShownIn(*views[0]));
    EXPECT_FALSE(button.value.value) << "a field that goes with its window leaves the button unlit";
}

TEST_F(TempoFixture, TheFieldKeepsTheFocusWhenItsWindowTakesIt) {
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "keyboard focus needs a window on a display";
    putOnDesktop();
    juce::ComponentPeer& peer = *shown.component.getPeer();
    press();
    ASSERT_TRUE(editor().hasKeyboardFocus(false));

    // As JUCE does when the window system's focus reaches the window after the press.
    peer.handleFocusGain();
    tessolvik::test::PumpPendingMessages();
    EXPECT_TRUE(fieldShown());
    EXPECT_TRUE(editor().hasKeyboardFocus(false));
    peer.handleKeyPress(juce::KeyPress('7', juce::ModifierKeys(), '7'));
    EXPECT_EQ(editor().getText().toStdString(), "7");

    // A loss reported after the field was closed and opened again closes nothing.
    editor().giveAwayKeyboardFocus();
    press();
    press();
    tessolvik::test::PumpPendingMessages();
    EXPECT_TRUE(fieldShown());
    EXPECT_TRUE(button.value.value);
    shown.component.removeFromDesktop();
}

} // namespace
