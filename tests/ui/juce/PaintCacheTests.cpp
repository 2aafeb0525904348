/*
 * Checks that the cached text, colour and font holders used while painting give the same result as
 * a fresh conversion of their current input, even when that input changes between calls. The font
 * holder is also checked against the shared colour scheme's typefaces, which the font test swaps
 * and then puts back.
 */
#include "ui/juce/CommonColorScheme.h"
#include "ui/juce/PaintCache.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// What a paint keeps must follow its source, or a widget would draw a stale text or colour.
TEST(PaintCache, TextAndColourFollowTheirSource) {
    AbstractUI::CachedText text;
    AbstractUI::CachedColour colour;
    // The list includes a repeated input, a long text and a return to the empty text, so a holder
    // that kept a result from an earlier input would fail.
    const char* const texts[] = {"", "first", "first", "a text longer than any kept inside a string", ""};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        EXPECT_EQ(text.get(t), juce::String(t));
        EXPECT_EQ(colour.get(t), juce::Colour::fromString(t));
    }
    EXPECT_EQ(colour.get("0xFF00A0FF"), juce::Colour(0xFF00A0FFu));
    EXPECT_EQ(colour.get("0x8000A0FF"), juce::Colour(0x8000A0FFu));
}

TEST(PaintCache, FontFollowsHeightAndTheSchemesTypeface) {
    AbstractUI::ColorScheme& scheme = AbstractUI::ColorScheme::instance();
    const juce::Typeface::Ptr interface = scheme.typeface;
    const juce::Typeface::Ptr mono = scheme.monoTypeface;
    AbstractUI::CachedFont font;

    EXPECT_EQ(font.get(12.0f).getHeight(), 12.0f);
    EXPECT_EQ(font.get(16.0f).getHeight(), 16.0f);
    // A height that is not a number falls back to the scheme's font size.
    EXPECT_EQ(font.get(std::numeric_limits<float>::quiet_NaN()).getHeight(),
              static_cast<float>(scheme.fontSize));
    EXPECT_EQ(font.get(16.0f, true).getTypefacePtr(), interface) << "no monospaced face set";

    scheme.monoTypeface = juce::Font(juce::Font::getDefaultMonospacedFontName(), 10.0f, 0).getTypefacePtr();
    EXPECT_EQ(font.get(16.0f, true).getTypefacePtr(), scheme.monoTypeface);
    scheme.typeface = juce::Font(juce::Font::getDefaultSerifFontName(), 10.0f, 0).getTypefacePtr();
    EXPECT_EQ(font.get(16.0f).getTypefacePtr(), scheme.typeface);
    EXPECT_EQ(font.get(16.0f), scheme.font(16.0f));

    // The scheme is one shared instance, so its faces are restored for the tests that run after
    // this one.
    scheme.typeface = interface;
    scheme.monoTypeface = mono;
}

} // namespace
