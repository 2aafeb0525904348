/*
 * Checks the debug text a dynamic view model gives, and how ScrollViewProcess frames its single
 * content from the model's width and height, the frame it is given and an optional measured
 * content. FrameRecorder stands in for the layout delegate: it reports one element, ignores
 * visibility, and keeps each index and frame it is given. WrappingContent answers a height for a
 * width as 12000 divided by the width, or nothing when measures is false, and records each width
 * asked.
 */
#include "ui/DynamicViewModel.h"
#include "ui/ScrollViewProcess.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using sp::LayoutValue;
using sp::ViewModel::Dynamic;

// The cases show which parts each kind prints: vertical with 2 elements prints a type and a count,
// horizontal and view with none print no count, stack and scroll print a count but no type, and
// none prints only type and size. A ratio prints with six decimals and an x.
TEST(DynamicDebugText, NamesKindElementsSizeAndSubViews) {
    struct Case {
        std::uint8_t kind;
        std::string name;
        LayoutValue size;
        std::size_t elements, subViews;
        std::string text;
    };
    const Case cases[] = {
        {Dynamic::Vertical, "", LayoutValue::Pixels(10), 2, 1,
         "type: vertical; element count: 2; name: ; size: 10px; subviews: 1"},
        {Dynamic::Horizontal, "bar", LayoutValue::Ratio(1.5f), 0, 1,
         "type: horizontal; name: bar; size: 1.500000x; subviews: 1"},
        {Dynamic::View, "", LayoutValue::Fill(), 0, 0, "type: view; name: ; size: fill; subviews: 0"},
        {Dynamic::Stack, "", LayoutValue::Fill(), 3, 1, "element count: 3; name: ; size: fill; subviews: 1"},
        {Dynamic::Scroll, "", LayoutValue::Fill(), 1, 1, "element count: 1; name: ; size: fill; subviews: 1"},
        {Dynamic::None, "ignored", LayoutValue::Percent(50), 4, 4, "type: none; size: 50%"},
    };
    for (const Case& c : cases) {
        Dynamic model;
        model.kind = c.kind;
        model.name = c.name;
        model.size = c.size;
        EXPECT_EQ(sp::ViewModel::DynamicDebugText(&model, c.elements, c.subViews), c.text);
    }
    EXPECT_EQ(sp::ViewModel::DynamicDebugText(nullptr, 0, 0), "bad view model");
}

struct FrameRecorder : sp::ILayoutProcessDelegate {
    std::uint64_t getElementCount() override { return 1; }
    void setElementVisible(const std::uint64_t&, const bool&) override {}
    void setElementFrame(const std::uint64_t& index, const sp::Frame& frame) override {
        indices.push_back(index);
        frames.push_back(frame);
    }
    std::vector<std::uint64_t> indices;
    std::vector<sp::Frame> frames;
};

TEST(ScrollViewProcess, SizesTheContentFromTheModelLessTheScrollBar) {
    struct Case {
        LayoutValue width, height;
        sp::Frame frame;
        sp::Frame content;
    };
    // The content is 10 less than the width (Fill of 300 gives 290, 500 pixels give 490); a height
    // of Fill takes the frame's 200, Percent(50) gives 100, pixels stand as given, and the
    // content's origin is 0, 0 even in a frame at 5, 5.
    const Case cases[] = {
        {LayoutValue::Fill(), LayoutValue::Pixels(400), {0, 0, 300, 200}, {0, 0, 290, 400}},
        {LayoutValue::Fill(), LayoutValue::Fill(), {5, 5, 300, 200}, {0, 0, 290, 200}},
        {LayoutValue::Pixels(500), LayoutValue::Percent(50), {0, 0, 300, 200}, {0, 0, 490, 100}},
    };
    for (const Case& c : cases) {
        sp::ViewModel::ScrollViewDynamic model;
        model.width = c.width;
        model.height = c.height;
        sp::ScrollViewProcess process(&model.width, &model.height);
        FrameRecorder recorder;
        process.setDelegate(recorder);
        process.updateForFrame(c.frame);
        ASSERT_EQ(recorder.frames.size(), 1u);
        EXPECT_EQ(recorder.indices[0], 0u);
        EXPECT_EQ(recorder.frames[0], c.content);
    }
}

