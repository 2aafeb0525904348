#pragma once

// The log's text: a label that, over a capture's worth of lines, lays out and draws only the
// lines that show, so that a paint costs what the visible lines cost however long the log is.

#include "core/Notification.h"
#include "ui/BasicWidgetViewModels.h"
#include "ui/ScrollViewProcess.h"
#include "ui/ViewBase.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tessolvik {
namespace View {

class LogTextView : public AbstractUI::ViewBase, public sp::IContentHeight {
public:
    /// Message thread. The model must outlive the view.
    explicit LogTextView(AbstractUI::ViewModel::Label& model);
    ~LogTextView() override;

    /// Message thread. Draws the model's text over an area of the given size as the label
    /// does, skipping the lines outside the clip when every line fits the width unbroken.
    /// Returns the lines laid out.
    std::size_t paintText(juce::Graphics& g, int width, int height);

    /// Message thread. The height of the lines as paintText lays them out at this width,
    /// wrapped lines included, so that a scroll range ends with the last line; none for text
    /// that is not placed from the top left (it shares the frame).
    std::optional<float> contentHeightForWidth(float width) override;

private:
    /// The line starts of the model's text, when it differs from the one indexed.
    void indexLines();
    /// The lines can be placed one by one, each laid out alone.
    bool linesPlaceable() const;
    /// The lines can be placed one under the other without laying out the rest.
    bool linesStandAlone(const juce::Font& font, int width) const;
    /// The rows each line takes at the width, when the lines can be placed one by one.
    bool indexRows(const juce::Font& font, int width);

    AbstractUI::ViewModel::Label& _model;
    sp::BasicSelector action_repaint;
    /// Cleared by every change of the model, which may come from any thread.
    std::atomic<bool> _indexValid{false};
    /// The text indexed, to tell a new one.
    std::string _indexed;
    /// Where each line starts; a line ends at the next start's newline.
    std::vector<std::size_t> _lineStarts;
    /// The line with the most characters.
    std::size_t _longestLine = 0;
    /// Carriage returns, or a first line with nothing to show, move lines as only the full
    /// layout knows.
    bool _plainLines = false;
    /// Where each line's rows start at _rowsWidth, with the total last; for lines that wrap.
    std::vector<std::size_t> _rowStarts;
    int _rowsWidth = -1;
    float _rowsFontHeight = 0.0f;
    /// The last height measured by the full layout, for this width, font and the text indexed.
    int _measuredWidth = -1;
    float _measuredFontHeight = 0.0f;
    float _measuredHeight = 0.0f;
};

} // namespace View
} // namespace tessolvik
