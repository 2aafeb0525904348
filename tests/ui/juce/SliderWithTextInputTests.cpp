#include "ui/juce/SliderWithTextInput.h"

#include "WidgetTestSupport.h"
#include "core/Bindings.h"
#include "core/NumberText.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using tessolvik::test::Bridged;

// The tempo slider of the product: 40 to 320, at 120, with its precise-entry button.
struct TempoFixture : testing::Test {
    TempoFixture() {
        model.minimum = 40.0f;
        model.maximum = 320.0f;
        model.normalised = (120.0f - 40.0f) / 280.0f;
    }

    juce::TextEditor& editor() {
        juce::TextEditor* found = nullptr;
        std::function<void(juce::Component&)> search = [&](juce::Component& c) {
            if (auto* e = dynamic_cast<juce::TextEditor*>(&c))
                found = e;
            for (juce::Component* child : c.getChildren())
                search(*child);
        };
        search(shown.component);
        EXPECT_NE(found, nullptr);
        return *found;
    }

    void press() { button.hitDown.action(); }
    // The editor posts its return and escape handling to the message loop.
    void key(int code) {
        editor().keyPressed(juce::KeyPress(code));
        tessolvik::test::PumpPendingMessages();
    }
    // The editor lives in the text field's component, which shows while the field is open.
    bool fieldShown() { return editor().getParentComponent()->isVisible(); }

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
    shown.component.setBounds(0, 0, 100, 20);
    shown.component.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    shown.component.setVisible(true);
    tessolvik::test::PumpPendingMessages();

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

} // namespace
