/*
 * Checks where the product window places each member's widget, at chosen sizes and section states,
 * and how its log scrolls. Each Arrangement lists Placements. For each one, ShownButtonAreas gives
 * the areas where the named member's widget shows, and these are compared with the one expected
 * rectangle, with an empty list for none, or, for Somewhere, only with a count of one. The later
 * tests check the host buttons in standalone mode, that the log viewport can scroll just to its
 * last line at every size, and that new log text keeps the reader's scroll place.
 */
#include "WindowTestSupport.h"

#include "ui/juce/CommonColorScheme.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Rect = juce::Rectangle<int>;

// Shown once, somewhere: for edge widths where only the choice of arrangement matters.
const Rect Somewhere(-1, -1, 0, 0);

// Member is looked up by name with MemberNamed; area holds the one rectangle expected, nullopt, or
// Somewhere.
struct Placement {
    std::string member;
    // None: no copy of the member's widget shows in this arrangement.
    std::optional<Rect> area;
};

// name also serves as the SCOPED_TRACE text, so a failure names its arrangement.
struct Arrangement {
    std::string name;
    int width, height;
    // The three collapsible sections open from the start.
    bool open;
    std::vector<Placement> placements;
};

// Joins the areas for a failure message, and gives "none" when no copy shows.
std::string Describe(const std::vector<Rect>& areas) {
    std::string text;
    for (const Rect& r : areas)
        text += "[" + r.toString().toStdString() + "] ";
    return text.empty() ? "none" : text;
}

