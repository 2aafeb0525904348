#include "pianoroll/ElementGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>

namespace {

using namespace sp::ElementGeometry;
using Value = sp::PianoRollDisplayBuffer::ContinuousElement::Value;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

TEST(SelectionBand, WholePixelsBetweenTheEndsTiesToEven) {
    EXPECT_EQ(SelectionBand(true, 0.6f, 0.2f, 1000.0f, 100.0f), (IntRect{200, 0, 400, 100}));
    // 2.5 rounds to 2 and 1.5 to 2.
    EXPECT_EQ(SelectionBand(true, 0.025f, 0.04f, 100.0f, 36.0f), (IntRect{2, 0, 2, 36}));
    EXPECT_EQ(SelectionBand(true, 0.0f, 1.0f, 932.0f, 430.0f), (IntRect{0, 0, 932, 430}));

    EXPECT_FALSE(SelectionBand(false, 0.2f, 0.6f, 1000.0f, 100.0f));
    EXPECT_FALSE(SelectionBand(true, 0.4f, 0.4f, 1000.0f, 100.0f));
    // Fractions that are not finite numbers, from a loaded state, draw no band.
    for (const float bad : {NaN, Inf, -Inf}) {
        EXPECT_FALSE(SelectionBand(true, bad, 0.5f, 1000.0f, 100.0f));
        EXPECT_FALSE(SelectionBand(true, 0.5f, bad, 1000.0f, 100.0f));
    }
    // Far outside the view: still a defined rectangle.
    const auto wide = SelectionBand(true, -1.0e30f, 1.0e30f, 1000.0f, 100.0f);
    ASSERT_TRUE(wide);
    EXPECT_LT(wide->x, 0);
    EXPECT_GT(wide->x + wide->width, 1000);
}

TEST(DragOutline, OnlyWhilePressedOnTheMainViewAndNotOverTheWholeWidth) {
    EXPECT_EQ(DragOutline(true, 0.2f, 0.6f, false, true, 0.6f, 0.2f, 1000.0f, 100.0f),
              (IntRect{200, 0, 400, 100}));
    EXPECT_FALSE(DragOutline(true, 0.2f, 0.6f, false, false, 0.6f, 0.2f, 1000.0f, 100.0f));
    EXPECT_FALSE(DragOutline(true, 0.2f, 0.6f, true, true, 0.6f, 0.2f, 1000.0f, 100.0f));
    EXPECT_FALSE(DragOutline(true, 0.0f, 1.0f, false, true, 0.6f, 0.2f, 1000.0f, 100.0f));
    EXPECT_FALSE(DragOutline(true, 0.3f, 0.3f, false, true, 0.6f, 0.2f, 1000.0f, 100.0f));
    EXPECT_FALSE(DragOutline(true, 0.2f, 0.6f, false, true, NaN, 0.2f, 1000.0f, 100.0f));
}

TEST(MarkerRows, BoxesFromTheBottomAndTheSystemCommonBoxesOnlyFromSixtyPixels) {
    struct Case {
        float height;
        int systemCommon, realtime, sysEx;
        bool systemCommonBoxes;
    };
    // In the 36-point overview the realtime boxes start above the layer.
    for (const Case& c : {Case{430.0f, 370, 390, 410, true}, Case{60.0f, 0, 20, 40, true},
                          Case{50.0f, -10, 10, 30, false}, Case{36.0f, -24, -4, 16, false}}) {
        const MarkerRowLayout sc = MarkerRowLayoutOf(MarkerRow::SystemCommon, c.height);
        const MarkerRowLayout rt = MarkerRowLayoutOf(MarkerRow::Realtime, c.height);
        const MarkerRowLayout sx = MarkerRowLayoutOf(MarkerRow::SysEx, c.height);
        EXPECT_EQ(sc.boxTop, c.systemCommon) << c.height;
        EXPECT_EQ(rt.boxTop, c.realtime) << c.height;
        EXPECT_EQ(sx.boxTop, c.sysEx) << c.height;
        EXPECT_EQ(sc.boxes, c.systemCommonBoxes) << c.height;
        EXPECT_TRUE(rt.boxes && sx.boxes);
        EXPECT_FALSE(sc.linesOverBoxes);
        EXPECT_TRUE(rt.linesOverBoxes && sx.linesOverBoxes);
        EXPECT_EQ(std::string() + sc.letter + rt.letter + sx.letter, "CRS");
    }
}

TEST(MarkerRows, ColumnsTruncatedOncePerPixelWithoutNonFinitePositions) {
    EXPECT_EQ(MarkerColumns({{0.0f}, {0.1009f}, {0.1001f}, {NaN}, {0.5f}, {Inf}, {0.9999f}}, 100.0f),
              (std::vector<int>{0, 10, 50, 99}));
    EXPECT_TRUE(MarkerColumns({}, 100.0f).empty());
}

TEST(LanePoints, LevelRunsFlatOverWideGapsAndThinsBelowOnePixel) {
    // Positions on 64 pixels, exact in float.
    const float w = 64.0f, h = 100.0f;
    // 30 pixels apart: each point at the level of the value before it.
    EXPECT_EQ(LanePoints({{0.0625f, 0.5f}, {0.53125f, 1.0f}, {1.0f, 0.0f}}, w, h, true),
              (std::vector<Point>{{4.0f, 50.0f}, {34.0f, 50.0f}, {64.0f, 0.0f}}));
    // 10 pixels apart: each at its own level.
    EXPECT_EQ(LanePoints({{0.125f, 0.5f}, {0.28125f, 1.0f}, {0.4375f, 0.0f}}, w, h, true),
              (std::vector<Point>{{8.0f, 50.0f}, {18.0f, 0.0f}, {28.0f, 100.0f}}));
    // A pair whose earlier value lies less than a pixel after the earlier value of the last
    // pair used is passed over (on 64 pixels: from 8.5 and 8.75 after 8).
    EXPECT_EQ(
        LanePoints({{0.125f, 0.5f}, {0.1328125f, 0.25f}, {0.13671875f, 0.75f}, {0.25f, 0.0f}, {0.5f, 1.0f}},
                   w, h, true),
        (std::vector<Point>{{8.0f, 50.0f}, {8.5f, 75.0f}, {32.0f, 0.0f}}));
}

TEST(LanePoints, OneValueOrAHiddenChannelGiveOnlyTheStart) {
    EXPECT_EQ(LanePoints({{0.5f, 0.5f}}, 100.0f, 100.0f, true), (std::vector<Point>{{50.0f, 50.0f}}));
    EXPECT_EQ(LanePoints({{0.1f, 0.5f}, {0.2f, 1.0f}}, 100.0f, 100.0f, false),
              (std::vector<Point>{{10.0f, 50.0f}}));
    EXPECT_TRUE(LanePoints({}, 100.0f, 100.0f, true).empty());
    EXPECT_TRUE(LanePoints({{NaN, 0.5f}, {0.2f, 1.0f}}, 100.0f, 100.0f, true).empty());
}

// What a stroke of half-thickness h covers per column, found by walking each segment in tiny
// steps: the reference the per-column reduction must agree with.
std::map<int, std::pair<float, float>> SampledSpans(const std::vector<Point>& points, int width, float h) {
    std::map<int, std::pair<float, float>> spans;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point a = points[i - 1];
        const Point b = points[i];
        constexpr int Steps = 20000;
        for (int k = 0; k <= Steps; ++k) {
            const float t = static_cast<float>(k) / Steps;
            const float x = a.x + (b.x - a.x) * t;
            const float y = a.y + (b.y - a.y) * t;
            if (x < 0.0f || x >= static_cast<float>(width))
                continue;
            const auto [span, added] = spans.try_emplace(static_cast<int>(std::floor(x)), y - h, y + h);
            if (!added)
                span->second = {std::min(span->second.first, y - h), std::max(span->second.second, y + h)};
        }
    }
    return spans;
}

