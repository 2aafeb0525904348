/*
 * Covers the JUCE view for an indexed option list in several parts. The static RowAt maps a
 * vertical position to a row index, and the fixture places the view in a scrolling viewport.
 * Presses select rows in the model, and the selected row is drawn highlighted. The fixture fills
 * the model with three options and calls optionsChanged so the view lays them out. It then shows
 * the view through Bridged at 120 by 200 and counts each selectionMade signal. Members are built
 * in declaration order: model, then view, then the bridge, then the connection.
 */
#include "ui/juce/IndexedOptionValue.h"

#include "ui/juce/CommonColorScheme.h"

#include "WidgetTestSupport.h"
#include "core/Bindings.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using AbstractUI::View::IndexedOptionValue;
using tessolvik::test::Bridged;
using tessolvik::test::MouseAt;

// The sentinel RowAt returns when no row lies under the position.
constexpr std::uint64_t None = AbstractUI::ViewModel::IndexedOptionValue::NoSelection;

// y is a fraction of the height: 50/126 of 126 is 50 px, and 50 / 36 gives row 1. 107 px gives row
// 2, and 109 px gives 3.03, past the last of three rows, so None. Negative, NaN and huge
// positions, and a row height of 0, also give None.
TEST(IndexedOptionValue, RowUnderAPositionOrNone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float y, height;
        std::uint64_t rowHeight, rows, row;
    } cases[] = {
        {50.0f / 126.0f, 126, 36, 3, 1},     {0.0f, 126, 36, 3, 0},      {107.0f / 126.0f, 126, 36, 3, 2},
        {109.0f / 126.0f, 126, 36, 3, None}, {-0.01f, 126, 36, 3, None}, {nan, 126, 36, 3, None},
        {1e30f, 126, 36, 3, None},           {0.5f, 126, 0, 3, None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IndexedOptionValue::IndexedOptionContentsView::RowAt(c.y, c.height, c.rowHeight, c.rows),
                  c.row)
            << c.y << " of " << c.height << " rows of " << c.rowHeight;
}

struct OptionListFixture : testing::Test {
    OptionListFixture() {
        model.options = {"10 s", "60 s", "600 s"};
        // Without this call the view would not see the options just assigned.
        model.optionsChanged();
    }

    // The component of the list inside the viewport.
    juce::Component& list() {
        // The viewport is expected to be the bridged component's first child; list() fails the
        // check when it is not.
        auto* viewport = dynamic_cast<juce::Viewport*>(shown.component.getChildComponent(0));
        EXPECT_NE(viewport, nullptr);
        return *viewport->getViewedComponent();
    }

    AbstractUI::ViewModel::IndexedOptionValue model{"Length"};
    IndexedOptionValue view{model};
    Bridged shown{view, 120, 200};
    int picks = 0;
    // Counts every selectionMade, including presses that leave the selection unchanged.
    sp::ConnectTo picked{model.selectionMade, [this] { ++picks; }};
};

TEST_F(OptionListFixture, LaysOutTheViewportAndTheList) {
    ASSERT_EQ(shown.component.getNumChildComponents(), 1);
    EXPECT_EQ(shown.component.getChildComponent(0)->getBounds(), juce::Rectangle<int>(0, 23, 118, 167));
    // The viewport places the list itself; its size is the widget's.
    EXPECT_EQ(list().getWidth(), 118);
    // Three rows of 36 plus a further 18 px.
    EXPECT_EQ(list().getHeight(), 36 * 3 + 18);

    model.options.push_back("3600 s");
    model.optionsChanged();
    // Four rows give 36 * 4 + 18 = 162.
    EXPECT_EQ(list().getHeight(), 36 * 4 + 18) << "new options lay the list out again";
}

TEST_F(OptionListFixture, APressSelectsTheRowUnderIt) {
    // y 50 falls in row 1 (50 / 36 = 1.39).
    list().mouseDown(MouseAt(list(), 10, 50));
    EXPECT_EQ(model.selected, 1u);
    EXPECT_EQ(picks, 1);

    // y 120 gives 120 / 36 = 3.33, past the three rows, so RowAt gives None and the stored
    // selection is kept.
    list().mouseDown(MouseAt(list(), 10, 120));
    EXPECT_EQ(model.selected, 1u) << "below the last row the selection stays";
    EXPECT_EQ(picks, 2) << "and the pick is still reported";

    // With a row height of 0, RowAt answers None for every position.
    model.rowHeight = 0;
    list().mouseDown(MouseAt(list(), 10, 0));
    EXPECT_EQ(model.selected, 1u) << "rows without height select nothing";
    EXPECT_EQ(picks, 3);
}

TEST_F(OptionListFixture, HighlightsTheSelectedRowOnly) {
    const juce::uint32 accent = AbstractUI::ColorScheme::instance().accent.getARGB();
    juce::Image picture = tessolvik::test::Snapshot(list());
    // (5, 41) lies in row 1, which spans 36 to 72; with nothing selected the pixel stays fully
    // transparent.
    EXPECT_EQ(tessolvik::test::PixelAt(picture, 5, 36 + 5), 0u) << "no selection, no highlight";
    model.selected = 1;
    picture = tessolvik::test::Snapshot(list());
    EXPECT_EQ(tessolvik::test::PixelAt(picture, 5, 36 + 5), accent);
    // Row 0 stays unpainted, so only the selected row is highlighted.
    EXPECT_EQ(tessolvik::test::PixelAt(picture, 5, 5), 0u);
}

TEST_F(OptionListFixture, RemovingAllSubViewsKeepsTheViewport) {
    view.removeAllSubviewBases();
    ASSERT_EQ(shown.component.getNumChildComponents(), 1);
    EXPECT_NE(dynamic_cast<juce::Viewport*>(shown.component.getChildComponent(0)), nullptr);
}

} // namespace
