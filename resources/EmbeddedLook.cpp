/*
 * Fills a ColorScheme with this program's look. It sets an interface typeface and a monospaced
 * typeface, both built from font data held in memory, and two opaque colours written as hex text.
 */
#include "resources/EmbeddedLook.h"

#include "resources/EmbeddedFonts.h"
#include "ui/juce/CommonColorScheme.h"

namespace tessolvik {

namespace {

// Wraps a raw font buffer as a JUCE typeface. The cast is needed because the helper takes the size
// as int, while JUCE takes std::size_t.
juce::Typeface::Ptr Typeface(const char* data, int size) {
    return juce::Typeface::createSystemTypefaceFor(data, static_cast<std::size_t>(size));
}

} // namespace

void SetUpEmbeddedLook(AbstractUI::ColorScheme& scheme) {
    using namespace EmbeddedFonts;
    scheme.typeface = Typeface(Barlow::BarlowMedium_ttf, Barlow::BarlowMedium_ttfSize);
    scheme.monoTypeface = Typeface(IBMPlex::IBMPlexMonoRegular_ttf, IBMPlex::IBMPlexMonoRegular_ttfSize);
    scheme.accent = AbstractUI::ColorScheme::OpaqueColour("0xff00A0FF");
    scheme.background = AbstractUI::ColorScheme::OpaqueColour("0xFF202020");
}

} // namespace tessolvik