TEST(LaneColumnSpans, AgreeWithTheSampledStrokeOnRandomLanes) {
    std::mt19937 random(15);
    constexpr int Width = 120;
    for (int lane = 0; lane < 40; ++lane) {
        // Dense lanes (many points per pixel), sparse ones and ones running past both edges.
        const float spread = lane % 3 == 0 ? 4.0f : lane % 3 == 1 ? 30.0f : 300.0f;
        std::uniform_real_distribution<float> step(0.0f, spread);
        std::uniform_real_distribution<float> level(0.0f, 430.0f);
        std::vector<Point> points;
        float x = lane % 3 == 2 ? -90.0f : 0.3f;
        for (int i = 0; i < 200 && x < Width + 60; ++i, x += step(random))
            points.push_back({x, level(random)});
        const auto expected = SampledSpans(points, Width, 1.0f);
        const auto spans = LaneColumnSpans(points, Width, 1.0f);
        ASSERT_EQ(spans.size(), expected.size()) << "lane " << lane;
        for (const ColumnSpan& span : spans) {
            const auto found = expected.find(span.column);
            ASSERT_NE(found, expected.end()) << "lane " << lane << " column " << span.column;
            // Sampling misses at most a step's rise at a column's edge.
            EXPECT_NEAR(span.top, found->second.first, 0.1f) << "lane " << lane << " column " << span.column;
            EXPECT_NEAR(span.bottom, found->second.second, 0.1f)
                << "lane " << lane << " column " << span.column;
        }
        EXPECT_TRUE(std::is_sorted(spans.begin(), spans.end(), [](const ColumnSpan& a, const ColumnSpan& b) {
            return a.column < b.column;
        }));
    }
}

