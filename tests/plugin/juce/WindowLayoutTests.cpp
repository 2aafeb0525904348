#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Rect = juce::Rectangle<int>;

// Shown once, somewhere: for edge widths where only the choice of arrangement matters.
const Rect Somewhere(-1, -1, 0, 0);

struct Placement {
    std::string member;
    // None: no copy of the member's widget shows in this arrangement.
    std::optional<Rect> area;
};

struct Arrangement {
    std::string name;
    int width, height;
    // The three collapsible sections open from the start.
    bool open;
    std::vector<Placement> placements;
};

std::string Describe(const std::vector<Rect>& areas) {
    std::string text;
    for (const Rect& r : areas)
        text += "[" + r.toString().toStdString() + "] ";
    return text.empty() ? "none" : text;
}

// Points are the window's: margins of 5, a toolbar of 36, a line of 8, then the content, a line of
// 8 and the bottom bar of 36 at the foot.
TEST(ProductWindow, ShowsEachWidgetWhereItsArrangementPlacesIt) {
    const std::vector<Arrangement> arrangements = {
        {"932x430 closed: wide, side by side, plus section zero wide, grid bar of 836 by ratio",
         932,
         430,
         false,
         {
             {"displayPlus", Rect(5, 5, 36, 36)},
             {"notes", std::nullopt},
             {"select", Rect(142, 5, 96, 36)},
             {"clear", Rect(328, 5, 96, 36)},
             {"wait", Rect(513, 5, 96, 36)},
             {"pause", Rect(699, 5, 96, 36)},
             {"setup", Rect(891, 5, 36, 36)},
             {"clearSmall", std::nullopt},
             {"channel1", std::nullopt},
             {"pianoRollOverview", Rect(5, 49, 922, 36)},
             {"pianoRoll", Rect(5, 89, 922, 292)},
             {"bufferLength10", std::nullopt},
             {"file", Rect(5, 389, 36, 36)},
             {"dragFile", Rect(5, 389, 36, 36)},
             {"grid.time", Rect(49, 389, 64, 36)},
             {"grid.hostSync", Rect(181, 389, 65, 36)},
             {"grid.tempoSet", Rect(314, 389, 36, 36)},
             {"log", Rect(885, 389, 36, 36)},
             {"deleteBuffer", std::nullopt},
             {"newBuffer", std::nullopt},
             {"resizeNotes", std::nullopt},
         }},
        {"932x430 open: filter group with 96-point actions beside it, channel row, log and setup beside",
         932,
         430,
         true,
         {
             {"allFilters", Rect(53, 5, 36, 36)},
             {"notes", Rect(97, 5, 36, 36)},
             {"pitchBend", Rect(297, 5, 36, 36)},
             {"systemCommon", Rect(341, 5, 36, 36)},
             {"sysEx", Rect(421, 5, 36, 36)},
             {"select", Rect(469, 5, 96, 36)},
             {"pause", Rect(781, 5, 96, 36)},
             {"allChannels", Rect(53, 49, 36, 36)},
             {"channel1", Rect(97, 49, 36, 36)},
             {"channel16", Rect(697, 49, 36, 36)},
             {"pianoRollOverview", Rect(5, 93, 271, 36)},
             {"pianoRoll", Rect(5, 133, 271, 248)},
             {"bufferLength10", Rect(635, 225, 48, 36)},
             {"bufferLength600", Rect(739, 225, 48, 36)},
             {"colorMode", Rect(795, 225, 48, 36)},
             {"openManual", Rect(555, 337, 122, 36)},
             {"morv", Rect(681, 337, 246, 36)},
         }},
        {"400x430: narrow, middle toolbar, no plus section, grid bar of two",
         400,
         430,
         false,
         {
             {"displayPlus", std::nullopt},
             {"select", Rect(5, 5, 54, 36)},
             {"clear", Rect(93, 5, 54, 36)},
             {"pause", Rect(182, 5, 54, 36)},
             {"wait", Rect(270, 5, 54, 36)},
             {"setup", Rect(359, 5, 36, 36)},
             {"pianoRollOverview", Rect(5, 49, 390, 36)},
             {"pianoRoll", Rect(5, 89, 390, 292)},
             {"grid.time", Rect(49, 389, 152, 36)},
             {"grid.beats", Rect(201, 389, 152, 36)},
             {"grid.hostSync", std::nullopt},
             {"log", Rect(353, 389, 36, 36)},
         }},
        {"500x900 open: wide toolbar without room for actions, stacked content, setup panel below",
         500,
         900,
         true,
         {
             {"notes", Rect(97, 5, 36, 36)},
             {"sysEx", Rect(421, 5, 32, 36)},
             {"select", std::nullopt},
             {"setup", Rect(459, 5, 36, 36)},
             {"channel10", Rect(457, 49, 36, 36)},
             {"channel11", std::nullopt},
             {"pianoRollOverview", Rect(5, 93, 490, 36)},
             {"pianoRoll", Rect(5, 133, 490, 149)},
             {"bufferLength10", Rect(266, 487, 48, 36)},
             {"openManual", Rect(5, 815, 162, 36)},
             {"morv", Rect(171, 815, 324, 36)},
             {"grid.time", Rect(49, 859, 202, 36)},
             {"log", Rect(453, 859, 36, 36)},
         }},
        {"250x430: the smallest toolbar",
         250,
         430,
         false,
         {
             {"clearSmall", Rect(5, 5, 36, 36)},
             {"pauseSmall", Rect(107, 5, 36, 36)},
             {"setup", Rect(209, 5, 36, 36)},
             {"select", std::nullopt},
             {"grid.time", Rect(49, 389, 77, 36)},
             {"log", Rect(203, 389, 36, 36)},
         }},
        {"470x430: arrangements exactly 460 wide stay narrow",
         470,
         430,
         false,
         {{"displayPlus", std::nullopt}, {"select", Rect(5, 5, 54, 36)}}},
        {"471x430: one point more is wide", 471, 430, false, {{"displayPlus", Rect(5, 5, 36, 36)}}},
        {"996x430: a grid bar of exactly 900 keeps the ratio arrangement",
         996,
         430,
         false,
         {{"grid.time", Rect(49, 389, 70, 36)}}},
        {"270x430: a toolbar exactly 260 wide is the smallest", 270, 430, false, {{"clearSmall", Somewhere}}},
        {"271x430: one point more shows the action buttons", 271, 430, false, {{"clearSmall", std::nullopt}}},
        {"800x430 open: 292 points beside the filter group give the 60-point action buttons",
         800,
         430,
         true,
         {
             {"select", Rect(475, 5, 60, 36)},
             {"clear", Rect(543, 5, 60, 36)},
             {"wait", Rect(611, 5, 60, 36)},
             {"pause", Rect(679, 5, 60, 36)},
         }},
        {"216x430: a grid bar exactly 120 wide is empty", 216, 430, false, {{"grid.time", std::nullopt}}},
        {"217x430: one point more shows the two time buttons", 217, 430, false, {{"grid.time", Somewhere}}},
        {"516x430: a grid bar exactly 420 wide keeps the two time buttons",
         516,
         430,
         false,
         {{"grid.time", Somewhere}, {"grid.hostSync", std::nullopt}}},
        {"517x430: one point more is the ratio arrangement", 517, 430, false, {{"grid.hostSync", Somewhere}}},
        {"997x430: the widest grid bar, with its labels and the host buttons",
         997,
         430,
         false,
         {{"grid.time", Rect(89, 389, 60, 36)}, {"grid.beats", Rect(149, 389, 60, 36)}}},
    };

    for (const Arrangement& a : arrangements) {
        SCOPED_TRACE(a.name);
        windowtest::Window w(a.width, a.height, [&a](tessolvik::ViewModel::OneView& m) {
            for (sp::ViewModel::CollapsibleView* s : {&m.displayPlusSection, &m.logSection, &m.setupSection})
                s->expanded = a.open;
        });
        for (const Placement& p : a.placements) {
            const auto shown =
                windowtest::ShownButtonAreas(*w.window, windowtest::MemberNamed(w.model, p.member));
            if (p.area == Somewhere) {
                EXPECT_EQ(shown.size(), 1u) << p.member << " shows at " << Describe(shown);
                continue;
            }
            const std::vector<Rect> expected = p.area ? std::vector<Rect>{*p.area} : std::vector<Rect>{};
            EXPECT_EQ(shown, expected) << p.member << " shows at " << Describe(shown);
        }
    }
}

TEST(ProductWindow, WidestGridBarShowsHostButtonsOnlyWithAHost) {
    for (const bool standalone : {false, true}) {
        tessolvik::ViewModel::OneView model;
        model.standaloneMode = standalone;
        tessolvik::View::ProductWindow window(model);
        window.setSize(997, 430);
        // In standalone mode the widest bar starts only above 820 + 86 + 10 points.
        EXPECT_EQ(windowtest::ShownButtonAreas(window, model.gridSetup.hostSyncButton).size(),
                  standalone ? 0u : 1u);
        EXPECT_EQ(windowtest::ShownButtonAreas(window, model.gridSetup.tempoSetButton).size(), 1u);
    }
}

} // namespace