// Points are the window's: margins of 5, a toolbar of 36, a line of 8, then the content, a line of
// 8 and the bottom bar of 36 at the foot.
TEST(ProductWindow, ShowsEachWidgetWhereItsArrangementPlacesIt) {
    // For 932x430: the toolbar spans y 5 to 41, and content starts at 5 + 36 + 8 = 49. The bottom
    // bar starts at 430 - 5 - 36 = 389, so content ends at 381, as the piano roll's 89 + 292
    // shows. Pairs such as 470/471, 742/743, 810/811, 270/271 and 216/217 sit on either side of a
    // breakpoint: at 470 the arrangement is 470 - 10 = 460 wide and stays narrow, and one point
    // more switches it.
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
        {"460x900 open: narrow, no plus section, stacked content, setup panel sharing the height",
         460,
         900,
         true,
         {
             {"notes", std::nullopt},
             {"select", Rect(5, 5, 54, 36)},
             {"setup", Rect(419, 5, 36, 36)},
             {"channel1", std::nullopt},
             {"pianoRollOverview", Rect(5, 49, 450, 36)},
             {"pianoRoll", Rect(5, 89, 450, 160)},
             {"bufferLength10", Rect(236, 466, 48, 36)},
             {"openManual", Rect(5, 815, 148, 36)},
             {"morv", Rect(157, 815, 298, 36)},
             {"grid.time", Rect(49, 859, 182, 36)},
             {"log", Rect(413, 859, 36, 36)},
         }},
        {"500x900 open: wide, the filters in a row of their own, stacked content, the short setup panel",
         500,
         900,
         true,
         {
             {"displayPlus", Rect(5, 5, 36, 36)},
             {"notes", Rect(97, 49, 36, 36)},
             {"channel1", Rect(97, 93, 20, 36)},
             {"pianoRollOverview", Rect(5, 137, 490, 36)},
             {"bufferLength10", Rect(268, 715, 48, 36)},
             {"openManual", Rect(5, 771, 162, 36)},
             {"grid.time", Rect(5, 815, 68, 36)},
             {"grid.minus", Rect(49, 859, 53, 36)},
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
        {"470x430: an arrangement exactly 460 wide stays narrow",
         470,
         430,
         true,
         {{"displayPlus", std::nullopt}, {"select", Rect(5, 5, 54, 36)}, {"grid.hostSync", std::nullopt}}},
        {"471x430 open: one point more is wide: the filters in a row of their own, the channel buttons "
         "sharing theirs, the grid bar in two rows",
         471,
         430,
         true,
         {
             {"displayPlus", Rect(5, 5, 36, 36)},
             {"select", Rect(106, 5, 60, 36)},
             {"pause", Rect(310, 5, 60, 36)},
             {"setup", Rect(430, 5, 36, 36)},
             {"allFilters", Rect(53, 49, 36, 36)},
             {"notes", Rect(97, 49, 36, 36)},
             {"sysEx", Rect(421, 49, 36, 36)},
             {"allChannels", Rect(53, 93, 36, 36)},
             {"channel1", Rect(97, 93, 19, 36)},
             {"channel16", Rect(442, 93, 20, 36)},
             {"pianoRollOverview", Rect(5, 137, 461, 36)},
             {"bufferLength10", Rect(246, 245, 48, 36)},
             {"grid.time", Rect(5, 345, 62, 36)},
             {"grid.tempoSet", Rect(263, 345, 36, 36)},
             {"grid.tap", Rect(399, 345, 63, 36)},
             {"file", Rect(5, 389, 36, 36)},
             {"grid.minus", Rect(49, 389, 49, 36)},
             {"grid.snapObjects", Rect(354, 389, 66, 36)},
             {"log", Rect(424, 389, 36, 36)},
         }},
        {"742x430 open: an arrangement exactly 732 wide keeps the filter row, the channel buttons at 36",
         742,
         430,
         true,
         {
             {"displayPlus", Rect(5, 5, 36, 36)},
             {"notes", Rect(97, 49, 36, 36)},
             {"channel1", Rect(97, 93, 36, 36)},
             {"channel16", Rect(697, 93, 36, 36)},
             {"grid.time", Somewhere},
             {"grid.minus", Somewhere},
         }},
        {"743x430: one point more has the filter group in the toolbar, the channel row whole and the grid "
         "bar in one row",
         743,
         430,
         true,
         {
             {"displayPlus", Rect(5, 5, 36, 36)},
             {"notes", Rect(97, 5, 36, 36)},
             {"channel16", Rect(697, 49, 36, 36)},
             {"grid.time", Rect(49, 389, 46, 36)},
         }},
        {"760x430 open: 252 points beside the filter group: the action buttons share them",
         760,
         430,
         true,
         {
             {"select", Rect(461, 5, 60, 36)},
             {"clear", Rect(525, 5, 60, 36)},
             {"wait", Rect(589, 5, 60, 36)},
             {"pause", Rect(653, 5, 60, 36)},
         }},
        {"810x430 open: content exactly 800 wide is stacked, the short setup panel below",
         810,
         430,
         true,
         {{"pianoRollOverview", Rect(5, 93, 800, 36)}, {"bufferLength10", Rect(501, 289, 48, 36)}}},
        {"811x430 open: one point more is side by side",
         811,
         430,
         true,
         {{"pianoRollOverview", Rect(5, 93, 210, 36)}}},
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
        {"997x430: the widest grid bar, with its labels and the host buttons",
         997,
         430,
         false,
         {{"grid.time", Rect(89, 389, 60, 36)}, {"grid.beats", Rect(149, 389, 60, 36)}}},
    };

    // Each arrangement gets a fresh window, with its sections set through the setup callback
    // before any layout is checked.
    for (const Arrangement& a : arrangements) {
        SCOPED_TRACE(a.name);
        windowtest::Window w(a.width, a.height, [&a](tessolvik::ViewModel::OneView& m) {
            for (sp::ViewModel::CollapsibleView* s : {&m.displayPlusSection, &m.logSection, &m.setupSection})
                s->expanded = a.open;
        });
        for (const Placement& p : a.placements) {
            const auto shown =
                windowtest::ShownButtonAreas(*w.window, windowtest::MemberNamed(w.model, p.member));
            // p.area equals Somewhere only when it holds exactly (-1, -1, 0, 0); such a placement
            // checks the count and skips the position.
            if (p.area == Somewhere) {
                EXPECT_EQ(shown.size(), 1u) << p.member << " shows at " << Describe(shown);
                continue;
            }
            // nullopt expects an empty list, so any shown copy fails; a rectangle expects one
            // copy, exactly there.
            const std::vector<Rect> expected = p.area ? std::vector<Rect>{*p.area} : std::vector<Rect>{};
            EXPECT_EQ(shown, expected) << p.member << " shows at " << Describe(shown);
        }
    }
}

// At 997 wide, the widest grid bar shows the host sync button only with a host, while the tempo
// SET button shows either way.
TEST(ProductWindow, WidestGridBarShowsHostButtonsOnlyWithAHost) {
    for (const bool standalone : {false, true}) {
        tessolvik::ViewModel::OneView model;
        model.standaloneMode = standalone;
        // The window is built directly on a fresh model, so standaloneMode is already set when the
        // window is constructed.
        tessolvik::View::ProductWindow window(model);
        window.setSize(997, 430);
        // In standalone mode the widest bar starts only above 820 + 86 + 10 points.
        EXPECT_EQ(windowtest::ShownButtonAreas(window, model.gridSetup.hostSyncButton).size(),
                  standalone ? 0u : 1u);
        // The tempo SET button shows in both modes, so only the host buttons depend on the host.
        EXPECT_EQ(windowtest::ShownButtonAreas(window, model.gridSetup.tempoSetButton).size(), 1u);
    }
}

} // namespace

