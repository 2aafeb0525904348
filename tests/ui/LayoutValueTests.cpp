/*
 * Tests LayoutValue (Pixels, Ratio, Percent, Fill) and FlatLayoutData, whose calculate turns a
 * list of values and a total length into one size per value. A parameterised table holds the
 * expected sizes for each layout case; other tests check the counts and sums the calculation
 * relies on. The text tests check three things: writing whole numbers without decimals, and
 * reading by the C string-to-float rules while refusing unit-less or non-finite text. The same
 * reading and writing must also hold under a locale with a decimal comma.
 */
#include "ui/LayoutValue.h"

#include "support/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numeric>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using sp::FlatLayoutData;
using sp::LayoutValue;

struct CalculateCase {
    const char* name;
    std::vector<LayoutValue> values;
    float total;
    bool allowOverflow;
    std::vector<float> expected;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const CalculateCase& c, std::ostream* os) {
    *os << c.name;
}

class CalculateTable : public ::testing::TestWithParam<CalculateCase> {};

TEST_P(CalculateTable, GivesTheExpectedSizes) {
    const auto& c = GetParam();
    const FlatLayoutData data{c.values};
    const auto sizes = data.calculate(c.total, c.allowOverflow);
    ASSERT_EQ(sizes.size(), c.expected.size());
    for (std::size_t i = 0; i < sizes.size(); ++i)
        EXPECT_FLOAT_EQ(sizes[i], c.expected[i]) << "entry " << i;
}

const auto P = LayoutValue::Pixels;
const auto R = LayoutValue::Ratio;
const auto Pc = LayoutValue::Percent;
const auto F = LayoutValue::Fill;

