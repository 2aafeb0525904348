#include "core/Bindings.h"
#include "ui/BasicWidgetViewModels.h"
#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/CommonColorScheme.h"
#include "ui/juce/FloatInput.h"
#include "ui/juce/IndexedOptionValue.h"
#include "ui/juce/MessageThread.h"
#include "ui/juce/NSwitch.h"
#include "ui/juce/V2_Widgets.h"
#include "ui/juce/V_DynamicView.h"

#include "support/ComponentPictures.h"
#include "support/JuceTestEnvironment.h"

#include "core/NumberText.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <memory>
#include <thread>

namespace {

using Build = sp::View::DynamicV1::Build;
using sp::LayoutValue;
using tessolvik::test::PixelAt;
using tessolvik::test::Snapshot;

constexpr int Toggles = 4;

template <typename T>
T* FindChild(juce::Component& parent) {
    for (juce::Component* child : parent.getChildren()) {
        if (auto* found = dynamic_cast<T*>(child))
            return found;
        if (auto* found = FindChild<T>(*child))
            return found;
    }
    return nullptr;
}

struct Background : juce::Component {
    void paint(juce::Graphics& g) override { g.fillAll(AbstractUI::ColorScheme::instance().background); }
};

// A row of buttons whose values follow host parameters, bound as the product binds them, a
// button whose leaf is shown and hidden, a switch, a number field and an option list.
struct Window {
    Window() : segments({"a", "b", "c"}) {
        list.options = {"one", "two"};
        Build b;
        b.Horizontal(LayoutValue::Fill());
        for (int i = 0; i <= Toggles; ++i) {
            models.emplace_back("", true, "");
            buttons[i] = new sp::View::MButton(models.back());
            wraps[i] = new sp::View::Wrap(buttons[i]);
            b.Add(wraps[i], LayoutValue::Pixels(40)).Spacer(LayoutValue::Pixels(4));
        }
        b.Add(switchView = new AbstractUI::View::NSwitch(segments), LayoutValue::Pixels(90));
        b.Add(new AbstractUI::View::FloatInput(number), LayoutValue::Pixels(80));
        b.Add(new AbstractUI::View::IndexedOptionValue(list), LayoutValue::Fill());
        b.End();
        for (int i = 0; i < Toggles; ++i)
            bindings.push_back(std::make_unique<sp::Bind_ToggleButtonAtomic>(models[i].hitUp.action,
                                                                             parameters[i], models[i].value));
        root.reset(b.get());
        bridge = std::make_unique<AbstractUI::AbstractUIComponent>(root.get());
        window.addAndMakeVisible(*bridge);
        window.setBounds(0, 0, 500, 40);
        bridge->setBounds(window.getLocalBounds());
    }

    juce::Colour centreOf(juce::Component& c) {
        const juce::Image picture = Snapshot(window);
        const auto centre = window.getLocalArea(&c, c.getLocalBounds()).getCentre();
        return juce::Colour(PixelAt(picture, centre.x, centre.y));
    }

    std::deque<sp::ViewModel::MButton> models;
    std::array<sp::AtomicBoolValue, Toggles> parameters;
    std::vector<std::unique_ptr<sp::Bind_ToggleButtonAtomic>> bindings;
    AbstractUI::ViewModel::NSwitch segments;
    AbstractUI::ViewModel::FloatInput number;
    AbstractUI::ViewModel::IndexedOptionValue list;
    std::array<sp::View::MButton*, Toggles + 1> buttons{};
    std::array<sp::View::Wrap*, Toggles + 1> wraps{};
    AbstractUI::View::NSwitch* switchView = nullptr;
    std::unique_ptr<sp::View::DynamicV1> root;
    Background window;
    std::unique_ptr<AbstractUI::AbstractUIComponent> bridge;
};

// Host automation in a burst: every change is fired on a thread of its own while the window
// paints. Each widget keeps at most one message waiting for the message thread, so the queue
// stays short however many changes come, and the window ends showing the last values.
TEST(CrossThreadValues, ABurstOfChangesLeavesTheQueueShortAndTheWindowShowingTheLastValues) {
    Window w;
    if (std::getenv("DISPLAY") != nullptr) {
        w.window.addToDesktop(0);
        w.window.setVisible(true);
    }
    tessolvik::test::PumpPendingMessages();
    const std::size_t waitingBefore = AbstractUI::WaitingMessageThreadWork();
    AbstractUI::ResetPeakWaitingMessageThreadWork();

    std::array<bool, Toggles> lastParameter{};
    bool lastShown = true;
    std::uint64_t lastSegment = 0;
    float lastNumber = 0.0f;
    std::atomic<bool> done{false};
    std::atomic<int> paints{0};
    constexpr int changes = 100000;
    std::thread automation([&] {
        for (int i = 0; i < changes; ++i) {
            // Halfway, the changes wait for the window to have painted: painting and changes
            // overlap however the two threads are run.
            if (i == changes / 2)
                while (paints.load() == 0)
                    std::this_thread::yield();
            const int target = i % (Toggles + 4);
            const int round = i / (Toggles + 4);
            if (target < Toggles) {
                lastParameter[target] = (round + target) % 2 == 1;
                w.parameters[target].value = lastParameter[target];
                w.parameters[target].action();
            } else if (target == Toggles) {
                lastShown = round % 2 == 1;
                w.wraps[Toggles]->setVisible(lastShown);
            } else if (target == Toggles + 1) {
                lastSegment = static_cast<std::uint64_t>((round + 1) % 3);
                w.segments.value = lastSegment;
                w.segments.valueChanged();
            } else if (target == Toggles + 2) {
                lastNumber = static_cast<float>(round) * 0.5f;
                w.number.value = lastNumber;
                w.number.update();
            } else {
                w.list.optionsChanged();
            }
        }
        done = true;
    });
    while (!done) {
        tessolvik::test::PumpPendingMessages();
        Snapshot(w.window);
        ++paints;
    }
    automation.join();
    ASSERT_TRUE(tessolvik::test::PumpMessagesUntil(
        [&] { return AbstractUI::WaitingMessageThreadWork() == waitingBefore; }));

    // One hop per button value, two for the shown and hidden leaf (its widget and its bridge),
    // one each for the switch's repaint and its node's children, two each for the field and the
    // list (a repaint and the work of their own).
    EXPECT_LE(AbstractUI::PeakWaitingMessageThreadWork() - waitingBefore, 12u);
    EXPECT_GT(paints.load(), 0);

    const AbstractUI::ColorScheme& scheme = AbstractUI::ColorScheme::instance();
    for (int i = 0; i < Toggles; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w.models[i].value.value, lastParameter[i]);
        EXPECT_EQ(w.buttons[i]->currentStateName(), lastParameter[i] ? "on" : "off");
        EXPECT_EQ(w.centreOf(*w.buttons[i]), lastParameter[i] ? scheme.accent : scheme.background);
    }
    EXPECT_TRUE(lastShown);
    EXPECT_TRUE(w.buttons[Toggles]->isVisible());
    EXPECT_EQ(lastSegment, 2u);
    auto* field = FindChild<juce::TextEditor>(w.window);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(lastNumber, 6249.5f);
    EXPECT_EQ(field->getText().toStdString(), sp::NumberText::Fixed(lastNumber, 6));
    const juce::Image picture = Snapshot(w.window);
    const int switchX = static_cast<int>(w.switchView->getFrame().x);
    EXPECT_EQ(switchX, 220);
    EXPECT_EQ(juce::Colour(PixelAt(picture, switchX + 75, 20)), scheme.accent)
        << "the last segment is highlighted";
}

} // namespace
