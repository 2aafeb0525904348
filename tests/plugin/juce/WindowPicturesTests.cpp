#include "WindowTestSupport.h"

#include "ui/juce/CommonColorScheme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rect = juce::Rectangle<int>;

constexpr juce::uint32 Background = 0xFF202020;
constexpr juce::uint32 Accent = 0xFF00A0FF;

// Pixels of the area within `tolerance` of the colour in every channel.
int CountNear(const juce::Image& image, Rect area, juce::uint32 argb, int tolerance = 8) {
    const juce::Colour wanted(argb);
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x) {
            const juce::Colour c = image.getPixelAt(x, y);
            if (std::abs(c.getRed() - wanted.getRed()) <= tolerance &&
                std::abs(c.getGreen() - wanted.getGreen()) <= tolerance &&
                std::abs(c.getBlue() - wanted.getBlue()) <= tolerance && c.getAlpha() == wanted.getAlpha())
                ++count;
        }
    return count;
}

int CountNotBackground(const juce::Image& image, Rect area) {
    return area.getWidth() * area.getHeight() - CountNear(image, area, Background, 0);
}

struct Check {
    std::string what;
    Rect area;
    // Drawn: some pixels of the colour (or, for 0, some pixels that are not the background).
    // Empty: only background.
    enum Kind { Colour, Drawn, Empty } kind;
    juce::uint32 colour = 0;
};

struct Picture {
    std::string name;
    int width, height;
    bool open;
    std::vector<Check> checks;
    // The plus section and the log open, the log's lines scrolled to their end; the setup panel
    // open too when asked.
    bool logAtEnd = false;
    bool setupToo = false;
};

// Colour mode on, notes, system common and channel 1 on: an on button fills with the accent unless
// its custom colours apply, a channel button in colour mode with its channel's colour.
void Prepare(tessolvik::ViewModel::OneView& m, bool open) {
    for (sp::ViewModel::CollapsibleView* s : {&m.displayPlusSection, &m.logSection, &m.setupSection})
        s->expanded = open;
    m.notesButton.value.value = true;
    m.systemCommonButton.value.value = true;
    for (sp::ViewModel::MButton& channel : m.channelButtons)
        channel.style.useCustomColours = true;
    m.channelButtons[0].value.value = true;
}

// Too narrow for the filter group beside the action buttons: the filters in a row of their own,
// the channel buttons sharing theirs, the grid bar in two rows; the log open at its end.
Picture FilterRowPicture(int width) {
    return {
        "window_" + std::to_string(width) + "x430_plus_open",
        width,
        430,
        true,
        {
            {"PAUSE caption", Rect(width - 200, 12, 150, 22), Check::Drawn},
            {"filter row: notes on, accent", Rect(99, 51, 32, 6), Check::Colour, Accent},
            {"filter row: P/AT caption", Rect(180, 56, 30, 22), Check::Drawn},
            {"channel 1 on in colour mode", Rect(99, 95, 14, 6), Check::Colour, 0xFFE51616},
            {"channel 16 whole at the right end", Rect(width - 25, 93, 16, 36), Check::Colour, 0xFFE51664},
            {"the last log line at the foot of the log", Rect(5, 280, 200, 12), Check::Drawn},
            {"log switch: EVENT selected", Rect(width - 210, 303, 60, 6), Check::Colour, Accent},
            {"grid bar's upper row: TIME caption", Rect(10, 352, 40, 22), Check::Drawn},
        },
        true};
}