// Worked cases: three fills in 100 get whole 33s, and the last takes the remainder. With pixels
// 300 and a fill in 200, overflow gives the fill -100; without overflow the pixels shrink to 200
// and the fill gets 0. With F, R1, R3 in 300, each fill and each ratio counts as one share of 100.
// The fill takes one, and the two ratio shares, 200, split 1:3. A type outside the four known
// kinds gets 0.
INSTANTIATE_TEST_SUITE_P(
    FlatLayoutData, CalculateTable,
    ::testing::Values(
        CalculateCase{"empty", {}, 100, true, {}},
        CalculateCase{"three fills share 100", {F(), F(), F()}, 100, true, {33, 33, 33.999996f}},
        CalculateCase{"two fills share 101", {F(), F()}, 101, true, {50, 51}},
        CalculateCase{"pixels and ratios", {P(100), R(1), R(3)}, 300, true, {100, 50, 150}},
        CalculateCase{"pixels only leave the rest over", {P(10), P(20)}, 100, true, {10, 20}},
        CalculateCase{"overflow allowed", {P(300), F()}, 200, true, {300, -100}},
        CalculateCase{"overflow shrinks fixed sizes", {P(300), F()}, 200, false, {200, 0}},
        CalculateCase{"zero ratios get nothing", {R(0), R(0)}, 100, true, {0, 0}},
        CalculateCase{"one ratio takes the rest", {P(40), R(2)}, 100, true, {40, 60}},
        CalculateCase{
            "percentages round with carry", {Pc(33.3f), Pc(33.3f), Pc(33.4f)}, 100, true, {33, 33, 34}},
        CalculateCase{"fill and ratio count one share each", {F(), R(1), R(3)}, 300, true, {100, 50, 150}},
        CalculateCase{"unknown kind is zero",
                      {LayoutValue{static_cast<LayoutValue::Type>(7), 50}, F()},
                      100,
                      true,
                      {0, 100}}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so every other
        // character becomes '_'.
        std::string name = info.param.name;
        for (auto& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Negative raw sizes (fixed sizes overflowing the total) must still add up to the total.
TEST(FlatLayoutDataCalculate, NegativeFractionalSizesStillAddUpToTheTotal) {
    // The 150.5 pixels are cut to 150, so the fills split -50 evenly and the three sizes still sum
    // to 100.
    const FlatLayoutData data{{P(150.5f), F(), F()}};
    const auto sizes = data.calculate(100, true);
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_FLOAT_EQ(sizes[0], 150);
    EXPECT_FLOAT_EQ(sizes[1], -25);
    EXPECT_FLOAT_EQ(sizes[2], -25);

    const FlatLayoutData many{{P(97.3f), F(), R(1.7f), F(), R(0.4f)}};
    const auto more = many.calculate(-13.9f, true);
    EXPECT_NEAR(std::accumulate(more.begin(), more.end(), 0.0f), -13.9f, 1e-4f);
    // Every size but the last is whole; the last absorbs the fractional remainder so the sum stays
    // exact.
    for (std::size_t i = 0; i + 1 < more.size(); ++i)
        EXPECT_EQ(more[i], std::floor(more[i])) << "entry " << i << " is not whole";
}

TEST(FlatLayoutData, CountsAndSums) {
    // Two fills, and two ratios summing 3.5. getPixelSum(200) adds the 10 pixels to 50 percent of
    // 200, giving 110.
    const FlatLayoutData data{{F(), R(1.5f), P(10), Pc(50), R(2), F()}};
    EXPECT_EQ(data.getFillCount(), 2u);
    EXPECT_EQ(data.getRatioValueCount(), 2u);
    EXPECT_FLOAT_EQ(data.getRatioValueLength(), 3.5f);
    EXPECT_FLOAT_EQ(data.getPixelSum(200), 110);
}

TEST(LayoutValueText, WritesWholeNumbersWithoutDecimals) {
    EXPECT_EQ(LayoutValue::Fill().toString(), "fill");
    EXPECT_EQ(P(408).toString(), "408px");
    EXPECT_EQ(R(1.5f).toString(), "1.500000x");
    EXPECT_EQ(Pc(-12.5f).toString(), "-12%");
    EXPECT_EQ(R(2).toString(), "2x");
    // A large whole number is written with all its integer digits, never in exponent form.
    EXPECT_EQ(P(1e30f).toString(), "1000000015047466219876688855040px");
}

TEST(LayoutValueText, ReadsEveryKind) {
    struct Case {
        const char* text;
        LayoutValue expected;
    };
    // Reading follows the C string-to-float rules. The longest number prefix is used, so "1e+px",
    // "1,5px" and "0xgpx" read 1, 1 and 0, and "10%px" reads 10 with the trailing unit px.
    const Case cases[] = {
        {"12.5px", P(12.5f)},
        {"50%", Pc(50)},
        {"2x", R(2)},
        {" 7px", P(7)},
        {"-3.25x", R(-3.25f)},
        {"10%px", P(10)},
        // The C string-to-float rules: white space, a plus sign, hexadecimal and partial numbers.
        {"\t\n+.25x", R(0.25f)},
        {"0x10px", P(16)},
        {"-0X1.8p1x", R(-3)},
        {"0xgpx", P(0)},
        {"1e+px", P(1)},
        {"1,5px", P(1)},
    };
    for (const auto& c : cases) {
        LayoutValue v = P(99);
        EXPECT_TRUE(v.fromString(c.text)) << c.text;
        EXPECT_EQ(v, c.expected) << c.text;
    }
    LayoutValue fill = P(99);
    EXPECT_TRUE(fill.fromString("fill"));
    EXPECT_EQ(fill.type, LayoutValue::Type::Fill);
    EXPECT_EQ(fill.value, 99) << "fill keeps the old number";
}

TEST(LayoutValueText, RefusesTextsThatAreNotSizes) {
    for (const char* text :
         {"px", "12", "abc%", "", "x", "fill ", "1e40px", "+-5px", "--5px", "- 5px", ".px"}) {
        LayoutValue v = R(4);
        EXPECT_FALSE(v.fromString(text)) << '"' << text << '"';
        EXPECT_EQ(v, R(4)) << text;
    }
}

TEST(LayoutValueText, RefusesNonFiniteNumbers) {
    // Infinity and NaN in any spelling the C rules read are refused, leaving the old value.
    for (const char* text : {"infpx", "inf%", "-infinityx", "nanpx", "NAN%", "-nan(1)x"}) {
        LayoutValue v = P(4);
        EXPECT_FALSE(v.fromString(text)) << text;
        EXPECT_EQ(v, P(4)) << text;
    }
}

// Layout texts are the program's own format: a host's locale must not change how they read.
TEST(LayoutValueText, ReadsAndWritesTheSameUnderADecimalCommaLocale) {
    // The guard switches to a decimal-comma locale while it lives; the test is skipped when no
    // such locale can be set.
    testsupport::DecimalCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma is available or can be compiled here";

    struct Case {
        const char* text;
        LayoutValue expected;
    };
    // A point is still read as the decimal separator, and writing still uses a point, regardless
    // of the host locale.
    const Case cases[] = {
        {"0.5x", R(0.5f)}, {"12.5px", P(12.5f)}, {" 33.25%", Pc(33.25f)}, {"1e2px", P(100)}};
    for (const auto& c : cases) {
        LayoutValue v = P(99);
        EXPECT_TRUE(v.fromString(c.text)) << c.text;
        EXPECT_EQ(v, c.expected) << c.text;
    }
    EXPECT_EQ(R(1.5f).toString(), "1.500000x");
    EXPECT_EQ(Pc(-0.25f).toString(), "0%");
    EXPECT_EQ(P(1e30f).toString(), "1000000015047466219876688855040px");
}

TEST(LayoutValueText, RoundTripsThroughText) {
    // Negative pixels and fractional ratios and percentages must come back equal after toString
    // and fromString.
    for (const auto& v : {P(408), R(1.5f), Pc(33.25f), LayoutValue::Fill(), P(-20)}) {
        LayoutValue back = R(0);
        ASSERT_TRUE(back.fromString(v.toString())) << v.toString();
        EXPECT_EQ(back, v) << v.toString();
    }
}

} // namespace
