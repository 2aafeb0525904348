/*
 * Tests sp::EaseFunctorFactory and EaseFunctorClass. The named curves are checked against
 * hand-worked values, and the list of names is checked to be complete and sorted. Further tests
 * cover the edges of Step and BounceOut, the fallback for unknown names, sampled tables and tables
 * given by the caller. EaseFunctorClass is checked to keep its sampled table when set again with
 * the same name.
 */
#include "automata/EaseFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// One check: the curve name, the input t and the expected output.
struct EasePoint {
    std::string name;
    float t;
    float expected;
};

// Values worked out by hand from each curve's closed form.
std::vector<EasePoint> const kEasePoints{
    {"Hold", 0.7f, 0.0f},
    {"Step", 0.5f, 0.0f},
    {"Step", 0.75f, 1.0f},
    {"Linear", 0.3f, 0.3f},
    {"Linear", -0.5f, 0.0f},
    {"Linear", 1.5f, 1.0f},
    {"QuadIn", 0.5f, 0.25f},
    {"QuadOut", 0.5f, 0.75f},
    {"QuadInOut", 0.25f, 0.125f},
    {"QuadInOut", 0.75f, 0.875f},
    {"CubicIn", 0.5f, 0.125f},
    {"CubicOut", 0.5f, 0.875f},
    {"CubicInOut", 0.25f, 0.0625f},
    {"CubicInOut", 0.75f, 0.9375f},
    {"SineIn", 0.5f, 0.29289322f},
    {"SineOut", 0.5f, 0.70710678f},
    {"SineInOut", 0.25f, 0.14644661f},
    {"SineInOut", 0.5f, 0.5f},
    {"ExpIn", 0.5f, 0.03125f},
    {"ExpOut", 0.5f, 0.96875f},
    {"ExpInOut", 0.25f, 0.015625f},
    {"ExpInOut", 0.75f, 0.984375f},
    {"CircIn", 0.6f, 0.2f},
    {"CircOut", 0.4f, 0.8f},
    {"CircInOut", 0.25f, 0.06698730f},
    {"CircInOut", 0.75f, 0.93301270f},
    {"ElasticIn", 0.5f, -0.02209709f},
    {"ElasticOut", 0.5f, 1.02209709f},
    {"ElasticOut", 0.15f, 1.35246350f},
    {"ElasticInOut", 0.25f, -0.01104854f},
    {"ElasticInOut", 0.75f, 1.01104854f},
    {"BackIn", 0.5f, -0.08769750f},
    {"BackOut", 0.5f, 1.08769750f},
    {"BackInOut", 0.25f, -0.09968184f},
    {"BackInOut", 0.75f, 1.09968184f},
    {"BounceOut", 0.2f, 0.3025f},
    {"BounceOut", 0.5f, 0.71875f},
    {"BounceOut", 6.0f / 11.0f, 0.7f},
    {"BounceOut", 0.95f, 0.973f},
    {"BounceIn", 0.5f, 0.28125f},
    {"BounceInOut", 0.25f, 0.140625f},
    {"BounceInOut", 0.75f, 0.859375f},
};

// The 2e-6 tolerance allows for float rounding in the curves built from sines, powers and roots.
TEST(EaseFunctions, EveryCurveAtChosenPoints) {
    for (auto const& point : kEasePoints) {
        auto const fn = sp::EaseFunctorFactory::Create(point.name);
        EXPECT_NEAR(fn(point.t), point.expected, 2e-6f) << point.name << " at " << point.t;
    }
}

// Besides the end values, every name must appear at least once in kEasePoints, so a new curve
// without a hand-checked point fails here. Hold stays at 0 even at t = 1, and ExpIn at 0 must be
// exactly 0.
TEST(EaseFunctions, EveryCurveRunsFromZeroToOne) {
    auto const names = sp::EaseFunctorFactory::Names();
    ASSERT_EQ(names.size(), 27u);
    EXPECT_EQ(names.front(), "BackIn");
    EXPECT_EQ(names.back(), "Step");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (auto const& name : names) {
        auto const fn = sp::EaseFunctorFactory::Create(name);
        EXPECT_NEAR(fn(0.0f), 0.0f, 1e-6f) << name;
        EXPECT_NEAR(fn(1.0f), name == "Hold" ? 0.0f : 1.0f, 1e-6f) << name;
        std::vector<EasePoint> tested;
        for (auto const& point : kEasePoints)
            if (point.name == name)
                tested.push_back(point);
        EXPECT_FALSE(tested.empty()) << name << " has no chosen point";
    }
    EXPECT_EQ(sp::EaseFunctorFactory::Create("ExpIn")(0.0f), 0.0f);
}

