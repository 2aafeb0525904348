/*
 * Checks that presses on the product window reach the right view-model members. Counters attaches
 * a counter to every member's hitDown and hitUp actions and takes over dragFile's prepareFile, so
 * a press on the drag-out area also counts as one down and one up. take() reports what changed
 * since its last call. Each test builds a windowtest::Window, sets the sections through its setup
 * callback, clicks with ClickAt and compares the counts. Counters needs the window's model, so it
 * is built after the window and before the first click.
 */
#include "WindowTestSupport.h"

#include "core/Bindings.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Rect = juce::Rectangle<int>;

// A window size, and whether all three collapsible sections start open.
struct Arrangement {
    int width, height;
    bool open;
};

// Counts, per member, the presses and releases that reach its model.
struct Counters {
    // Every member is entered at zero, so take() walks each name; the connections are kept for as
    // long as the Counters lives.
    explicit Counters(tessolvik::ViewModel::OneView& model) {
        for (const windowtest::Member& m : windowtest::Members(model)) {
            down[m.name] = 0;
            up[m.name] = 0;
            // The name is copied so that each lambda holds its own string rather than one tied to
            // the loop's Member.
            const std::string name = m.name;
            connections.push_back(
                std::make_unique<sp::ConnectTo>(m.model->hitDown.action, [this, name] { ++down[name]; }));
            connections.push_back(
                std::make_unique<sp::ConnectTo>(m.model->hitUp.action, [this, name] { ++up[name]; }));
        }
        // The drag-out area asks for its file instead of reporting the press.
        model.dragFile.prepareFile = [this] {
            // One down and one up per prepared file, matching the {1, 1} that a single click gives
            // any other member.
            ++down["dragFile"];
            ++up["dragFile"];
            return std::string();
        };
    }

    // The members that saw presses since the last call, with the counts reset.
    std::map<std::string, std::pair<int, int>> take() {
        // Only members with a non-zero down or up count are reported; for example, one click on
        // clear gives {"clear": {1, 1}}.
        std::map<std::string, std::pair<int, int>> seen;
        for (auto& [name, count] : down)
            if (count != 0 || up[name] != 0)
                seen[name] = {count, up[name]};
        // Every count is zeroed, so the next call reports only the presses that came after this
        // one.
        for (auto& [name, count] : down)
            count = 0, up[name] = 0;
        return seen;
    }

    // Keyed by member name; down and up always hold the same keys.
    std::map<std::string, int> down, up;
    std::vector<std::unique_ptr<sp::ConnectTo>> connections;
};

// Every widget copy the window shows, pressed at its centre, reports to its own member only: the
// file button excepted, under the drag-out area that lies on top of it.
TEST(ProductWindow, EveryShownButtonPressReachesItsOwnMember) {
    // Wide closed and open, the narrow toolbar, the smallest toolbar, tall and open, and the
    // widest grid bar.
    const Arrangement arrangements[] = {
        {932, 430, false}, {932, 430, true}, {400, 430, false},
        {250, 430, false}, {500, 900, true}, {997, 430, true},
    };
    for (const Arrangement& a : arrangements) {
        SCOPED_TRACE(std::to_string(a.width) + "x" + std::to_string(a.height) + (a.open ? " open" : ""));
        windowtest::Window w(a.width, a.height, [&a](tessolvik::ViewModel::OneView& m) {
            for (sp::ViewModel::CollapsibleView* s : {&m.displayPlusSection, &m.logSection, &m.setupSection})
                s->expanded = a.open;
        });
        Counters counters(w.model);
        int pressed = 0;
        for (const windowtest::Member& m : windowtest::Members(w.model)) {
            // Each shown copy is clicked once, and exactly one down and one up must reach the
            // receiver, with nothing reaching any other member.
            for (const Rect& area : windowtest::ShownButtonAreas(*w.window, *m.model)) {
                SCOPED_TRACE(m.name + " at " + area.toString().toStdString());
                ASSERT_NE(windowtest::ClickAt(*w.window, area.getCentre()), nullptr);
                // The file button lies under the drag-out area, so its click counts on dragFile.
                const std::string receiver = m.name == "file" ? "dragFile" : m.name;
                const std::map<std::string, std::pair<int, int>> expected = {{receiver, {1, 1}}};
                EXPECT_EQ(counters.take(), expected);
                ++pressed;
            }
        }
        EXPECT_GE(pressed, 9) << "toolbar, piano rolls, file and log buttons at the least";
    }
}

// The log's display switch reports which segment was pressed, and the tempo slider moves to where
// it is clicked.
TEST(ProductWindow, LogSwitchAndTempoSliderTakeTheirPresses) {
    windowtest::Window w(932, 430, [](tessolvik::ViewModel::OneView& m) { m.logSection.expanded = true; });
    AbstractUI::ViewModel::NSwitch& logSwitch = w.model.logDisplaySwitch;
    int switchPresses = 0;
    sp::ConnectTo countSwitch(logSwitch.hitDown, [&] { ++switchPresses; });
    // The switch sits at the right end of the log's last row: 210 points, three segments.
    const int logRight = 5 + 922 / 2 + 922 / 2, switchLeft = logRight - 210, row = 345 + 18;
    for (std::uint64_t segment = 0; segment < 3; ++segment) {
        SCOPED_TRACE(segment);
        ASSERT_NE(windowtest::ClickAt(*w.window, {switchLeft + 35 + 70 * static_cast<int>(segment), row}),
                  nullptr);
        // hitIndex follows the segment, and hitDown fires once per click.
        EXPECT_EQ(logSwitch.hitIndex, segment);
        EXPECT_EQ(switchPresses, static_cast<int>(segment) + 1);
    }
    EXPECT_EQ(logSwitch.value, 0u) << "the switch leaves its value to the controller";

    AbstractUI::ViewModel::Slider& tempo = w.model.gridSetup.tempoSlider;
    int moves = 0;
    sp::ConnectTo countMoves(tempo.changed, [&] { ++moves; });
    // After the SET button (314 to 350) comes the 100-point slider.
    ASSERT_NE(windowtest::ClickAt(*w.window, {350 + 75, 389 + 18}), nullptr);
    EXPECT_GE(moves, 1);
    EXPECT_GT(tempo.normalised.load(), 0.5f);
    EXPECT_LT(tempo.normalised.load(), 1.0f);
}

// Every DraggableFile's fnStartDrag is replaced to catch the files it would drag; the click at
// (23, 407) is the centre of the 36-point area at (5, 389).
TEST(ProductWindow, DragOutAreaDragsTheFileTheViewModelPrepares) {
    windowtest::Window w(932, 430);
    w.model.dragFile.prepareFile = [] { return std::string("/tmp/capture.mid"); };
    juce::StringArray dragged;
    windowtest::ForEachComponent(*w.window, [&](juce::Component& c) {
        if (auto* area = dynamic_cast<sp::View::DraggableFile*>(&c))
            area->fnStartDrag = [&](const juce::StringArray& files) { dragged = files; };
    });
    ASSERT_NE(windowtest::ClickAt(*w.window, {5 + 18, 389 + 18}), nullptr);
    EXPECT_EQ(dragged, juce::StringArray("/tmp/capture.mid"));
}

} // namespace