// A text that wraps: its height at a width, and the widths it was asked about.
struct WrappingContent : sp::IContentHeight {
    std::optional<float> contentHeightForWidth(float width) override {
        asked.push_back(width);
        return measures ? std::optional<float>(12000.0f / width) : std::nullopt;
    }
    bool measures = true;
    std::vector<float> asked;
};

TEST(ScrollViewProcess, AContentThatMeasuresItselfReplacesAPixelHeight) {
    struct Case {
        const char* name;
        LayoutValue height;
        bool measures;
        float contentHeight;
    };
    // Only a pixel height gives way to the measure, asked at the content's width: 12000 / 290 is
    // about 41.4; with no measure 400 stays, and Fill still fills 200.
    const Case cases[] = {
        {"an estimate in pixels gives way to the measure at the content's width", LayoutValue::Pixels(400),
         true, 12000.0f / 290.0f},
        {"a content without a measure keeps the pixels", LayoutValue::Pixels(400), false, 400.0f},
        {"a filling height is not an estimate: it fills", LayoutValue::Fill(), true, 200.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sp::ViewModel::ScrollViewDynamic model;
        model.height = c.height;
        sp::ScrollViewProcess process(&model.width, &model.height);
        WrappingContent content;
        content.measures = c.measures;
        process.setMeasuredContent(&content);
        FrameRecorder recorder;
        process.setDelegate(recorder);
        process.updateForFrame({0, 0, 300, 200});
        ASSERT_FALSE(recorder.frames.empty());
        EXPECT_EQ(recorder.frames.back(), (sp::Frame{0, 0, 290, c.contentHeight}));
    }

    // Without the content the model's pixels hold again.
    sp::ViewModel::ScrollViewDynamic model;
    model.height = LayoutValue::Pixels(400);
    sp::ScrollViewProcess process(&model.width, &model.height);
    WrappingContent content;
    process.setMeasuredContent(&content);
    process.setMeasuredContent(nullptr);
    FrameRecorder recorder;
    process.setDelegate(recorder);
    process.updateForFrame({0, 0, 300, 200});
    ASSERT_EQ(recorder.frames.size(), 1u);
    EXPECT_EQ(recorder.frames[0].h, 400.0f);
    // The content was set and cleared before any layout, so it was never asked.
    EXPECT_TRUE(content.asked.empty());
}

TEST(ScrollViewProcess, AFrameWithoutAreaOrADelegateFramesNothing) {
    sp::ViewModel::ScrollViewDynamic model;
    sp::ScrollViewProcess process(&model.width, &model.height);
    process.updateForFrame({0, 0, 300, 200});
    // Without a delegate nothing is framed, but the frame is kept: setting a delegate then lays it
    // out at once, giving the one frame counted below.
    EXPECT_EQ(process.getLastFrame(), (sp::Frame{0, 0, 300, 200})) << "a later delegate is laid out in it";

    FrameRecorder recorder;
    process.setDelegate(recorder);
    EXPECT_EQ(recorder.frames.size(), 1u);
    // A frame with zero or negative width or height frames nothing, and updateAgain reuses that
    // last frame, so the model's new height lays out nothing either.
    for (const sp::Frame frame : {sp::Frame{0, 0, 0, 200}, sp::Frame{0, 0, 300, 0}, sp::Frame{0, 0, -5, 100}})
        process.updateForFrame(frame);
    EXPECT_EQ(recorder.frames.size(), 1u);

    model.height = LayoutValue::Pixels(1000);
    process.updateAgain();
    EXPECT_EQ(recorder.frames.size(), 1u) << "the last frame had no area";
}

} // namespace
