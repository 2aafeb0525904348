/*
 * Checks the embedded icon set through one shared image factory that is filled on first use. The
 * first test requires every listed name to give a drawable inside a 24 by 24 box, drawn only in
 * black and fully recoloured when black is replaced by red. The second draws every icon under its
 * name, plus a sample line in each of three embedded typefaces, onto one sheet and writes it as
 * icons.png in TESSOLVIK_PICTURE_DIR. Render and Inspect carry the pixel checks: a drawable is
 * scaled into a transparent square image, then each pixel with any alpha is counted as black or
 * not.
 */
#include "resources/EmbeddedFonts.h"
#include "resources/EmbeddedIcons.h"
#include "ui/juce/EmbeddedImageFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The names the widgets look icons up by, in the order the application registers them.
const std::vector<std::string> kIconNames = {
    "main_edit",     "main_perform",  "slider_dice",      "settings",      "node_bypass",  "node_expand",
    "node_collapse", "node_controls", "node_editor_view", "node_color",    "node_cut",     "node_copy",
    "node_paste",    "node_delete",   "node_duplicate",   "node_insert",   "lookup_index", "lookup_time",
    "node_up",       "node_down",     "node_half",        "process_value", "process_time", "process_duration",
    "process_port",  "main_file",     "main_midi_map",    "main_midi_log"};

// The function-local factory is filled only while it is empty, so both tests share one
// registration and later calls return the same filled factory.
sp::EmbeddedImageFactory& Icons() {
    static sp::EmbeddedImageFactory factory;
    if (factory.size() == 0)
        tessolvik::RegisterEmbeddedIcons(factory);
    return factory;
}

void Draw(juce::Graphics& g, const juce::Drawable& drawable, juce::Rectangle<float> area) {
    // Scales the drawable to fit the area, keeping its proportions, centred, at full opacity.
    drawable.drawWithin(g, area, juce::RectanglePlacement::centred, 1.0f);
}

juce::Image Render(const juce::Drawable& drawable, int size) {
    // The image is ARGB and cleared, so pixels the drawable never touches keep alpha zero and
    // Inspect skips them.
    juce::Image image(juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    Draw(g, drawable, image.getBounds().toFloat());
    return image;
}

// Each painted pixel lands in exactly one of notBlack and stillBlack, so those two always add up
// to painted.
struct Ink {
    int painted = 0;    // pixels with any coverage
    int notBlack = 0;   // of those, pixels of another colour than black
    int stillBlack = 0; // of those, pixels that are black
};

Ink Inspect(const juce::Image& image) {
    Ink ink;
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            const auto colour = pixels.getPixelColour(x, y);
            // Only fully transparent pixels count as background, so a partly covered edge pixel
            // still counts as painted.
            if (colour.getAlpha() == 0)
                continue;
            ++ink.painted;
            // Only an exact zero in all three channels counts as black, so any other shade goes to
            // notBlack.
            const bool black = colour.getRed() == 0 && colour.getGreen() == 0 && colour.getBlue() == 0;
            ink.notBlack += black ? 0 : 1;
            ink.stillBlack += black ? 1 : 0;
        }
    return ink;
}

TEST(EmbeddedIcons, EveryIconMakesADrawableInBlackThatATintReplacesEntirely) {
    // The factory must hold exactly the 28 listed names, so an icon that is registered but not
    // listed fails here.
    ASSERT_EQ(Icons().size(), kIconNames.size());
    for (const auto& name : kIconNames) {
        SCOPED_TRACE(name);
        auto drawable = Icons().makeDrawable(name);
        ASSERT_NE(drawable, nullptr);
        const auto bounds = drawable->getDrawableBounds();
        EXPECT_FALSE(bounds.isEmpty());
        // Artwork stays inside its 24 by 24 box, strokes included.
        EXPECT_TRUE(juce::Rectangle<float>(0, 0, 24, 24).contains(bounds)) << bounds.toString();

        // At 48 by 48 pixels, twice the artwork box, an icon must cover more than 115 pixels (2304
        // / 20 in integer division) and use no colour but black.
        const auto plain = Inspect(Render(*drawable, 48));
        EXPECT_GT(plain.painted, 48 * 48 / 20);
        EXPECT_EQ(plain.notBlack, 0);

        // Buttons tint an icon by replacing black; no part may keep its own colour.
        drawable->replaceColour(juce::Colours::black, juce::Colours::red);
        const auto tinted = Inspect(Render(*drawable, 48));
        // Equal painted counts show that the recolour changed colour only, not coverage, and a
        // stillBlack of zero shows that no black part survived.
        EXPECT_EQ(tinted.painted, plain.painted);
        EXPECT_EQ(tinted.stillBlack, 0);
    }
}

