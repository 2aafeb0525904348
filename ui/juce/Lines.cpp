/*
 * Gives HLine and VLine the same paint function, which draws a one-point line in the foreground
 * colour through the middle of the view: across for HLine, down for VLine.
 */
#include "ui/juce/Lines.h"

#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/CommonColorScheme.h"

namespace AbstractUI {
namespace View {

namespace {

void InstallLine(ViewBase& view, bool horizontal) {
    JUCEImplementation implementation;
    // The orientation is captured by value, so each view's paint keeps the choice it was built
    // with.
    implementation.fnPaint = [horizontal](juce::Component& c, juce::Graphics& g) {
        const float w = static_cast<float>(c.getWidth());
        const float h = static_cast<float>(c.getHeight());
        g.setColour(ColorScheme::instance().foreground);
        if (horizontal)
            g.drawLine(0.0f, h * 0.5f, w, h * 0.5f, 1.0f);
        else
            g.drawLine(w * 0.5f, 0.0f, w * 0.5f, h, 1.0f);
    };
    view.setImplementationContext(implementation);
}

} // namespace

HLine::HLine() {
    InstallLine(*this, true);
}

HLine::~HLine() = default;

VLine::VLine() {
    InstallLine(*this, false);
}

VLine::~VLine() = default;

} // namespace View
} // namespace AbstractUI
