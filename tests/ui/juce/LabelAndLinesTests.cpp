/*
 * Renders HLine, VLine and Label through Bridged and inspects the pictures' pixels. The line
 * checks fix the line's thickness and position and its colour, the scheme's foreground. The label
 * checks cover the three horizontal and three vertical alignment codes and codes outside them.
 * They also show that asking for monospaced text draws the same pixels as plain text while the
 * scheme has no mono typeface.
 */
#include "ui/juce/CommonColorScheme.h"
#include "ui/juce/Label.h"
#include "ui/juce/Lines.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace tessolvik::test;

TEST(Lines, OnePointAcrossTheMiddle) {
    const juce::uint32 foreground = AbstractUI::ColorScheme::instance().foreground.getARGB();
    AbstractUI::View::HLine h;
    // With 9 rows, the middle row is 4, and the line covers exactly that one row across the full
    // width.
    Bridged across(h, 100, 9);
    const juce::Image hp = across.picture();
    EXPECT_EQ(InkBounds(hp, Drawn), juce::Rectangle<int>(0, 4, 100, 1));
    EXPECT_EQ(PixelAt(hp, 50, 4), foreground);

    AbstractUI::View::VLine v;
    Bridged down(v, 9, 100);
    const juce::Image vp = down.picture();
    EXPECT_EQ(InkBounds(vp, Drawn), juce::Rectangle<int>(4, 0, 1, 100));
    EXPECT_EQ(PixelAt(vp, 4, 50), foreground);
}

TEST(Label, PlacesItsTextByTheTwoAlignments) {
    constexpr int W = 160, H = 40;
    // Alignment codes 0, 1 and 2 are expected to put the text at the start, the centre or the end
    // of each axis.
    for (int vertical = 0; vertical < 3; ++vertical)
        for (int horizontal = 0; horizontal < 3; ++horizontal) {
            SCOPED_TRACE(testing::Message() << "horizontal " << horizontal << " vertical " << vertical);
            AbstractUI::ViewModel::Label model("Label", 14.0f, horizontal, vertical);
            AbstractUI::View::Label label(model);
            Bridged shown(label, W, H);
            const juce::Rectangle<int> ink = InkBounds(shown.picture(), Drawn);
            ASSERT_FALSE(ink.isEmpty());
            EXPECT_LT(ink.getWidth(), W / 2);
            EXPECT_LT(ink.getHeight(), H / 2);
            // For each code, the ink edge that should meet the target: left edge at 0, centre at W
            // / 2, right edge at W; for instance, horizontal 2 compares ink.getRight() with 160.
            const int expectedX[] = {ink.getX(), ink.getCentreX(), ink.getRight()};
            const int targetX[] = {0, W / 2, W};
            EXPECT_NEAR(expectedX[horizontal], targetX[horizontal], 3);
            const int expectedY[] = {ink.getY(), ink.getCentreY(), ink.getBottom()};
            const int targetY[] = {0, H / 2, H};
            // The vertical tolerance is looser than the horizontal one.
            EXPECT_NEAR(expectedY[vertical], targetY[vertical], 5);
        }
}

TEST(Label, DrawsNothingForAnAlignmentOutsideTheThree) {
    // 3 is past the highest horizontal code and -1 is below the lowest vertical one; either makes
    // the label draw nothing.
    for (const auto& [horizontal, vertical] : {std::pair{3, 1}, {1, -1}}) {
        AbstractUI::ViewModel::Label model("Label", 14.0f, horizontal, vertical);
        AbstractUI::View::Label label(model);
        Bridged shown(label, 100, 30);
        EXPECT_TRUE(InkBounds(shown.picture(), Drawn).isEmpty());
    }
}

TEST(Label, MonospacedFallsBackToTheInterfaceTypefaceWhileNoneIsSet) {
    // The comparison means something only while no mono typeface is set; once one is, the two
    // pictures may rightly differ.
    ASSERT_EQ(AbstractUI::ColorScheme::instance().monoTypeface, nullptr);
    AbstractUI::ViewModel::Label plainModel("0123 iiii", 14.0f);
    // The trailing true asks for monospaced text, with both alignments at 1.
    AbstractUI::ViewModel::Label monoModel("0123 iiii", 14.0f, 1, 1, true);
    AbstractUI::View::Label plain(plainModel), mono(monoModel);
    Bridged a(plain, 120, 24), b(mono, 120, 24);
    const juce::Image pa = a.picture(), pb = b.picture();
    // Every pixel must match, not just the ink bounds.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(PixelAt(pa, x, y), PixelAt(pb, x, y)) << x << "," << y;
}

} // namespace
