/*
 * Builds each embedded typeface once and puts both into the shared colour scheme together with the
 * window's accent and background colours. ApplyWindowLook then has the shared look-and-feel read
 * that scheme and makes it JUCE's default, so the scheme must be filled before the update call.
 */
#include "plugin/juce/WindowLook.h"

#include "resources/EmbeddedFonts.h"
#include "ui/juce/CommonColorScheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessolvik {
namespace View {

juce::Typeface::Ptr getBarlowMediumFont() {
    // This function-local static is made on the first call; every later call returns the same
    // pointer.
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor(
        EmbeddedFonts::Barlow::BarlowMedium_ttf,
        static_cast<std::size_t>(EmbeddedFonts::Barlow::BarlowMedium_ttfSize));
    return face;
}

juce::Typeface::Ptr getIBMPlexFont() {
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor(
        EmbeddedFonts::IBMPlex::IBMPlexMonoRegular_ttf,
        static_cast<std::size_t>(EmbeddedFonts::IBMPlex::IBMPlexMonoRegular_ttfSize));
    return face;
}

void ApplyWindowLook() {
    AbstractUI::ColorScheme& scheme = AbstractUI::ColorScheme::instance();
    scheme.typeface = getBarlowMediumFont();
    scheme.monoTypeface = getIBMPlexFont();
    scheme.accent = AbstractUI::ColorScheme::OpaqueColour(WindowColours::Accent);
    scheme.background = AbstractUI::ColorScheme::OpaqueColour(WindowColours::Background);

    AbstractUI::CommonLookAndFeel& look = AbstractUI::DefaultCommonLookAndFeel();
    // Runs after the scheme fields above are set, so this copy takes the new fonts and colours.
    look.updateColorScheme();
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
}

} // namespace View
} // namespace tessolvik
