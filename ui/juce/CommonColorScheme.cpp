/*
 * Holds the one lazily made colour scheme, builds fonts from it, and copies its colours and
 * typeface into a JUCE look-and-feel. The look-and-feel sees later scheme changes only when
 * updateColorScheme runs again. DefaultCommonLookAndFeel prefers the shared look-and-feel over its
 * own fallback.
 */
#include "ui/juce/CommonColorScheme.h"

#include "ui/juce/SharedLookAndFeel.h"

#include <cmath>
#include <memory>

namespace AbstractUI {

namespace {

// Multiplies each colour channel by factor, truncating, and keeps alpha; for example, a channel of
// 32 times 0.6666667 gives 21.
juce::Colour Scaled(juce::Colour colour, float factor) {
    const auto scale = [factor](juce::uint8 c) { return static_cast<juce::uint8>(c * factor); };
    return juce::Colour(scale(colour.getRed()), scale(colour.getGreen()), scale(colour.getBlue()),
                        colour.getAlpha());
}

} // namespace

ColorScheme& ColorScheme::instance() {
    static ColorScheme scheme;
    return scheme;
}

juce::Colour ColorScheme::OpaqueColour(const juce::String& argbText) {
    return juce::Colour::fromString(argbText).withAlpha(static_cast<juce::uint8>(255));
}

// darkBackground reads background, so it relies on background being declared first in the class;
// it is not recomputed if background changes later.
ColorScheme::ColorScheme()
    : background(OpaqueColour("0xFF202020")),
      accent(OpaqueColour("0xFF5020FF")),
      foreground(OpaqueColour("0xFFE0E0E0")),
      highlightedForeground(OpaqueColour("0xFFE0E0E0")),
      fill(OpaqueColour("0xFFC0C0C0")),
      highlightedFill(OpaqueColour("0xFFB8B8E6")),
      dim(OpaqueColour("0xFFA0A0A0")),
      typeface(juce::Font(14.0f).getTypefacePtr()),
      darkBackground(Scaled(background, 0.6666667f)),
      changed(&changed) {}

juce::Font ColorScheme::font(float height, bool monospaced) const {
    const float shown = fontHeight(height);
    const juce::Typeface::Ptr& face = fontFace(monospaced);
    // With no typeface set, the font uses JUCE's default face at the chosen height.
    if (face == nullptr)
        return juce::Font(shown);
    // Set in place: withHeight() would make a second copy of the font's data.
    juce::Font made(face);
    made.setHeight(shown);
    return made;
}

float ColorScheme::fontHeight(float height) const {
    // A height that is not finite would reach JUCE's integer geometry through every glyph.
    return std::isfinite(height) ? height : static_cast<float>(fontSize);
}

const juce::Typeface::Ptr& ColorScheme::fontFace(bool monospaced) const {
    return monospaced && monoTypeface != nullptr ? monoTypeface : typeface;
}

CommonLookAndFeel::CommonLookAndFeel() {
    updateColorScheme();
}

CommonLookAndFeel::~CommonLookAndFeel() = default;

void CommonLookAndFeel::updateColorScheme() {
    const ColorScheme& s = ColorScheme::instance();
    // Fills the nine V4 scheme slots in order: window, widget and menu backgrounds take
    // background, outline takes accent, then default text, default fill, highlighted text,
    // highlighted fill and menu text.
    setColourScheme({s.background, s.background, s.background, s.accent, s.foreground, s.fill,
                     s.highlightedForeground, s.highlightedFill, s.foreground});
    setDefaultSansSerifTypeface(s.typeface);
}

CommonLookAndFeel& DefaultCommonLookAndFeel() {
    if (CommonLookAndFeel* shared = SharedLookAndFeel::current())
        return *shared;
    // Made on the first call that finds no shared look-and-feel, and kept until static
    // destruction.
    static const std::unique_ptr<CommonLookAndFeel> lookAndFeel = std::make_unique<CommonLookAndFeel>();
    return *lookAndFeel;
}

} // namespace AbstractUI
