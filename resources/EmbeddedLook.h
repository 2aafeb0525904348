#pragma once

namespace AbstractUI {
class ColorScheme;
}

namespace tessolvik {

// The product's look, for the first editor's AbstractUI::SharedLookAndFeel::Use: the embedded
// Barlow Medium as interface typeface, IBM Plex Mono Regular as monospaced typeface, accent
// 0xFF00A0FF and background 0xFF202020. The typefaces are made anew each time, so that they can
// be dropped when the last editor closes.
void SetUpEmbeddedLook(AbstractUI::ColorScheme& scheme);

} // namespace tessolvik
