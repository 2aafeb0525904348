// Widgets and the bridge given sizes and points that are not finite or far beyond any screen.
// Built with clang's -fsanitize=undefined, these also show that nothing of it reaches JUCE's
// integer geometry.

#include "ui/juce/CommonColorScheme.h"
#include "ui/juce/CommonJUCEWidgets.h"
#include "ui/juce/V2_Widgets.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

namespace {

using tessolvik::test::Bridged;
using tessolvik::test::Snapshot;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

bool SamePixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area) {
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

bool SamePictures(const juce::Image& a, const juce::Image& b) {
    return a.getBounds() == b.getBounds() && SamePixels(a, b, a.getBounds());
}

// A text size that is not finite draws the text at the widget's default size.
TEST(OddValues, TextSizesThatAreNotFiniteDrawAtTheDefault) {
    struct Widget {
        const char* name;
        // The picture of the widget with the given text size; 0 asks for its default.
        std::function<juce::Image(float)> picture;
    };
    const Widget widgets[] = {
        {"label",
         [](float size) {
             AbstractUI::ViewModel::Label model("Label text");
             if (size != 0.0f)
                 model.fontSize = size;
             AbstractUI::View::Label view(model);
             return Bridged(view, 120, 24).picture();
         }},
        {"switch",
         [](float size) {
             AbstractUI::ViewModel::NSwitch model({"10 s", "60 s"});
             if (size != 0.0f)
                 model.textSize = size;
             AbstractUI::View::NSwitch view(model);
             return Bridged(view, 120, 26).picture();
         }},
        {"button",
         [](float size) {
             sp::ViewModel::MButton model("Button", true, "");
             model.style.fontSize = size;
             sp::View::MButton button(model);
             button.setBounds(0, 0, 90, 30);
             return Snapshot(button);
         }},
    };
    for (const Widget& w : widgets) {
        const juce::Image atDefault = w.picture(0.0f);
        for (const float odd : {NaN, Inf, -Inf}) {
            SCOPED_TRACE(testing::Message() << w.name << " " << odd);
            EXPECT_TRUE(SamePictures(w.picture(odd), atDefault));
        }
    }
}

TEST(OddValues, CurvePointsThatAreNotNumbersLeaveAGapOnly) {
    const auto picture = [](std::size_t oddPoint, std::pair<float, float> odd) {
        AbstractUI::ViewModel::Slider model;
        model.showAutomation.value = true;
        for (std::size_t i = 0; i < model.automation.points.size(); ++i) {
            const float t = static_cast<float>(i) / 127.0f;
            model.automation.points[i] = {t, t};
        }
        if (oddPoint < model.automation.points.size())
            model.automation.points[oddPoint] = odd;
        AbstractUI::View::Slider view(model);
        return Bridged(view, 128, 60).picture();
    };
    const juce::Image whole = picture(~std::size_t(0), {});
    // The curve runs from the bottom left to the top right; the half away from the point is untouched.
    const struct {
        std::size_t point;
        juce::Rectangle<int> untouched;
    } places[] = {{0, {64, 0, 64, 60}}, {96, {0, 0, 64, 60}}, {127, {0, 0, 64, 60}}};
    for (const auto& place : places)
        for (const std::pair<float, float>& odd :
             {std::pair<float, float>{NaN, 0.5f}, {0.75f, NaN}, {NaN, NaN}}) {
            SCOPED_TRACE(testing::Message() << place.point << ": " << odd.first << " " << odd.second);
            const juce::Image withOdd = picture(place.point, odd);
            EXPECT_TRUE(SamePixels(withOdd, whole, place.untouched));
            EXPECT_FALSE(SamePictures(withOdd, whole)) << "the segments beside the point are left out";
        }
}

// A range from -inf to inf makes every value's place not a number: no curve, the rest drawn.
TEST(OddValues, ACurveOverARangeThatIsNotFiniteIsLeftOut) {
    const auto picture = [](float minimum, float maximum, std::size_t points) {
        AbstractUI::ViewModel::Slider model;
        model.minimum = minimum;
        model.maximum = maximum;
        model.showAutomation.value = true;
        model.automation.points.resize(points);
        for (std::size_t i = 0; i < points; ++i)
            model.automation.points[i] = {static_cast<float>(i) / 127.0f, 0.5f};
        AbstractUI::View::Slider view(model);
        return Bridged(view, 128, 60).picture();
    };
    const juce::Image noCurve = picture(0.0f, 1.0f, 0);
    EXPECT_TRUE(SamePictures(picture(-Inf, Inf, 128), noCurve));
    EXPECT_FALSE(SamePictures(picture(0.0f, 1.0f, 128), noCurve));
}

// Bounds at the limit, added to one another as JUCE does when it repaints and intersects them,
// stay within int.
TEST(OddValues, FramesFarBeyondAnyScreenAreDrawnWithoutOverflow) {
    const sp::Frame frames[] = {
        {1e30f, 1e30f, 1e30f, 1e30f},
        {-1e30f, -1e30f, 1e30f, 1e30f},
        {0.0f, 0.0f, 3e9f, 3e9f},
    };
    for (const sp::Frame& frame : frames) {
        SCOPED_TRACE(testing::Message() << frame.x << " " << frame.y << " " << frame.w << " " << frame.h);
        AbstractUI::ViewBase root;
        AbstractUI::ViewModel::Label model("far");
        AbstractUI::View::Label far(model);
        Bridged bridge(root, 100, 100);
        root.addSubViewBase(far);
        far.setFrame(frame);
        juce::Component* child = bridge.component.getChildComponent(0);
        ASSERT_NE(child, nullptr);
        const juce::Rectangle<int> bounds = child->getBounds();
        for (const int v : {bounds.getX(), bounds.getY(), bounds.getRight(), bounds.getBottom()})
            EXPECT_LE(std::abs(v), 1 << 22);
        EXPECT_EQ(bridge.picture().getWidth(), 100);
    }
}

} // namespace
