/*
 * Covers NSwitch, a row of equal segments. The static SegmentAt maps a fraction of the width to a
 * segment index, or to NoSegment off the switch. The fixture shows a three segment switch, A, B
 * and C, at 90 by 30, so each segment is 30 px wide. It records each hitDown, hitUp and hitDouble
 * together with the model's hitIndex at the time the signal fires. The checks cover the order of
 * stored index and signal, highlighting of the value's segment and of a held press, the dimmed
 * disabled look, and drawing nothing without options or width.
 */
#include "ui/juce/CommonColorScheme.h"
#include "ui/juce/NSwitch.h"

#include "WidgetTestSupport.h"
#include "core/Bindings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using AbstractUI::View::NSwitch;
using tessolvik::test::Bridged;
using tessolvik::test::MouseAt;
using tessolvik::test::PixelAt;

// The sentinel for a position that lies off every segment.
constexpr std::uint64_t None = NSwitch::NoSegment;

// x is a fraction of the width, multiplied by the count: 0.34 * 3 = 1.02 gives 1, and 0.999 * 3
// gives 2. 1.0 reaches 3, past the last segment, so None; NaN, infinities, out-of-range values and
// a count of 0 give None as well.
TEST(NSwitch, SegmentUnderAPositionOrNoneOffTheSwitch) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float x;
        std::size_t count;
        std::uint64_t segment;
    } cases[] = {
        {0.5f, 3, 1},    {0.0f, 3, 0},      {0.34f, 3, 1},    {0.999f, 3, 2},
        {1.0f, 3, None}, {-0.01f, 3, None}, {1e30f, 3, None}, {-1e30f, 3, None},
        {nan, 3, None},  {inf, 3, None},    {-inf, 3, None},  {0.5f, 0, None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSwitch::SegmentAt(c.x, c.count), c.segment) << c.x << " of " << c.count;
}

struct SwitchFixture : testing::Test {
    AbstractUI::ViewModel::NSwitch model{{"A", "B", "C"}};
    NSwitch view{model};
    Bridged shown{view, 90, 30};
    std::vector<std::string> fired;
    // hitIndex is read inside the handler, so the recorded number is whatever the switch stored
    // before it fired.
    sp::ConnectTo down{model.hitDown, [this] { fired.push_back("down " + std::to_string(model.hitIndex)); }};
    sp::ConnectTo up{model.hitUp, [this] { fired.push_back("up " + std::to_string(model.hitIndex)); }};
    sp::ConnectTo twice{model.hitDouble, [this] { fired.push_back("double"); }};
};

TEST_F(SwitchFixture, PressAndReleaseStoreTheirSegmentThenFire) {
    // x 45 of 90 is 0.5, which is segment 1.
    shown.component.mouseDown(MouseAt(shown.component, 45, 10));
    // A release off the switch still fires hitUp, with hitIndex set to None.
    shown.component.mouseUp(MouseAt(shown.component, -10, 10));
    shown.component.mouseDoubleClick(MouseAt(shown.component, 80, 10, 2));
    // Order matters: the press, then the release with None, then the double click.
    const std::vector<std::string> expected = {"down 1", "up " + std::to_string(None), "double"};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(model.hitIndex, None) << "a double click leaves the index alone";
    // Hits only report through signals; value stays at its initial 0.
    EXPECT_EQ(model.value, 0u) << "the switch never writes the value";

    fired.clear();
    model.enabled = false;
    // The view reads enabled only after enabledChanged is called.
    model.enabledChanged();
    shown.component.mouseDown(MouseAt(shown.component, 10, 10));
    shown.component.mouseUp(MouseAt(shown.component, 10, 10));
    shown.component.mouseDoubleClick(MouseAt(shown.component, 10, 10, 2));
    EXPECT_TRUE(fired.empty()) << "a disabled switch ignores hits";
}

TEST_F(SwitchFixture, HighlightsTheValuesSegmentAndThePressedOne) {
    const AbstractUI::ColorScheme& scheme = AbstractUI::ColorScheme::instance();
    model.value = 2;
    model.valueChanged();
    const juce::Image enabled = shown.picture();
    // Value 2 is the third segment, spanning x 60 to 90 inset by one pixel top and bottom. x 75
    // and 62 fall inside it, while 57 and 15 fall outside.
    EXPECT_EQ(PixelAt(enabled, 75, 4), scheme.accent.getARGB()) << "the highlight covers (60, 1, 30, h - 2)";
    EXPECT_EQ(PixelAt(enabled, 62, 4), scheme.accent.getARGB());
    EXPECT_EQ(PixelAt(enabled, 57, 4), 0u);
    EXPECT_EQ(PixelAt(enabled, 15, 4), 0u);

    shown.component.mouseDown(MouseAt(shown.component, 15, 10));
    // A press on segment 0 draws something there for as long as it is held.
    EXPECT_GT(juce::Colour(PixelAt(shown.picture(), 15, 4)).getAlpha(), 0)
        << "a held press shows its segment";
    shown.component.mouseUp(MouseAt(shown.component, 15, 10));
    // After the release, segment 0 is transparent again, because the value is still 2.
    EXPECT_EQ(PixelAt(shown.picture(), 15, 4), 0u);
}

TEST_F(SwitchFixture, DisabledIsDrawnAtAQuarterAndTextsAtHalfBrightness) {
    const AbstractUI::ColorScheme& scheme = AbstractUI::ColorScheme::instance();
    // While enabled, the brightest red in the picture is the text's, at the full foreground red.
    EXPECT_EQ(tessolvik::test::BrightestRed(shown.picture()), scheme.foreground.getRed());
    model.enabled = false;
    model.enabledChanged();
    const juce::Image disabled = shown.picture();
    // JUCE's darker(3.0f) scales brightness by 1 / (1 + 3), a quarter, and this fills segment 0
    // when disabled.
    EXPECT_EQ(PixelAt(disabled, 15, 4), scheme.accent.darker(3.0f).getARGB());
    // Fixes the derived colour to a constant, so a change to the scheme's accent fails here too.
    EXPECT_EQ(scheme.accent.darker(3.0f).getARGB(), 0xFF14083Fu);
    // Disabled text is drawn at half the foreground's red.
    EXPECT_EQ(tessolvik::test::BrightestRed(disabled), scheme.foreground.getRed() / 2);
}

TEST(NSwitch, DrawsNothingWithoutOptionsOrRoom) {
    // A switch without options draws no ink at all.
    AbstractUI::ViewModel::NSwitch empty;
    NSwitch emptyView(empty);
    Bridged a(emptyView, 90, 30);
    EXPECT_TRUE(tessolvik::test::InkBounds(a.picture(), tessolvik::test::Drawn).isEmpty());

    AbstractUI::ViewModel::NSwitch model({"A"});
    NSwitch tiny(model);
    // At 1 px wide, one segment has no room, and nothing is drawn.
    Bridged b(tiny, 1, 30);
    EXPECT_TRUE(tessolvik::test::InkBounds(b.picture(), tessolvik::test::Drawn).isEmpty());
}

} // namespace
