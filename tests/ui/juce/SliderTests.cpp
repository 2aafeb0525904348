/*
 * Tests the slider view in three ways: the pure BarRectangle geometry, the pixels it paints for
 * bar, track, disabled veil and name, and how hits, double clicks and releases change its view
 * model and fire its signals. The fixture sets a 40 to 320 range with a default of 120. It records
 * the model's changed, reset and held signals as text in firing order, so each test checks both
 * the value and the sequence of signals.
 */
#include "ui/juce/Slider.h"

#include "ui/juce/CommonColorScheme.h"

#include "WidgetTestSupport.h"
#include "core/Bindings.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using AbstractUI::View::Slider;
using tessolvik::test::Bridged;
using tessolvik::test::MouseAt;
using tessolvik::test::PixelAt;

// The horizontal rows fit a bar inset 2.5 on every side whose width is 0.5 + 94.5·v, so half gives
// 0.5 + 47.25 = 47.75, and v = 7 gives the same full width as 1. Vertical bars keep their bottom
// edge at 97.5: a quarter gives y 74.125 and height 23.375.
TEST(Slider, BarRectangles) {
    const struct {
        const char* what;
        int w, h;
        float v;
        bool bipolar;
        juce::Rectangle<float> bar;
    } cases[] = {
        {"horizontal half", 100, 20, 0.5f, false, {2.5f, 2.5f, 47.75f, 15.0f}},
        {"horizontal empty", 100, 20, 0.0f, false, {2.5f, 2.5f, 0.5f, 15.0f}},
        {"horizontal full", 100, 20, 1.0f, false, {2.5f, 2.5f, 95.0f, 15.0f}},
        {"horizontal beyond", 100, 20, 7.0f, false, {2.5f, 2.5f, 95.0f, 15.0f}},
        {"vertical full", 20, 100, 1.0f, false, {2.5f, 2.5f, 15.0f, 95.0f}},
        {"vertical quarter", 20, 100, 0.25f, false, {2.5f, 74.125f, 15.0f, 23.375f}},
        {"vertical empty", 20, 100, 0.0f, false, {2.5f, 98.0f, 15.0f, -0.5f}},
        {"bipolar up", 40, 100, 0.75f, true, {2.5f, 25.25f, 35.0f, 22.25f}},
        {"bipolar down", 40, 100, 0.25f, true, {2.5f, 51.0f, 35.0f, 22.25f}},
        {"bipolar middle", 40, 100, 0.5f, true, {2.5f, 51.0f, 35.0f, -2.0f}},
        {"bipolar horizontal", 100, 20, 1.0f, true, {2.5f, 1.0f, 95.0f, 6.5f}},
        {"tiny horizontal", 5, 4, 1.0f, false, {2.5f, 2.5f, 0.0f, -1.0f}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Slider::BarRectangle(c.w, c.h, c.v, c.bipolar), c.bar) << c.what;
}

TEST(Slider, DrawsItsBarOverTheTrack) {
    const AbstractUI::ColorScheme& scheme = AbstractUI::ColorScheme::instance();
    const juce::uint32 bar = scheme.background.brighter(1.0f).getARGB();
    const juce::uint32 track = scheme.background.brighter(0.33f).getARGB();
    // The bar and track colours are pinned to fixed ARGB values, so a change to the scheme's
    // background shows up here before any pixel check.
    EXPECT_EQ(bar, 0xFF8F8F8Fu);
    EXPECT_EQ(track, 0xFF575757u);
    const struct {
        const char* what;
        int w, h;
        float v;
        bool bipolar;
        juce::Point<int> onBar, onTrack;
    } cases[] = {
        {"horizontal", 100, 20, 0.5f, false, {25, 10}, {75, 10}},
        {"vertical", 20, 100, 0.25f, false, {10, 85}, {10, 50}},
        {"bipolar up", 40, 100, 0.75f, true, {20, 35}, {20, 60}},
        {"bipolar down", 40, 100, 0.25f, true, {20, 60}, {20, 35}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AbstractUI::ViewModel::Slider model;
        model.normalised = c.v;
        model.bipolar = c.bipolar;
        Slider view(model);
        Bridged shown(view, c.w, c.h);
        const juce::Image picture = shown.picture();
        EXPECT_EQ(PixelAt(picture, c.onBar.x, c.onBar.y), bar);
        EXPECT_EQ(PixelAt(picture, c.onTrack.x, c.onTrack.y), track);

        // Only the model is disabled, with no new frame set, and the next picture of the same
        // bridged view already shows the veil.
        model.enabled = false;
        const juce::Colour veiled(PixelAt(shown.picture(), c.onBar.x, c.onBar.y));
        EXPECT_LT(veiled.getRed(), 0x40) << "a disabled slider is veiled in the background colour";
    }
}

TEST(Slider, DrawsItsNameAlongItsLongerSide) {
    for (const auto& [w, h, rotated] : {std::tuple{30, 140, true}, {80, 80, false}, {140, 30, false}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        AbstractUI::ViewModel::Slider model;
        model.name = "TEMPO";
        model.textSize = 14;
        Slider view(model);
        Bridged shown(view, w, h);
        // Text pixels only: the bar is empty and the frame's edge is left out.
        const juce::Rectangle<int> text = tessolvik::test::InkBounds(
            shown.picture(), [](juce::Colour c) { return c.getAlpha() == 255 && c.getRed() > 0xA0; });
        // Clipping the ink to the frame inset by 4 pixels keeps the frame edge out, so only the
        // name's pixels decide its orientation and centre; on a 30 x 140 slider the name must come
        // out taller than wide.
        const juce::Rectangle<int> inner = text.getIntersection({4, 4, w - 8, h - 8});
        ASSERT_FALSE(inner.isEmpty());
        EXPECT_EQ(inner.getHeight() > inner.getWidth(), rotated) << inner.toString();
        EXPECT_NEAR(inner.getCentreX(), w / 2, 3);
        EXPECT_NEAR(inner.getCentreY(), h / 2, 3);
    }
}

struct SliderFixture : testing::Test {
    SliderFixture() {
        model.minimum = 40.0f;
        model.maximum = 320.0f;
        model.defaultValue = 120.0f;
        // held starts true so that a release can be seen clearing it and firing the held action.
        model.held.value = true;
    }

    void hit(float x, float y) {
        sp::Hit h;
        h.x = x;
        h.y = y;
        h.id = 1;
        view.onHitDown(h);
    }

    AbstractUI::ViewModel::Slider model;
    Slider view{model};
    std::vector<std::string> fired;
    sp::ConnectTo changed{model.changed, [this] { fired.push_back("changed"); }};
    sp::ConnectTo reset{model.reset, [this] { fired.push_back("reset"); }};
    sp::ConnectTo released{model.held.action, [this] { fired.push_back("released"); }};
};

TEST_F(SliderFixture, HitsSetThePositionAlongTheLongerSide) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        sp::Frame frame;
        float x, y;
        bool compress;
        float v;
    } cases[] = {
        {{0, 0, 100, 20}, 0.9f, 0.5f, false, 0.9f},  {{0, 0, 100, 20}, 0.9f, 0.5f, true, 1.0f},
        {{0, 0, 100, 20}, 0.425f, 0.5f, true, 0.5f}, {{0, 0, 100, 20}, -0.5f, 0.5f, false, 0.0f},
        {{0, 0, 100, 20}, 1.5f, 0.5f, false, 1.0f},  {{0, 0, 20, 100}, 0.9f, 0.25f, false, 0.75f},
        {{0, 0, 20, 100}, 0.5f, -2.0f, false, 1.0f}, {{0, 0, 20, 20}, 0.5f, 0.1f, false, 0.9f},
    };
    // Hit positions are fractions of the frame. On a 100 x 20 frame, x 0.9 gives 0.9, or 1.0 with
    // compressHits, where 0.425 already reaches the middle. On a 20 x 100 frame, y 0.25 gives 0.75
    // because the top is the maximum, and a 20 x 20 frame is read along y too. Positions outside
    // the frame clamp to 0 or 1.
    for (const auto& c : cases) {
        model.compressHits = c.compress;
        view.setFrame(c.frame);
        model.normalised = 0.3f;
        fired.clear();
        hit(c.x, c.y);
        EXPECT_FLOAT_EQ(model.normalised.load(), c.v)
            << c.frame.w << " x " << c.frame.h << " at " << c.x << "," << c.y;
        EXPECT_EQ(fired, std::vector<std::string>{"changed"});
    }

    fired.clear();
    model.normalised = 0.3f;
    hit(nan, nan);
    EXPECT_FLOAT_EQ(model.normalised.load(), 0.3f) << "a position that is not a number moves nothing";
    EXPECT_TRUE(fired.empty());
}

TEST_F(SliderFixture, DoubleClickResetsToTheDefaultAndReleaseClearsHeld) {
    view.onHitDouble(sp::Hit());
    // The default 120 in the 40 to 320 range is (120 - 40) / 280 = 0.2857143.
    EXPECT_FLOAT_EQ(model.normalised.load(), 0.2857143f);
    view.onHitUp(sp::Hit());
    EXPECT_FALSE(model.held.value.load());
    EXPECT_EQ(fired, (std::vector<std::string>{"changed", "reset", "released"}));

    fired.clear();
    model.normalised = 0.5f;
    // With maximum equal to minimum the default has no position, so the double click changes
    // nothing and fires no signal.
    model.maximum = model.minimum;
    view.onHitDouble(sp::Hit());
    EXPECT_EQ(model.normalised.load(), 0.5f) << "a range without width has no default position";
    EXPECT_TRUE(fired.empty());
}

TEST_F(SliderFixture, DisabledIgnoresPressesAndDoubleClicksButNotReleases) {
    model.enabled = false;
    view.setFrame({0, 0, 100, 20});
    model.normalised = 0.3f;
    hit(0.9f, 0.5f);
    view.onHitDouble(sp::Hit());
    // A release still reaches a disabled slider, so held can be cleared.
    view.onHitUp(sp::Hit());
    EXPECT_EQ(model.normalised.load(), 0.3f);
    EXPECT_EQ(fired, std::vector<std::string>{"released"});
}

} // namespace