TEST(ProductWindow, PicturesShowTheSectionsCaptionsIconsAndColours) {
    const std::vector<Picture> pictures = {
        {"window_932x430",
         932,
         430,
         false,
         {
             {"spacer between the plus button and the actions", Rect(42, 5, 10, 36), Check::Empty},
             {"line under the toolbar", Rect(300, 41, 1, 8), Check::Drawn},
             {"SELECT caption", Rect(150, 12, 80, 22), Check::Drawn},
             {"settings icon", Rect(895, 9, 28, 28), Check::Drawn},
             {"file icon", Rect(9, 393, 28, 28), Check::Drawn},
             {"log icon", Rect(889, 393, 28, 28), Check::Drawn},
             {"closed filter group", Rect(53, 5, 80, 36), Check::Empty},
         }},
        {"window_932x430_open",
         932,
         430,
         true,
         {
             {"notes on, accent", Rect(99, 7, 32, 6), Check::Colour, Accent},
             {"system common on, accent while its custom colours are off", Rect(343, 7, 32, 6), Check::Colour,
              Accent},
             {"channel 1 on in colour mode", Rect(99, 51, 32, 6), Check::Colour, 0xFFE51616},
             {"channel 3 off in colour mode: outline and caption", Rect(177, 49, 36, 36), Check::Colour,
              0xFFE5B116},
             {"log switch: EVENT selected", Rect(340, 348, 60, 6), Check::Colour, Accent},
             {"log text", Rect(277, 200, 270, 30), Check::Drawn},
             {"about text", Rect(556, 270, 370, 58), Check::Drawn},
             {"no option lists in the plug-in", Rect(556, 94, 370, 120), Check::Empty},
         }},
        {"window_400x430",
         400,
         430,
         false,
         {
             {"spacer between SELECT and CLEAR", Rect(60, 5, 32, 36), Check::Empty},
             {"WAIT caption", Rect(275, 12, 44, 22), Check::Drawn},
             {"settings icon", Rect(363, 9, 28, 28), Check::Drawn},
         }},
        {"window_400x430_open",
         400,
         430,
         true,
         {{"setup panel's about text", Rect(16, 270, 370, 50), Check::Drawn}}},
        {"window_500x900",
         500,
         900,
         false,
         {
             {"settings icon", Rect(463, 9, 28, 28), Check::Drawn},
             {"log icon", Rect(457, 863, 28, 28), Check::Drawn},
         }},
        {"window_500x900_open",
         500,
         900,
         true,
         {
             {"log switch below the piano roll", Rect(290, 661, 60, 6), Check::Colour, Accent},
             {"buffer length row of the setup panel below", Rect(268, 715, 48, 36), Check::Drawn},
             {"about text where the plug-in has no device lists", Rect(10, 705, 230, 50), Check::Drawn},
         }},
        // The window a musician sees most: filters, channels and the log open, at its newest line.
        {"window_932x430_log_end",
         932,
         430,
         true,
         {
             {"channel 16 whole", Rect(697, 49, 36, 36), Check::Drawn},
             {"PAUSE caption", Rect(790, 12, 80, 22), Check::Drawn},
             {"the last log line at the foot of the log", Rect(469, 320, 200, 14), Check::Drawn},
             {"log switch: EVENT selected", Rect(720, 348, 60, 6), Check::Colour, Accent},
         },
         true},
        // The log between the piano roll and the setup panel, its lines wrapped.
        {"window_932x430_setup_log_end",
         932,
         430,
         true,
         {
             {"the last log line's wrapped end at the foot of the log", Rect(280, 318, 100, 14),
              Check::Drawn},
             {"log switch whole: EVENT selected", Rect(340, 348, 60, 6), Check::Colour, Accent},
             {"about text", Rect(556, 270, 370, 58), Check::Drawn},
         },
         true,
         true},
        FilterRowPicture(480),
        FilterRowPicture(600),
        FilterRowPicture(700),
        // The narrowest wide arrangement with the plus section open: the action buttons share
        // what the filter group leaves, and the channel row is whole.
        {"window_760x430_plus_open",
         760,
         430,
         true,
         {
             {"SELECT caption", Rect(463, 12, 56, 22), Check::Drawn},
             {"PAUSE caption", Rect(655, 12, 56, 22), Check::Drawn},
             {"channel 16 whole", Rect(697, 49, 36, 36), Check::Drawn},
         },
         true},
        // Lines that wrap, the newest in view.
        {"window_400x430_log_end",
         400,
         430,
         false,
         {
             {"the last log line at the foot of the log", Rect(5, 310, 300, 24), Check::Drawn},
             {"log switch: EVENT selected", Rect(190, 348, 60, 6), Check::Colour, Accent},
         },
         true},
    };

    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        windowtest::Window w(p.width, p.height, [&p](tessolvik::ViewModel::OneView& m) {
            Prepare(m, p.open);
            if (!p.logAtEnd)
                return;
            m.displayPlusSection.expanded = true;
            m.logSection.expanded = true;
            m.setupSection.expanded = p.setupToo;
            windowtest::ShowLogText(m, windowtest::EventLines(120), 120);
        });
        if (p.logAtEnd)
            windowtest::ScrollLogsToEnd(*w.window);
        const juce::Image image = w.picture();
        windowtest::Save(image, p.name);
        EXPECT_EQ(image.getWidth(), p.width);
        EXPECT_EQ(image.getHeight(), p.height);
        for (const Check& c : p.checks) {
            SCOPED_TRACE(c.what);
            switch (c.kind) {
            case Check::Colour:
                EXPECT_GT(CountNear(image, c.area, c.colour), 0);
                break;
            case Check::Drawn:
                EXPECT_GT(CountNotBackground(image, c.area), 0);
                break;
            case Check::Empty:
                EXPECT_EQ(CountNotBackground(image, c.area), 0);
                break;
            }
        }
    }
}

} // namespace
