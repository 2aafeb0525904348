/*
 * Tests the locale-independent number text routines. ReadLeadingFloat parses the float at the
 * start of a text and reports whether one was read. Fixed and Shortest write numbers in positional
 * notation. The read cases are also checked against std::strtof in the C locale, and Shortest's
 * output is read back to confirm that it round-trips.
 */
#include "core/NumberText.h"

#include "support/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using sp::NumberText::Fixed;
using sp::NumberText::ReadLeadingFloat;

// One parsing case: the text, whether a number should be read, and the value expected afterwards.
// 7.0f is the seed the test writes first, so it marks an output left untouched.
struct ReadCase {
    const char* text;
    bool read;
    float value;
};

// Each case also holds against the C library's strtof in the C locale.
const ReadCase kReadCases[] = {
    {"0.5", true, 0.5f},
    {"  \t\n+.25x", true, 0.25f},
    {"-1.5@SineIn", true, -1.5f},
    {"1e2px", true, 100.0f},
    {"1e+px", true, 1.0f},
    {"0x10px", true, 16.0f},
    {"-0X1.8p1x", true, -3.0f},
    {"0xgpx", true, 0.0f},
    {"1,5", true, 1.0f},
    {"3", true, 3.0f},
    {"", false, 7.0f},
    {"abc", false, 7.0f},
    {"+-5", false, 7.0f},
    {"--5", false, 7.0f},
    {"- 5", false, 7.0f},
    {".px", false, 7.0f},
    {"1e50", false, 7.0f},
    {"-1e50", false, 7.0f},
};

TEST(NumberText, ReadsTheLeadingNumberByTheCRules) {
    for (const auto& c : kReadCases) {
        float value = 7.0f;
        EXPECT_EQ(ReadLeadingFloat(c.text, value), c.read) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';

        char* end = nullptr;
        // strtof runs for every case but is compared only where a read is expected. For
        // out-of-range inputs such as "1e50", ReadLeadingFloat reports failure and leaves the
        // value alone.
        const float expected = std::strtof(c.text, &end);
        if (c.read) {
            EXPECT_EQ(value, expected) << "strtof reads \"" << c.text << "\" otherwise";
        }
    }
}

TEST(NumberText, ReadsInfinityAndNotANumberAsTheCLibraryDoes) {
    float value = 0.0f;
    ASSERT_TRUE(ReadLeadingFloat("-inf", value));
    EXPECT_TRUE(std::isinf(value) && value < 0.0f);
    ASSERT_TRUE(ReadLeadingFloat("nan", value));
    EXPECT_TRUE(std::isnan(value));
}

TEST(NumberText, WritesFixedDigits) {
    EXPECT_EQ(Fixed(0.1f, 6), "0.100000");
    EXPECT_EQ(Fixed(-0.5, 6), "-0.500000");
    EXPECT_EQ(Fixed(2.0, 0), "2");
    EXPECT_EQ(Fixed(1e30f, 0), "1000000015047466219876688855040");
    // The largest double has 309 integer digits. With the sign, the point and six decimals that
    // makes 317 characters.
    EXPECT_EQ(Fixed(-1.7976931348623157e308, 6).size(), 317u);
}

TEST(NumberText, WritesTheShortestFixedTextThatReadsBack) {
    EXPECT_EQ(sp::NumberText::Shortest(0.1f), "0.1");
    EXPECT_EQ(sp::NumberText::Shortest(-2.0f), "-2");
    // The values cover rounding near one, a tiny negative, the smallest denormal float and the
    // largest float of each sign. None of them may switch to exponent notation.
    for (const float value : {0.1234567f, 1.0000001f, -1e-7f, 1.401298e-45f, 3.4028235e38f, -3.4028235e38f}) {
        const std::string text = sp::NumberText::Shortest(value);
        EXPECT_EQ(text.find('e'), std::string::npos) << text;
        float back = 0.0f;
        EXPECT_TRUE(ReadLeadingFloat(text, back) && back == value) << text;
    }
}

// The program's own texts must not change with a locale the host process sets.
TEST(NumberText, IgnoresADecimalCommaLocale) {
    testsupport::DecimalCommaLocale comma;
    // The helper may fail to install a decimal-comma locale, in which case the test is skipped
    // rather than passing vacuously.
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma is available or can be compiled here";
    float value = 0.0f;
    ASSERT_TRUE(ReadLeadingFloat("0.25", value));
    EXPECT_EQ(value, 0.25f);
    EXPECT_EQ(Fixed(0.25, 6), "0.250000");
}

} // namespace
