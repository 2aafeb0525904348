#include "pianoroll/GridGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace sp::GridGeometry;
using TimeBase = sp::GridSetup::TimeBase;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected, const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-3) << what << " line " << i;
}

std::vector<float> Steps(float from, float step, int count) {
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back(from + step * static_cast<float>(i));
    return values;
}

// Every multiple of step from `from` below `to`, without the multiples of `skip`.
std::vector<float> StepsWithout(float step, float to, float skip) {
    std::vector<float> values;
    for (float x = step; x < to; x += step)
        if (std::fmod(x, skip) != 0.0f)
            values.push_back(x);
    return values;
}

TEST(TimeLines, SpreadOverTwiceTheViewAtZoomOne) {
    struct Case {
        const char* what;
        TimeBase base;
        float span;
        std::vector<float> main, subdivision;
    };
    const Case cases[] = {
        // Seconds without a base division over 10 s on a 400-pixel view: 20 main lines 40
        // pixels apart, nine subdivisions between them.
        {"10 s", {10.0f, 10.0f}, 800.0f, Steps(0.0f, 40.0f, 20), StepsWithout(4.0f, 800.0f, 40.0f)},
        // The same over 600 s thins to one main line per 60 s.
        {"600 s", {600.0f, 10.0f}, 800.0f, Steps(0.0f, 40.0f, 20), StepsWithout(4.0f, 800.0f, 40.0f)},
        // 120 BPM over 10 s: 5 bars of 4 lines.
        {"bars", {5.0f, 4.0f}, 800.0f, Steps(0.0f, 80.0f, 10), StepsWithout(20.0f, 800.0f, 80.0f)},
        // Thinned main lines still closer than two pixels: one main line.
        {"one main line", {600.0f, 10.0f}, 20.0f, {0.0f}, Steps(2.0f, 2.0f, 9)},
        // Thinned subdivisions closer than one pixel: none.
        {"no subdivisions", {600.0f, 10.0f}, 100.0f, Steps(0.0f, 5.0f, 20), {}},
    };
    for (const Case& c : cases) {
        const TimeLines lines = ComputeTimeLines(c.base, 1.0f, c.span, c.span);
        ExpectNear(lines.main, c.main, c.what);
        EXPECT_EQ(lines.subdivision, c.subdivision) << c.what;
    }
}

TEST(TimeLines, ZoomSpreadsTheLinesAndTheyRunOnToTheStripsEnd) {
    // Zoom 0.5 on a 400-pixel view: main lines 80 pixels apart, the first at 0, on to the end
    // of the 1200-pixel layer.
    const TimeLines lines = ComputeTimeLines({10.0f, 10.0f}, 0.5f, 800.0f, 1200.0f);
    ExpectNear(lines.main, Steps(0.0f, 80.0f, 15), "zoom 0.5");
    EXPECT_EQ(lines.subdivision, StepsWithout(8.0f, 1200.0f, 80.0f));
}

TEST(TimeLines, NoLinesWithoutAGrid) {
    for (const TimeBase base : {TimeBase{0.0f, 4.0f}, TimeBase{5.0f, 0.0f}, TimeBase{NaN, 4.0f},
                                TimeBase{5.0f, NaN}, TimeBase{-5.0f, 4.0f}}) {
        const TimeLines lines = ComputeTimeLines(base, 1.0f, 800.0f, 800.0f);
        EXPECT_TRUE(lines.main.empty()) << base.majorDivisions << " " << base.subdivisions;
        EXPECT_TRUE(lines.subdivision.empty());
    }
    // A zoom that is not a finite number draws as zoom 1.
    ExpectNear(ComputeTimeLines({10.0f, 10.0f}, NaN, 800.0f, 800.0f).main, Steps(0.0f, 40.0f, 20),
               "NaN zoom");
}

TEST(RowLines, OnlyWhenRowsAreAtLeastTwoPixels) {
    EXPECT_TRUE(ComputeRowLines(127, 200.0f).empty());
    ExpectNear(ComputeRowLines(25, 200.0f), Steps(0.0f, 8.0f, 25), "25 rows");
    ExpectNear(ComputeRowLines(100, 200.0f), Steps(0.0f, 2.0f, 100), "100 rows");
    EXPECT_TRUE(ComputeRowLines(0, 200.0f).empty());
}