// Step's jump lies just above 0.5: 0.5 gives 0 and the next float up gives 1. BounceOut gives 1
// both at each listed x and just below it, so its pieces meet without a jump.
TEST(EaseFunctions, StepAndBounceBoundaries) {
    auto const step = sp::EaseFunctorFactory::Create("Step");
    EXPECT_EQ(step(0.5f), 0.0f);
    EXPECT_EQ(step(std::nextafter(0.5f, 1.0f)), 1.0f);

    auto const bounce = sp::EaseFunctorFactory::Create("BounceOut");
    for (float x : {4.0f / 11.0f, 8.0f / 11.0f, 0.9f}) {
        EXPECT_NEAR(bounce(x), 1.0f, 1e-5f) << x;
        EXPECT_NEAR(bounce(std::nextafter(x, 0.0f)), 1.0f, 1e-5f) << x;
    }
}

// Names match case-sensitively. linear and the empty name fall back to a curve that returns its
// input unclamped, while Linear clamps to 0..1.
TEST(EaseFunctions, UnknownNamesGiveTheUnclampedIdentity) {
    EXPECT_EQ(sp::EaseFunctorFactory::Create("linear")(1.5f), 1.5f);
    EXPECT_EQ(sp::EaseFunctorFactory::Create("")(-0.25f), -0.25f);
    EXPECT_EQ(sp::EaseFunctorFactory::Create("Linear")(1.5f), 1.0f);
    EXPECT_EQ(sp::EaseFunctorFactory::Create("Linear")(-0.5f), 0.0f);
}

// CreateCached samples the curve at n evenly spaced points and reads entry trunc((n - 1) * t)
// without blending neighbours. Inputs below 0 or NaN read entry 0, and inputs above 1 read the
// last entry.
TEST(EaseFunctions, SampledTableLooksUpWithoutInterpolation) {
    auto const cached = sp::EaseFunctorFactory::CreateCached("QuadIn", 5); // samples at 0, 1/4, 1/2, 3/4, 1
    EXPECT_EQ(cached.size(), 5u);
    EXPECT_EQ(cached.table(), (std::vector<float>{0.0f, 0.0625f, 0.25f, 0.5625f, 1.0f}));
    EXPECT_EQ(cached(0.6f), 0.25f); // entry trunc(4 * 0.6) = 2
    EXPECT_EQ(cached(1.0f), 1.0f);
    EXPECT_EQ(cached(-1.0f), 0.0f);
    EXPECT_EQ(cached(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(cached(7.0f), 1.0f);

    // A table of one point holds only the value at 0, and a table of zero points also gives 0,
    // whatever the input.
    auto const single = sp::EaseFunctorFactory::CreateCached("CubicOut", 1);
    EXPECT_EQ(single(0.9f), 0.0f);
    EXPECT_EQ(sp::EaseFunctorFactory::CreateCached("CubicOut", 0)(0.9f), 0.0f);
}

// The given table replaces the named curve, with the index rounded down from (size - 1) * t.
// Example: with three entries, 0.49 gives 0.98, so entry 0; 0.5 gives exactly 1, so entry 1.
TEST(EaseFunctions, CallerTableIsUsedAsGiven) {
    auto const lut = sp::EaseFunctorFactory::CreateWithLUT("Linear", {0.0f, 10.0f, 20.0f});
    EXPECT_EQ(lut.size(), 3u);
    EXPECT_EQ(lut(0.49f), 0.0f);
    EXPECT_EQ(lut(0.5f), 10.0f);
    EXPECT_EQ(lut(1.0f), 20.0f);

    auto const empty = sp::EaseFunctorFactory::CreateWithLUT("Linear", {});
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty(0.5f), 0.0f);
}

TEST(EaseFunctions, ClassKeepsItsCurveForTheSameName) {
    sp::EaseFunctorClass ease;
    EXPECT_EQ(ease.name(), "Linear");
    EXPECT_EQ(ease.fn()(2.0f), 1.0f);

    ease.set("QuadIn", true);
    float const sampled = ease.fn()(0.3f); // entry trunc(1023 * 0.3) = 306 of the 1024-point table
    EXPECT_FLOAT_EQ(sampled, (306.0f / 1023.0f) * (306.0f / 1023.0f));
    EXPECT_NE(sampled, 0.3f * 0.3f);

    ease.set("QuadIn", false); // same name: the table stays
    EXPECT_EQ(ease.fn()(0.3f), sampled);

    // A new name replaces the sampled table; with sampling off, CubicIn is computed exactly.
    ease.set("CubicIn", false);
    EXPECT_EQ(ease.name(), "CubicIn");
    EXPECT_FLOAT_EQ(ease.fn()(0.5f), 0.125f);

    // A vector makes a caller table named LUT. With two entries, 0.5 gives trunc(1 * 0.5) = 0, so
    // the first value.
    ease.set(std::vector<float>{1.0f, 2.0f});
    EXPECT_EQ(ease.name(), "LUT");
    EXPECT_EQ(ease.fn()(0.5f), 1.0f);
    EXPECT_EQ(ease.fn()(1.0f), 2.0f);
}

} // namespace
