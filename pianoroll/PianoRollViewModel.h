#pragma once

#include "core/Notification.h"
#include "pianoroll/GridSetup.h"
#include "pianoroll/PianoRollData.h"
#include "ui/WidgetViewModels.h"

#include <string>

namespace sp::ViewModel {

/// The model side of one piano roll view: its pointer gestures (the hit values of the
/// base), its colours, the data and grid setup it shows, and the snapping of selection
/// edges. Built pointing at the shared default data and at its own grid setup; a
/// controller repoints both while the product is being built.
class PianoRoll : public CommonWidgetInteraction {
public:
    /// Colour texts as juce::Colour::fromString reads them; an empty one leaves the view's
    /// default colour.
    struct Style {
        Style();
        Style(const Style&) = delete;
        Style& operator=(const Style&) = delete;

        std::string backgroundColor;
        std::string gridColor;
        std::string subdivisionColor;
        std::string outlineColor;
        std::string noteColor;
        std::string selectionColor;
        Action styleChanged;
    };

    /// What a view model shows until a controller gives it real data.
    static PianoRollData _dummy;

    PianoRoll();

    /// The position to use for a selection edge at x (a fraction of the view's width),
    /// snapped to the grid and, or, to the nearest note edge as the grid setup's switches
    /// say; always a finite fraction from 0 to 1. Message thread only: it reads the newest
    /// picture of the data's display hand-over as its reader, leaving it for the view to take.
    float snapX(const float& x);

    Style style;
    /// The view redraws its grid when it fires.
    Action repaintGrid;
    /// Fires repaintGrid; subscribed by the piano roll view controller to the product's
    /// grid setup.
    BasicSelector selector_updateGrid;
    /// Never null.
    PianoRollData* data = &_dummy;
    GridSetup localGridSetup;
    GridSetup* gridSetup = &localGridSetup;
};

} // namespace sp::ViewModel