TEST(LayerOffset, FollowsTheRecordHeadModuloOneDivision) {
    EXPECT_FLOAT_EQ(RecordHeadX(400.0f, 2.5f, 10.0f), 300.0f);
    struct Case {
        float x, majors, zoom;
        int offset;
    };
    const Case cases[] = {
        {130.0f, 10.0f, 1.0f, 10},   // divisions of 40 pixels
        {130.0f, 10.0f, 0.5f, 20},   // at zoom 0.5 the grid moves twice as fast
        {130.0f, 600.0f, 1.0f, 130}, // more divisions than pixels: no modulo
        {39.9f, 10.0f, 1.0f, 39},    // truncated
        {0.0f, 10.0f, 1.0f, 0},
    };
    for (const Case& c : cases) {
        const int layer = LayerWidth(400, c.zoom);
        EXPECT_EQ(LayerOffset(400.0f, c.x, c.majors, c.zoom, layer), c.offset) << c.x << " " << c.majors;
    }
    EXPECT_EQ(LayerWidth(400, 1.0f), 800);
    EXPECT_EQ(LayerWidth(400, 0.5f), 1200);
    EXPECT_EQ(LayerWidth(0, 0.5f), 0);
    EXPECT_EQ(LayerOffset(0.0f, 130.0f, 10.0f, 1.0f, 0), 0);
}

TEST(LayerOffset, NonFiniteValuesGiveOffsetZeroAndZoomOne) {
    const int layer = LayerWidth(400, 1.0f);
    EXPECT_EQ(LayerOffset(400.0f, RecordHeadX(400.0f, 5.0f, 0.0f), 10.0f, 1.0f, layer), 0);
    EXPECT_EQ(LayerOffset(400.0f, RecordHeadX(400.0f, NaN, 10.0f), 10.0f, 1.0f, layer), 0);
    EXPECT_EQ(LayerOffset(400.0f, Inf, 10.0f, 1.0f, layer), 0);
    EXPECT_EQ(LayerOffset(400.0f, 130.0f, NaN, 1.0f, layer), 0);
    EXPECT_EQ(LayerOffset(400.0f, 130.0f, 10.0f, NaN, layer), 10);
    EXPECT_EQ(LayerWidth(400, NaN), 800);
    EXPECT_EQ(LayerWidth(400, Inf), 800);
    EXPECT_EQ(EffectiveZoom(0.0f), 0.1f);
    EXPECT_EQ(EffectiveZoom(-Inf), 1.0f);
}

// The widest gap between neighbouring lines inside [from, to), counting the gaps to the two
// ends when withEnds.
float WidestGap(std::vector<float> lines, float from, float to, bool withEnds) {
    lines.erase(std::remove_if(lines.begin(), lines.end(), [&](float x) { return x < from || x >= to; }),
                lines.end());
    std::sort(lines.begin(), lines.end());
    if (lines.empty())
        return to - from;
    float widest = withEnds ? std::max(lines.front() - from, to - lines.back()) : 0.0f;
    for (std::size_t i = 1; i < lines.size(); ++i)
        widest = std::max(widest, lines[i] - lines[i - 1]);
    return widest;
}

TEST(LayerOffset, ZoomedInTheLayerCoversTheWholeViewAtAnyRecordHead) {
    const TimeBase bases[] = {{10.0f, 10.0f}, {4.0f, 15.0f}, {10.0f, 2.0f}, {600.0f, 10.0f},
                              {5.0f, 4.0f},   {1.25f, 4.0f}, {0.4f, 4.0f}};
    for (const int view : {400, 932}) {
        const float w = static_cast<float>(view);
        for (const float zoom : {1.0f, 0.7f, 0.5f, 0.25f, 0.1f}) {
            const int layer = LayerWidth(view, zoom);
            for (const TimeBase& base : bases) {
                const TimeLines lines = ComputeTimeLines(base, zoom, 2.0f * w, static_cast<float>(layer));
                std::vector<float> all = lines.main;
                all.insert(all.end(), lines.subdivision.begin(), lines.subdivision.end());
                const float widest = WidestGap(all, 0.0f, static_cast<float>(layer), false);
                for (int step = 0; step <= 40; ++step) {
                    const float x = w * static_cast<float>(step) / 40.0f;
                    const int offset = LayerOffset(w, x, base.majorDivisions, zoom, layer);
                    ASSERT_GE(offset, 0);
                    ASSERT_LE(offset + view, layer)
                        << view << " zoom " << zoom << " S " << base.majorDivisions;
                    // Lines run on to the layer's end: the view sees no gap wider than those between lines.
                    if (lines.main.size() >= 2) {
                        ASSERT_LE(WidestGap(all, static_cast<float>(offset),
                                            static_cast<float>(offset + view), true),
                                  widest + 1.0f)
                            << view << " zoom " << zoom << " S " << base.majorDivisions << " x " << x;
                    }
                }
            }
        }
    }
}

} // namespace
