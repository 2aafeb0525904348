#pragma once

// The process-wide look of the product window: embedded typefaces, colours and the default
// look-and-feel, shared by every editor in the process.

#include <juce_graphics/juce_graphics.h>

namespace tessolvik {
namespace View {

/// The accent of the window, of its notes, and its selection band.
struct WindowColours {
    static constexpr const char* Background = "0xFF202020";
    static constexpr const char* Accent = "0xff00A0FF";
    static constexpr const char* Selection = "0x9f00A0FF";
};

/// Message thread. Made from the embedded data on first use, kept until the process ends.
juce::Typeface::Ptr getBarlowMediumFont();
juce::Typeface::Ptr getIBMPlexFont();

/// Message thread. Puts the typefaces and colours into the colour scheme, copies them into
/// the shared look-and-feel and makes it JUCE's default.
void ApplyWindowLook();

} // namespace View
} // namespace tessolvik
