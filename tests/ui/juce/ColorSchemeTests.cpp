/*
 * Tests the process-wide ColorScheme singleton and the shared CommonLookAndFeel. The first two
 * tests check the scheme's starting colours and constants and how colour texts are made opaque.
 * The fixture tests check the fallback for monospaced fonts and how updateColorScheme passes the
 * scheme to JUCE's colour scheme, colour ids and typeface lookup. Tests that change the singleton
 * use the ColorSchemeChanges fixture. It saves accent and background when it is built and restores
 * them in TearDown, so tests that run later see the starting scheme.
 */
#include "ui/juce/CommonColorScheme.h"

#include <gtest/gtest.h>

namespace {

using AbstractUI::ColorScheme;
using Scheme = juce::LookAndFeel_V4::ColourScheme;

// Restores the process-wide scheme and default look-and-feel that a test changes.
class ColorSchemeChanges : public testing::Test {
protected:
    // Restores the fields before calling updateColorScheme, so the look-and-feel takes the
    // restored colours rather than the ones the test set.
    void TearDown() override {
        ColorScheme& s = ColorScheme::instance();
        s.accent = _accent;
        s.background = _background;
        s.monoTypeface = nullptr;
        AbstractUI::DefaultCommonLookAndFeel().updateColorScheme();
        // Passing nullptr makes JUCE go back to its own built-in default look-and-feel.
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

private:
    // Member initialisers run when the fixture is built, before the test body changes the
    // singleton, so these hold the values to restore.
    const juce::Colour _accent = ColorScheme::instance().accent;
    const juce::Colour _background = ColorScheme::instance().background;
};

TEST(ColorScheme, StartsWithItsOwnColoursAndConstants) {
    const ColorScheme& s = ColorScheme::instance();
    // Each colour is paired with its expected ARGB word and compared through getARGB, so the alpha
    // must match too.
    const std::pair<juce::Colour, juce::uint32> colours[] = {
        {s.background, 0xFF202020}, {s.accent, 0xFF5020FF},
        {s.foreground, 0xFFE0E0E0}, {s.highlightedForeground, 0xFFE0E0E0},
        {s.fill, 0xFFC0C0C0},       {s.highlightedFill, 0xFFB8B8E6},
        {s.dim, 0xFFA0A0A0},        {s.darkBackground, 0xFF151515},
    };
    for (const auto& [colour, argb] : colours)
        EXPECT_EQ(colour.getARGB(), argb);
    EXPECT_EQ(s.fontSize, 14u);
    EXPECT_EQ(s.cornerRadius, 5.0f);
    EXPECT_NE(s.typeface, nullptr);
    EXPECT_EQ(s.monoTypeface, nullptr);
    // instance hands back the same object on every call.
    EXPECT_EQ(&ColorScheme::instance(), &s);
}

TEST(ColorScheme, ColourTextsAreMadeOpaque) {
    // Whether the text gives no alpha, a partial alpha or a full one, the result has full alpha
    // and the same colour bytes.
    EXPECT_EQ(ColorScheme::OpaqueColour("0x00A0FF").getARGB(), 0xFF00A0FFu);
    EXPECT_EQ(ColorScheme::OpaqueColour("0x8000A0FF").getARGB(), 0xFF00A0FFu);
    EXPECT_EQ(ColorScheme::OpaqueColour("0xff00A0FF").getARGB(), 0xFF00A0FFu);
}

TEST_F(ColorSchemeChanges, MonospacedFontsFallBackToTheInterfaceTypeface) {
    ColorScheme& s = ColorScheme::instance();
    // With no monoTypeface set, a request for a monospaced font gets the interface typeface at the
    // requested height.
    EXPECT_EQ(s.font(12.0f, true).getTypefacePtr(), s.typeface);
    EXPECT_EQ(s.font(12.0f, true).getHeight(), 12.0f);
    // Any monospaced typeface will do; TearDown sets the field back to null.
    s.monoTypeface = juce::Font(juce::Font::getDefaultMonospacedFontName(), 10.0f, 0).getTypefacePtr();
    EXPECT_EQ(s.font(12.0f, true).getTypefacePtr(), s.monoTypeface);
    EXPECT_EQ(s.font(12.0f).getTypefacePtr(), s.typeface);
}

TEST_F(ColorSchemeChanges, EditorSetUpFeedsTheLookAndFeelAndJucesColourIds) {
    ColorScheme& s = ColorScheme::instance();
    // The expected colours below are derived from these two settings and from the scheme's other
    // starting colours.
    s.accent = ColorScheme::OpaqueColour("0xff00A0FF");
    s.background = ColorScheme::OpaqueColour("0xFF202020");
    AbstractUI::CommonLookAndFeel& lookAndFeel = AbstractUI::DefaultCommonLookAndFeel();
    EXPECT_EQ(&AbstractUI::DefaultCommonLookAndFeel(), &lookAndFeel);
    lookAndFeel.updateColorScheme();
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);

    // The first round checks the first update. The second round runs after updateColorScheme is
    // called again at the end of the first round and checks that a repeated update gives the same
    // results.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first update" : "second update");
        juce::LookAndFeel& current = juce::LookAndFeel::getDefaultLookAndFeel();
        ASSERT_EQ(&current, &lookAndFeel);
        const Scheme scheme = lookAndFeel.getCurrentColourScheme();
        const std::pair<Scheme::UIColour, juce::uint32> entries[] = {
            {Scheme::windowBackground, 0xFF202020}, {Scheme::widgetBackground, 0xFF202020},
            {Scheme::menuBackground, 0xFF202020},   {Scheme::outline, 0xFF00A0FF},
            {Scheme::defaultText, 0xFFE0E0E0},      {Scheme::defaultFill, 0xFFC0C0C0},
            {Scheme::highlightedText, 0xFFE0E0E0},  {Scheme::highlightedFill, 0xFFB8B8E6},
            {Scheme::menuText, 0xFFE0E0E0},
        };
        for (const auto& [entry, argb] : entries)
            EXPECT_EQ(scheme.getUIColour(entry).getARGB(), argb) << "entry " << entry;

        // JUCE colour ids are resolved through the default look-and-feel, which was set to this
        // one above.
        const std::pair<int, juce::uint32> ids[] = {
            {juce::ResizableWindow::backgroundColourId, 0xFF202020},
            {juce::TextEditor::backgroundColourId, 0xFF202020},
            {juce::TextEditor::textColourId, 0xFFE0E0E0},
            {juce::TextEditor::outlineColourId, 0xFF00A0FF},
            {juce::TextEditor::highlightedTextColourId, 0xFFE0E0E0},
            {juce::Label::textColourId, 0xFFE0E0E0},
        };
        for (const auto& [id, argb] : ids)
            EXPECT_EQ(current.findColour(id).getARGB(), argb) << "colour id " << id;
        EXPECT_EQ(current.getTypefaceForFont(juce::Font(12.0f)), s.typeface)
            << "the interface typeface is the default sans-serif one";
        lookAndFeel.updateColorScheme();
    }
}

} // namespace
