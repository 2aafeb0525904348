#pragma once

#include "core/Notification.h"
#include "ui/BasicWidgetViewModels.h"
#include "ui/ViewBase.h"
#include "ui/juce/MessageThread.h"
#include "ui/juce/PaintCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

namespace AbstractUI {
namespace View {

// A titled frame around a scrollable list of the model's options; a press on an entry selects
// it and fires the model's selectionMade.
class IndexedOptionValue : public ViewBase {
public:
    // The list inside the viewport: one row per option, the selected one highlighted.
    class IndexedOptionContentsView : public ViewBase {
    public:
        explicit IndexedOptionContentsView(ViewModel::IndexedOptionValue& model);
        ~IndexedOptionContentsView() override;

        // The row under y (a fraction of the list's height) in a list of the given height;
        // none when y is off the rows, not a number, or the rows have no height.
        static std::uint64_t RowAt(float y, float listHeight, std::uint64_t rowHeight,
                                   std::uint64_t rowCount);

    private:
        ViewModel::IndexedOptionValue& _model;
        sp::BasicSelector update_options;
        bool _observingOptions = false;
        // Painting's own, one text per option.
        CachedFont _font;
        std::vector<CachedText> _texts;
    };

    // The model must outlive the view.
    explicit IndexedOptionValue(ViewModel::IndexedOptionValue& model);
    ~IndexedOptionValue() override;

private:
    void layout();

    ViewModel::IndexedOptionValue& _model;
    IndexedOptionContentsView _contents;
    juce::Viewport _viewport;
    CoalescedHop _layout;
    sp::BasicSelector update_options;
    CachedFont _font;
    CachedText _title;
};

} // namespace View
} // namespace AbstractUI