juce::Typeface::Ptr Typeface(const char* data, int size) {
    // The int byte count is widened to the size_t that the JUCE call takes, and the typeface is
    // built from the font bytes in memory.
    return juce::Typeface::createSystemTypefaceFor(data, static_cast<size_t>(size));
}

// A sheet of every icon under its name, and a line in each typeface, for a reader to look at.
TEST(EmbeddedIcons, SheetOfIconsAndTypefacesIsWrittenToThePicturesFolder) {
    using namespace EmbeddedFonts;
    const auto barlow = juce::Font(Typeface(Barlow::BarlowMedium_ttf, Barlow::BarlowMedium_ttfSize));
    const auto plexRegular =
        juce::Font(Typeface(IBMPlex::IBMPlexMonoRegular_ttf, IBMPlex::IBMPlexMonoRegular_ttfSize));
    const auto plexMedium =
        juce::Font(Typeface(IBMPlex::IBMPlexMonoMedium_ttf, IBMPlex::IBMPlexMonoMedium_ttfSize));

    // Each icon gets a 128 pixel cell, with a 48 pixel icon placed 24 pixels below the cell top
    // and its name in a 24 pixel band starting 88 pixels down.
    constexpr int columns = 7, cell = 128, icon = 48, textHeight = 40;
    // Rounds up, so 28 icons in 7 columns give 4 rows; the height adds three 40 pixel text lines
    // and 16 pixels of margin, 8 above them and 8 below, which makes 896 by 648.
    const int rows = (static_cast<int>(kIconNames.size()) + columns - 1) / columns;
    juce::Image sheet(juce::Image::RGB, columns * cell, rows * cell + 3 * textHeight + 16, true,
                      juce::SoftwareImageType());
    juce::Graphics g(sheet);
    g.fillAll(juce::Colours::white);
    for (size_t i = 0; i < kIconNames.size(); ++i) {
        // Cells fill left to right, then down: i = 9 lands in column 2 of row 1, at (256, 128).
        const juce::Rectangle<int> area(static_cast<int>(i % columns) * cell,
                                        static_cast<int>(i / columns) * cell, cell, cell);
        const auto drawable = Icons().makeDrawable(kIconNames[i]);
        ASSERT_NE(drawable, nullptr) << kIconNames[i];
        // withSizeKeepingCentre centres a 48 pixel square in the cell, then withY moves it to 24
        // pixels below the cell top.
        Draw(g, *drawable, area.withSizeKeepingCentre(icon, icon).withY(area.getY() + 24).toFloat());
        g.setColour(juce::Colours::black);
        g.setFont(barlow.withHeight(14.0f));
        g.drawText(kIconNames[i], area.withTrimmedTop(88).withHeight(24), juce::Justification::centred);
    }
    struct Line {
        juce::Font font;
        const char* text;
    };
    const Line lines[] = {
        {barlow, "Barlow Medium: Notes, Control Change, Pitch Bend 0123456789"},
        {plexRegular, "IBM Plex Mono Regular: 00:01.250  90 3C 64  Note On"},
        {plexMedium, "IBM Plex Mono Medium:  00:01.500  80 3C 00  Note Off"},
    };
    int y = rows * cell + 8;
    for (const auto& line : lines) {
        g.setFont(line.font.withHeight(24.0f));
        g.drawText(line.text, juce::Rectangle<int>(16, y, sheet.getWidth() - 32, textHeight),
                   juce::Justification::centredLeft);
        y += textHeight;
    }

    const juce::File file = juce::File(TESSOLVIK_PICTURE_DIR).getChildFile("icons.png");
    // Succeeds as well when the folder already exists.
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    // Deleted first because FileOutputStream appends to an existing file, which would otherwise
    // keep bytes from an earlier run.
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(sheet, out));
}

} // namespace
