/*
 * Counts the heap allocations made while a widget paints once it is warm, and expects none for a
 * label, a switch, a button with custom colours and a slider with automation. DiscardingContext
 * accepts every drawing call and draws nothing, so a count holds only what the paint and JUCE's
 * Graphics allocate. AllocationsOfAWarmPaint runs the paint three times to fill whatever is kept
 * between paints, then counts only a fourth paint. AllocationsOfAWarmBridgedPaint first gives the
 * view a frame and then paints it through a bridge component.
 */
#define TESSOLVIK_ALLOCATION_COUNTERS_ONLY
#include "support/AllocationCounting.h"

#include "ui/BasicWidgetViewModels.h"
#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/Label.h"
#include "ui/juce/NSwitch.h"
#include "ui/juce/Slider.h"
#include "ui/juce/V2_Widgets.h"

#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Takes every drawing call and draws nothing, so that a count holds the allocations of the
// paint and of JUCE's Graphics in front of the renderer, but none of a renderer's own (the
// software renderer copies each glyph's edge table as it draws it).
class DiscardingContext : public juce::LowLevelGraphicsContext {
public:
    // The bounds answer every clip query, so a widget sees the same clip on every paint.
    explicit DiscardingContext(juce::Rectangle<int> bounds) : _bounds(bounds) {}

    bool isVectorDevice() const override { return false; }
    void setOrigin(juce::Point<int>) override {}
    void addTransform(const juce::AffineTransform&) override {}
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    bool clipToRectangle(const juce::Rectangle<int>&) override { return true; }
    bool clipToRectangleList(const juce::RectangleList<int>&) override { return true; }
    void excludeClipRectangle(const juce::Rectangle<int>&) override {}
    void clipToPath(const juce::Path&, const juce::AffineTransform&) override {}
    void clipToImageAlpha(const juce::Image&, const juce::AffineTransform&) override {}
    // The intersection is worked out against the fixed bounds, so a paint that skips areas outside
    // the clip takes the same path it takes on screen.
    bool clipRegionIntersects(const juce::Rectangle<int>& area) override { return _bounds.intersects(area); }
    juce::Rectangle<int> getClipBounds() const override { return _bounds; }
    bool isClipEmpty() const override { return false; }
    void saveState() override {}
    void restoreState() override {}
    void beginTransparencyLayer(float) override {}
    void endTransparencyLayer() override {}
    void setFill(const juce::FillType&) override {}
    void setOpacity(float) override {}
    void setInterpolationQuality(juce::Graphics::ResamplingQuality) override {}
    void fillRect(const juce::Rectangle<int>&, bool) override {}
    void fillRect(const juce::Rectangle<float>&) override {}
    void fillRectList(const juce::RectangleList<float>&) override {}
    void fillPath(const juce::Path&, const juce::AffineTransform&) override {}
    void drawImage(const juce::Image&, const juce::AffineTransform&) override {}
    void drawLine(const juce::Line<float>&) override {}
    // The font is stored because Graphics reads it back through getFont. That function returns a
    // reference, so the font has to live in this object.
    void setFont(const juce::Font& font) override { _font = font; }
    const juce::Font& getFont() override { return _font; }
    void drawGlyph(int, const juce::AffineTransform&) override {}

private:
    juce::Rectangle<int> _bounds;
    juce::Font _font;
};

// The allocations of the last of a few paints: the first ones warm JUCE's cache of laid-out
// texts and whatever the widget keeps between paints.
std::size_t AllocationsOfAWarmPaint(const std::function<void(juce::Graphics&)>& paint, int width,
                                    int height) {
    // The context is declared before g, so it outlives the Graphics drawing into it.
    DiscardingContext context({0, 0, width, height});
    juce::Graphics g(context);
    for (int warm = 0; warm < 3; ++warm)
        paint(g);
    // The counting scope covers only the fourth paint. The count is read while that scope is still
    // open.
    testsupport::CountingAllocations counting;
    paint(g);
    return testsupport::allocationCount;
}

std::size_t AllocationsOfAWarmBridgedPaint(AbstractUI::ViewBase& view, int width, int height) {
    // The frame is set before the bridge is made from the view.
    view.setFrame({0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)});
    AbstractUI::AbstractUIComponent bridge(&view);
    return AllocationsOfAWarmPaint([&](juce::Graphics& g) { bridge.paint(g); }, width, height);
}

TEST(PaintAllocations, ALabelMakesNoFontOrTextOfItsOwn) {
    // Longer than any string kept inside its object, so a conversion per paint would show.
    AbstractUI::ViewModel::Label model("a label whose text is longer than a short string", 14.0f);
    AbstractUI::View::Label label(model);
    EXPECT_EQ(AllocationsOfAWarmBridgedPaint(label, 300, 24), 0u);
}

TEST(PaintAllocations, ASwitchMakesNoFontOrTextsOfItsOwn) {
    AbstractUI::ViewModel::NSwitch model({"first segment text", "second segment text", "third segment text"});
    AbstractUI::View::NSwitch view(model);
    EXPECT_EQ(AllocationsOfAWarmBridgedPaint(view, 300, 26), 0u);
}

TEST(PaintAllocations, AButtonWithCustomColoursMakesNoFontTextOrColourOfItsOwn) {
    sp::ViewModel::MButton model("a button caption of some length", true, "");
    model.style.useCustomColours = true;
    model.style.colour = "0xFF00A0FF";
    model.style.onTextColour = "0xFF000000";
    model.style.offTextColour = "0xFFE0E0E0";
    model.style.fontSize = 13.0f;
    sp::View::MButton button(model);
    button.setBounds(0, 0, 240, 36);
    // Each state is counted on its own: the value is set and fired, and pending messages are
    // pumped so that anything the action posts lands before the warm paints.
    for (const bool value : {false, true}) {
        SCOPED_TRACE(value);
        model.value.value = value;
        model.value.action();
        tessolvik::test::PumpPendingMessages();
        EXPECT_EQ(AllocationsOfAWarmPaint([&](juce::Graphics& g) { button.paint(g); }, 240, 36), 0u);
    }
}

TEST(PaintAllocations, ASliderKeepsItsCurveTextAndColourBetweenPaints) {
    AbstractUI::ViewModel::Slider model;
    model.name = "a slider name of some length";
    model.useCustomColour = true;
    model.colour = "0xFF00A0FF";
    model.showAutomation.value = true;
    for (std::size_t i = 0; i < model.automation.points.size(); ++i) {
        const float t = static_cast<float>(i) / 127.0f;
        model.automation.points[i] = {t, 0.5f + 0.4f * std::sin(t * 6.283f)};
    }
    AbstractUI::View::Slider slider(model);
    // Upright text and the curve, on a vertical slider.
    EXPECT_EQ(AllocationsOfAWarmBridgedPaint(slider, 40, 160), 0u);
}

} // namespace
