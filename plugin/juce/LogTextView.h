#pragma once

// The log's text: a label that, over a capture's worth of lines, lays out and draws only the
// lines that show, so that a paint costs what the visible lines cost however long the log is.

#include "core/Notification.h"
#include "ui/BasicWidgetViewModels.h"
#include "ui/ViewBase.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace tessolvik {
namespace View {

class LogTextView : public AbstractUI::ViewBase {
public:
    /// Message thread. The model must outlive the view.
    explicit LogTextView(AbstractUI::ViewModel::Label& model);
    ~LogTextView() override;

    /// Message thread. Draws the model's text over an area of the given size as the label
    /// does, skipping the lines outside the clip when every line fits the width unbroken.
    /// Returns the lines laid out.
    std::size_t paintText(juce::Graphics& g, int width, int height);

private:
    /// The line starts of the model's text, when it differs from the one indexed.
    void indexLines();
    /// The lines can be placed one under the other without laying out the rest.
    bool linesStandAlone(const juce::Font& font, int width) const;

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
};

} // namespace View
} // namespace tessolvik