namespace {

// A single window and log are reused across six sizes and two rounds of text. At each size,
// exactly one log viewport must show. Scrolled to the end, its bottom must sit within one line
// height below where the label's font lays out the last line.
TEST(ProductWindow, TheLogScrollsToItsLastLineAndNoFurtherAtEveryWidth) {
    struct Size {
        int width, height;
    };
    // Side by side with the lines whole; stacked, whole or wrapped; tall.
    const Size sizes[] = {{932, 430}, {1400, 430}, {700, 430}, {400, 430}, {250, 430}, {500, 900}};
    // 200 lines in the first round, 260 in the second.
    int lineCount = 200;
    std::string text = windowtest::EventLines(lineCount);
    windowtest::Window w(sizes[0].width, sizes[0].height,
                         [&text, lineCount](tessolvik::ViewModel::OneView& m) {
                             m.logSection.expanded = true;
                             windowtest::ShowLogText(m, text, lineCount);
                         });
    // The second round's text arrives while the other arrangements' logs are hidden; each
    // measures it once it shows.
    for (const int round : {1, 2}) {
        if (round == 2) {
            lineCount = 260;
            text = windowtest::EventLines(lineCount);
            windowtest::ShowLogText(w.model, text, lineCount);
            w.model.midiMonitor.scroll.changed();
            w.model.midiMonitor.label.changed();
        }
        // Sizes run in order, so each round also tests layout changes from one arrangement to the
        // next.
        for (const Size size : sizes) {
            SCOPED_TRACE("round " + std::to_string(round) + " at " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            w.window->setSize(size.width, size.height);
            const auto viewports = windowtest::ShownViewports(*w.window);
            // Exactly one log viewport shows in every arrangement, although the window holds
            // several.
            ASSERT_EQ(viewports.size(), 1u);
            juce::Viewport& viewport = *viewports.front();
            juce::Component* content = viewport.getViewedComponent();
            ASSERT_NE(content, nullptr);

            // Where the label's own layout puts the last line at this width, wrapping included.
            const juce::Font font = AbstractUI::ColorScheme::instance().font(16.0f, true);
            // The text is laid out across the content's width with topLeft justification, so at
            // narrow widths wrapped lines add to its height.
            juce::GlyphArrangement glyphs;
            glyphs.addJustifiedText(font, text, 0.0f, 0.0f, static_cast<float>(content->getWidth()),
                                    juce::Justification::topLeft);
            // Start 0 and count -1 take every glyph, so this height reaches the bottom of the last
            // line.
            const float textHeight = glyphs.getBoundingBox(0, -1, false).getHeight();

            // The view is asked to sit at the content's end; the checks below then bound where its
            // bottom ends up.
            viewport.setViewPosition(0, content->getHeight());
            const int viewBottom = viewport.getViewArea().getBottom();
            // At least the text height, and less than one line height more: the content holds no
            // spare space after the text.
            EXPECT_GE(static_cast<float>(viewBottom), textHeight) << "the last line is in view";
            EXPECT_LT(static_cast<float>(viewBottom), textHeight + font.getHeight())
                << "and nothing much after it";
        }
    }
}

} // namespace

namespace {

// The log is rebuilt as music comes in while the musician reads it: each new text leaves the view
// where the reader put it, or at the end when the reader was there.
TEST(ProductWindow, ANewLogTextKeepsTheReadersPlace) {
    // One window per width, each starting with 200 lines and the log open.
    for (const int width : {600, 932}) {
        SCOPED_TRACE("at " + std::to_string(width));
        int lineCount = 200;
        windowtest::Window w(width, 430, [lineCount](tessolvik::ViewModel::OneView& m) {
            m.logSection.expanded = true;
            windowtest::ShowLogText(m, windowtest::EventLines(lineCount), lineCount);
        });
        const auto viewports = windowtest::ShownViewports(*w.window);
        ASSERT_EQ(viewports.size(), 1u);
        juce::Viewport& viewport = *viewports.front();
        juce::Component* content = viewport.getViewedComponent();
        ASSERT_NE(content, nullptr);
        // Each new text raises the line count, fires the scroll and label changes, then pumps
        // pending messages so that any queued update lands before the checks.
        const auto newText = [&](int added = 20) {
            lineCount += added;
            windowtest::ShowLogText(w.model, windowtest::EventLines(lineCount), lineCount);
            w.model.midiMonitor.scroll.changed();
            w.model.midiMonitor.label.changed();
            tessolvik::test::PumpPendingMessages();
        };

        // Half the scroll range; the assert needs the content to be taller than the view, or there
        // would be no middle to keep.
        const int middle = (content->getHeight() - viewport.getViewHeight()) / 2;
        ASSERT_GT(middle, 0);
        viewport.setViewPosition(0, middle);
        newText();
        EXPECT_EQ(viewport.getViewPositionY(), middle) << "read from the middle";
        newText();
        EXPECT_EQ(viewport.getViewPositionY(), middle) << "read from the middle, twice";

        // A reader at the end: after new text, the view must still end at the content's bottom,
        // which has moved down.
        viewport.setViewPosition(0, content->getHeight());
        newText();
        EXPECT_GT(viewport.getViewPositionY(), middle);
        EXPECT_EQ(viewport.getViewArea().getBottom(), content->getHeight()) << "read at the end";

        // A clear leaves a text that fits; the reader who followed the end follows it again as
        // the text grows past the view, line by line.
        lineCount = 0;
        // After the clear, the text is one line, so the view sits at 0.
        newText(1);
        EXPECT_EQ(viewport.getViewPositionY(), 0) << "cleared";
        // Lines are added one at a time until the content is more than 40 points taller than the
        // view; each step must keep the view at the end.
        while (content->getHeight() <= viewport.getViewHeight() + 40)
            newText(1);
        EXPECT_GT(viewport.getViewPositionY(), 0);
        EXPECT_EQ(viewport.getViewArea().getBottom(), content->getHeight())
            << "followed the end after a clear";

        // One who read from the middle before the clear finds the grown text at its top.
        viewport.setViewPosition(0, (content->getHeight() - viewport.getViewHeight()) / 2);
        // Adding 0 lines re-sends the same count, so the middle position set above is the place
        // the text keeps before the clear.
        newText(0);
        lineCount = 0;
        newText(1);
        while (content->getHeight() <= viewport.getViewHeight() + 40)
            newText(1);
        // After the clear and regrowth, the reader who was in the middle is at the top rather than
        // following the end.
        EXPECT_EQ(viewport.getViewPositionY(), 0) << "read from the middle before the clear";
    }
}

} // namespace
