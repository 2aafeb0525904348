/*
 * Checks the embedded font data two ways: each blob, handed to JUCE as raw bytes, must parse into
 * a typeface with the expected family and style that can outline a glyph. The named-resource
 * lookup must return data, size and original filename only for an exact resource name. Every other
 * name must get null, null and a size of zero, including a name that collides under a 31 * h + c
 * hash, a null pointer, an empty string, a trailing space, another namespace's name and the
 * original filename.
 */
#include "resources/EmbeddedFonts.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>

namespace {

using namespace EmbeddedFonts;

TEST(EmbeddedFonts, EachTypefaceLoadsFromItsDataUnderItsNames) {
    struct Case {
        const char* data;
        int size;
        int fileSize;
        const char* family;
        const char* style;
    };
    const Case cases[] = {
        {Barlow::BarlowMedium_ttf, Barlow::BarlowMedium_ttfSize, 98244, "Barlow", "Medium"},
        {IBMPlex::IBMPlexMonoRegular_ttf, IBMPlex::IBMPlexMonoRegular_ttfSize, 133796, "IBM Plex Mono",
         "Regular"},
        {IBMPlex::IBMPlexMonoMedium_ttf, IBMPlex::IBMPlexMonoMedium_ttfSize, 134956, "IBM Plex Mono",
         "Medium"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + c.style);
        ASSERT_NE(c.data, nullptr);
        // The size reported beside the data must equal the font file's byte count, so a truncated
        // or mismatched blob fails here before it is parsed.
        EXPECT_EQ(c.size, c.fileSize);
        const auto typeface = juce::Typeface::createSystemTypefaceFor(c.data, static_cast<size_t>(c.size));
        // JUCE returns null when it cannot parse the bytes; the assertion stops this case before
        // the null is dereferenced.
        ASSERT_NE(typeface, nullptr);
        EXPECT_EQ(typeface->getName(), c.family);
        EXPECT_EQ(typeface->getStyle(), c.style);
        // A face that loaded but maps no glyphs would draw nothing.
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions("M", glyphs, offsets);
        // Asserted rather than expected, since glyphs[0] below would be out of range if "M" mapped
        // to nothing.
        ASSERT_EQ(glyphs.size(), 1);
        juce::Path outline;
        EXPECT_TRUE(typeface->getOutlineForGlyph(glyphs[0], outline));
        EXPECT_FALSE(outline.isEmpty());
    }
}

// The hash by which resource names were once told apart: 31 * h + c over the signed bytes.
std::uint32_t NameHash(const char* text) {
    std::uint32_t h = 0;
    for (; *text != 0; ++text)
        h = 31u * h + static_cast<std::uint32_t>(static_cast<signed char>(*text));
    return h;
}

// "tf" and "uG" add the same to the hash (116 * 31 + 102 == 117 * 31 + 71).
const char* const kCollidesWithMedium = "IBMPlexMonoMedium_tuG";

TEST(EmbeddedFonts, NamedResourcesAreFoundByTheirExactNameOnly) {
    // Without this collision, the kCollidesWithMedium case would prove nothing about lookup by
    // hash.
    ASSERT_EQ(NameHash(kCollidesWithMedium), NameHash("IBMPlexMonoMedium_ttf"));

    struct Case {
        const char* name;
        const char* data;
        int size;
        const char* filename;
    };
    const Case cases[] = {
        {"IBMPlexMonoRegular_ttf", IBMPlex::IBMPlexMonoRegular_ttf, IBMPlex::IBMPlexMonoRegular_ttfSize,
         "IBMPlexMono-Regular.ttf"},
        {"IBMPlexMonoMedium_ttf", IBMPlex::IBMPlexMonoMedium_ttf, IBMPlex::IBMPlexMonoMedium_ttfSize,
         "IBMPlexMono-Medium.ttf"},
        {kCollidesWithMedium, nullptr, 0, nullptr},
        {nullptr, nullptr, 0, nullptr},
        {"", nullptr, 0, nullptr},
        {"IBMPlexMonoMedium", nullptr, 0, nullptr},
        {"IBMPlexMonoMedium_ttf ", nullptr, 0, nullptr},
        {"BarlowMedium_ttf", nullptr, 0, nullptr},
        {"IBMPlexMono-Medium.ttf", nullptr, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name == nullptr ? "null" : c.name);
        // Starting at -1 means a miss passes only if the lookup itself writes 0.
        int size = -1;
        EXPECT_EQ(IBMPlex::getNamedResource(c.name, size), c.data);
        EXPECT_EQ(size, c.size);
        // EXPECT_STREQ counts two null pointers as equal, so a miss passes only when no filename
        // is returned.
        EXPECT_STREQ(IBMPlex::getNamedResourceOriginalFilename(c.name), c.filename);
    }
}

} // namespace
