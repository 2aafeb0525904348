#include "plugin/juce/LogTextView.h"
#include "resources/EmbeddedLook.h"
#include "ui/juce/CommonColorScheme.h"
#include "ui/juce/SharedLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Label = AbstractUI::ViewModel::Label;

std::string Lines(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::to_string(i) + ".250s " + line + "\n";
    return text;
}

// What the plain label draws: the whole text in one fitted layout.
juce::Image LabelPicture(const Label& model, int width, int height) {
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    const AbstractUI::ColorScheme& scheme = AbstractUI::ColorScheme::instance();
    g.setColour(scheme.foreground);
    g.setFont(scheme.font(model.fontSize, model.monospaced));
    const int h = model.horizontalAlignment == Label::Start ? juce::Justification::left
                                                            : juce::Justification::horizontallyCentred;
    const int v = model.verticalAlignment == Label::Start ? juce::Justification::top
                                                          : juce::Justification::verticallyCentred;
    g.drawFittedText(model.text, 0, 0, width, height, juce::Justification(h | v), 1, 1.0f);
    return image;
}

// Counts the pixels inside the area that differ.
int Differences(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area) {
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return count;
}

// The ink of each pixel row of the area. The full layout sums glyph offsets over the whole
// text in float, so that glyphs after the first line drift by a fraction of a pixel (whole
// pixels deep in a long log) where a line laid out alone does not; the rows and the ink per
// row stay the same.
std::vector<double> InkPerRow(const juce::Image& image, juce::Rectangle<int> area) {
    std::vector<double> rows;
    for (int y = area.getY(); y < area.getBottom(); ++y) {
        double ink = 0;
        for (int x = area.getX(); x < area.getRight(); ++x)
            ink += image.getPixelAt(x, y).getFloatAlpha();
        rows.push_back(ink);
    }
    return rows;
}

void ExpectSameRows(const juce::Image& picture, const juce::Image& expected, juce::Rectangle<int> area) {
    const std::vector<double> got = InkPerRow(picture, area), want = InkPerRow(expected, area);
    double total = 0;
    for (std::size_t y = 0; y < got.size(); ++y) {
        EXPECT_EQ(got[y] > 0, want[y] > 0) << "row " << area.getY() + static_cast<int>(y);
        EXPECT_NEAR(got[y], want[y], 0.05 * want[y] + 0.5) << "row " << area.getY() + static_cast<int>(y);
        total += got[y];
    }
    EXPECT_GT(total, 0.0) << "something drawn";
}

struct LogTextViewTest : ::testing::Test {
    AbstractUI::SharedLookAndFeel::Use look{tessolvik::SetUpEmbeddedLook};
};

// Lines that stand alone are placed one by one, on the label's rows; anything else takes the
// label's own full layout, pixel for pixel.
TEST_F(LogTextViewTest, DrawsWhatTheLabelDraws) {
    struct Case {
        const char* name;
        std::string text;
        int width;
        std::int32_t alignment;
        bool monospaced;
        // The lines laid out one by one; 0 for the label's own full layout, pixel for pixel.
        std::size_t laidOut;
    };
    const std::string event = "NOTE: [CH: 1] 60 VEL: 100/0 [LEN: 0.100s]";
    const Case cases[] = {
        {"lines that fit", Lines(12, event), 420, Label::Start, true, 12},
        {"placeholder, centred", "SELECT MIDI EVENTS", 420, Label::Centred, true, 0},
        {"lines that break, each alone", Lines(6, event), 150, Label::Start, true, 6},
        {"centred lines", Lines(6, event), 420, Label::Centred, true, 0},
        {"proportional face", Lines(6, event), 420, Label::Start, false, 0},
        {"blank first line", "  \n" + Lines(6, event), 420, Label::Start, true, 0},
        {"carriage returns", "a\r\nb\r\n", 420, Label::Start, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Label model(c.text, 16.0f, c.alignment, c.alignment, c.monospaced);
        tessolvik::View::LogTextView view(model);
        constexpr int height = 300;
        juce::Image picture(juce::Image::ARGB, c.width, height, true);
        std::size_t laidOut = 0;
        {
            juce::Graphics g(picture);
            laidOut = view.paintText(g, c.width, height);
        }
        const juce::Image expected = LabelPicture(model, c.width, height);
        if (c.laidOut != 0) {
            EXPECT_EQ(laidOut, c.laidOut);
            ExpectSameRows(picture, expected, picture.getBounds());
            // The first line has nothing before it to drift from.
            EXPECT_EQ(Differences(picture, expected, {0, 0, c.width, 16}), 0);
        } else {
            EXPECT_EQ(Differences(picture, expected, picture.getBounds()), 0);
        }
    }
}

// A paint over a few lines of a long log lays out those lines alone, draws them as a paint of
// the whole would and on the label's rows, whether the lines fit the width or wrap; a new text is
// taken at the next paint.
TEST_F(LogTextViewTest, LaysOutOnlyTheLinesInsideTheClip) {
    for (const int width : {360, 150}) {
        SCOPED_TRACE(width);
        Label model(Lines(1000, "CONTROL CHANGE: [CH: 1] 7 VALUE: 64"), 14.0f, Label::Start, Label::Start,
                    true);
        tessolvik::View::LogTextView view(model);
        const int height = 1000 * 20;
        const juce::Rectangle<int> band(0, 12000, width, 60);

        juce::Image whole(juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g(whole);
            const std::size_t lines = view.paintText(g, width, height);
            // Wrapped, the lines run past the picture's foot, and those below it are skipped.
            if (width == 360)
                EXPECT_EQ(lines, 1000u);
            else
                EXPECT_LT(lines, 1000u);
        }
        juce::Image picture(juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g(picture);
            g.reduceClipRegion(band);
            EXPECT_LE(view.paintText(g, width, height), 8u);
        }
        EXPECT_EQ(Differences(picture, whole, band), 0);
        ExpectSameRows(picture, LabelPicture(model, width, height), band);

        model.text = Lines(3, "PROGRAM CHANGE: [CH: 2] 5");
        model.changed();
        juce::Image shorter(juce::Image::ARGB, width, 100, true);
        {
            juce::Graphics g(shorter);
            EXPECT_EQ(view.paintText(g, width, 100), 3u);
        }
        ExpectSameRows(shorter, LabelPicture(model, width, 100), shorter.getBounds());
    }
}

} // namespace
