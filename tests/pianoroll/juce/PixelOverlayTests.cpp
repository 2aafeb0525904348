// The overlay's own writes against what JUCE's renderer draws for the same shapes, pixel for pixel.

#include "pianoroll/juce/PixelOverlay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

using sp::View::PixelOverlay;

// A background with every pixel different, so that any difference in blending shows.
juce::Image Background(int width, int height) {
    juce::Image image(juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt(x, y,
                             juce::Colour(static_cast<juce::uint8>(x * 7), static_cast<juce::uint8>(y * 5),
                                          static_cast<juce::uint8>((x + y) * 3),
                                          static_cast<juce::uint8>(0xFF)));
    return image;
}

// The first pixel where two images differ, or empty.
std::string FirstDifference(const juce::Image& a, const juce::Image& b) {
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return "(" + std::to_string(x) + ", " + std::to_string(y) +
                       "): " + a.getPixelAt(x, y).toString().toStdString() + " by the renderer, " +
                       b.getPixelAt(x, y).toString().toStdString() + " written";
    return {};
}

// Note-like rectangles: sub-pixel widths, rows of fractional height, edges on whole pixels
// (lines they cover by nothing), some overlapping or touching others, some running past the
// right and bottom edges.
juce::RectangleList<float> Rectangles(std::uint32_t seed, float width, float height) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    juce::RectangleList<float> rects;
    const float row = height / 37.0f;
    for (int i = 0; i < 400; ++i) {
        const float x = unit(random) * width;
        const float w = i % 5 == 0 ? unit(random) * 40.0f : unit(random) * 1.5f + 0.01f;
        const float y = static_cast<float>(random() % 40) * row;
        rects.addWithoutMerging({x, y, w, row});
    }
    rects.addWithoutMerging({10.0f, 5.0f, 3.0f, 4.0f});  // whole pixels top and bottom
    rects.addWithoutMerging({13.0f, 5.0f, 2.5f, 4.0f});  // touching the one before
    rects.addWithoutMerging({12.75f, 6.5f, 0.5f, 1.0f}); // over both
    rects.addWithoutMerging({width - 2.3f, 3.3f, 10.0f, 2.2f});
    rects.addWithoutMerging({0.0f, 0.0f, width + 5.0f, 0.3f});
    return rects;
}

TEST(PixelOverlay, FilledRectanglesAreThePixelsOfTheRenderersFill) {
    const struct {
        int scale;
        juce::uint32 argb;
        std::uint32_t seed;
    } cases[] = {
        {1, 0xFF2060FF, 1}, {1, 0x802060FF, 2}, {2, 0xFFE0A020, 3}, {2, 0x80E0A020, 4}, {3, 0xFF40C040, 5},
    };
    constexpr int Width = 97;
    constexpr int Height = 61;
    for (const auto& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + ", colour " + std::to_string(c.argb));
        const juce::RectangleList<float> rects = Rectangles(c.seed, Width, Height);
        const juce::Colour colour(c.argb);
        juce::Image drawn = Background(Width * c.scale, Height * c.scale);
        {
            juce::Graphics g(drawn);
            g.addTransform(juce::AffineTransform::scale(static_cast<float>(c.scale)));
            g.setColour(colour);
            g.fillRectList(rects);
        }
        juce::Image written = Background(Width * c.scale, Height * c.scale);
        PixelOverlay overlay;
        overlay.beginOn(written, c.scale);
        ASSERT_TRUE(overlay.fillRectangles(rects, colour));
        EXPECT_EQ(FirstDifference(drawn, written), "");
    }
}

TEST(PixelOverlay, FillsOnlyWhatItCanDrawExactly) {
    juce::Image target = Background(20, 20);
    const juce::Image before = target.createCopy();
    PixelOverlay overlay;
    juce::RectangleList<float> one;
    one.addWithoutMerging({1.0f, 1.0f, 3.0f, 3.0f});
    juce::RectangleList<float> leftOfZero = one;
    leftOfZero.addWithoutMerging({-0.5f, 2.0f, 3.0f, 3.0f});
    juce::RectangleList<float> notFinite = one;
    notFinite.addWithoutMerging({std::numeric_limits<float>::quiet_NaN(), 2.0f, 3.0f, 3.0f});
    // Not writing into a target: nothing to write into.
    EXPECT_FALSE(overlay.fillRectangles(leftOfZero, juce::Colours::red));
    overlay.beginOn(target, 1);
    for (const auto* rects : {&one, &leftOfZero, &notFinite})
        EXPECT_FALSE(overlay.fillRectangles(*rects, juce::Colours::red));
    EXPECT_EQ(FirstDifference(before, target), "");
}

} // namespace
