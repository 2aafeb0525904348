/*
 * Paints the model's text in the scheme's foreground colour and the model's font, and repaints
 * whenever the model's changed action fires. Alignments outside 0 to 2 leave the label blank.
 */
#include "ui/juce/Label.h"

#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/CommonColorScheme.h"

namespace AbstractUI {
namespace View {

Label::Label(ViewModel::Label& model) : _model(model), action_repaint([this] { notifyDataChanged(); }) {
    JUCEImplementation implementation;
    implementation.fnPaint = [this](juce::Component& c, juce::Graphics& g) {
        const ColorScheme& scheme = ColorScheme::instance();
        const auto justification = JustificationFor(_model.horizontalAlignment, _model.verticalAlignment);
        if (!justification)
            return;
        g.setColour(scheme.foreground);
        g.setFont(_font.get(_model.fontSize, _model.monospaced));
        // Draws at most one line, with a minimum horizontal scale of 1, so the text is never
        // squeezed to fit.
        g.drawFittedText(_text.get(_model.text), 0, 0, c.getWidth(), c.getHeight(), *justification, 1, 1.0f);
    };
    setImplementationContext(implementation);
    action_repaint.subscribeTo(_model.changed);
}

Label::~Label() = default;

std::optional<juce::Justification> Label::JustificationFor(std::int32_t horizontal, std::int32_t vertical) {
    static const int horizontalFlags[] = {juce::Justification::left, juce::Justification::horizontallyCentred,
                                          juce::Justification::right};
    static const int verticalFlags[] = {juce::Justification::top, juce::Justification::verticallyCentred,
                                        juce::Justification::bottom};
    // Each alignment indexes a three-entry table, so values outside 0 to 2 are refused before
    // indexing; for example, (1, 2) gives horizontallyCentred | bottom.
    if (horizontal < 0 || horizontal > 2 || vertical < 0 || vertical > 2)
        return std::nullopt;
    return juce::Justification(horizontalFlags[horizontal] | verticalFlags[vertical]);
}

} // namespace View
} // namespace AbstractUI