TEST(LaneColumnSpans, NothingToStrokeOrOutsideTheLayer) {
    EXPECT_TRUE(LaneColumnSpans({}, 100, 1.0f).empty());
    EXPECT_TRUE(LaneColumnSpans({{5.0f, 10.0f}}, 100, 1.0f).empty());
    EXPECT_TRUE(LaneColumnSpans({{5.0f, 10.0f}, {50.0f, 10.0f}}, 0, 1.0f).empty());
    EXPECT_TRUE(LaneColumnSpans({{-50.0f, 10.0f}, {-1.0f, 10.0f}}, 100, 1.0f).empty());
    EXPECT_TRUE(LaneColumnSpans({{100.0f, 5.0f}, {200.0f, 5.0f}}, 100, 1.0f).empty());
    // A vertical step within one column: one span over the whole rise.
    const auto step = LaneColumnSpans({{3.5f, 10.0f}, {3.5f, 40.0f}}, 100, 1.0f);
    ASSERT_EQ(step.size(), 1u);
    EXPECT_EQ(step[0].column, 3);
    EXPECT_FLOAT_EQ(step[0].top, 9.0f);
    EXPECT_FLOAT_EQ(step[0].bottom, 41.0f);
    // Points that are not finite numbers, or far off the layer, break no column.
    const auto broken =
        LaneColumnSpans({{0.5f, 10.0f}, {NaN, 20.0f}, {1.5f, Inf}, {2.5f, 10.0f}, {1.0e30f, 10.0f}}, 4, 1.0f);
    ASSERT_EQ(broken.size(), 2u);
    EXPECT_EQ(broken[0].column, 2);
    EXPECT_EQ(broken[1].column, 3);
    EXPECT_FLOAT_EQ(broken[1].top, 9.0f);
}

TEST(LaneLabels, BoxLeftOfTheFirstPointAndImageAtThePixelScale) {
    EXPECT_EQ(LabelBox({100.0f, 50.0f}), (IntRect{70, 40, 30, 20}));
    EXPECT_EQ(LabelBox({10.7f, 5.9f}), (IntRect{0, -5, 30, 20}));
    EXPECT_EQ(LabelBox({NaN, NaN}), (IntRect{0, -10, 30, 20}));
    EXPECT_EQ(LabelImageSize(1.0f), (IntRect{0, 0, 30, 20}));
    EXPECT_EQ(LabelImageSize(2.0f), (IntRect{0, 0, 60, 40}));
    EXPECT_EQ(LabelImageSize(1.5f), (IntRect{0, 0, 45, 30}));
    EXPECT_FALSE(LabelImageSize(0.04f));
    EXPECT_FALSE(LabelImageSize(NaN));
}

} // namespace
