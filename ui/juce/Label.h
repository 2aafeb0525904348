#pragma once

#include "core/Notification.h"
#include "ui/BasicWidgetViewModels.h"
#include "ui/ViewBase.h"
#include "ui/juce/PaintCache.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>

namespace AbstractUI {
namespace View {

// One line of text in the foreground colour, repainted when the model's changed action fires.
class Label : public ViewBase {
public:
    // The model must outlive the view.
    explicit Label(ViewModel::Label& model);
    ~Label() override;

    // The placement of the two alignments (0 start, 1 centre, 2 end); none outside 0 to 2.
    static std::optional<juce::Justification> JustificationFor(std::int32_t horizontal,
                                                               std::int32_t vertical);

    const ViewModel::Label& getModel() const { return _model; }

private:
    ViewModel::Label& _model;
    CachedFont _font;
    CachedText _text;
    sp::BasicSelector action_repaint;
};

} // namespace View
} // namespace AbstractUI
