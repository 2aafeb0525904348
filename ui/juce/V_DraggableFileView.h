#pragma once

#include "ui/WidgetViewModels.h"
#include "ui/juce/V2_BaseView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sp {
namespace View {

// An invisible area from which the user drags a file out of the window: a press asks the model
// for the file and starts a native drag of it. It accepts nothing dropped onto it.
class DraggableFile : public ViewBaseV2,
                      public juce::FileDragAndDropTarget,
                      public juce::DragAndDropContainer {
public:
    // The model must outlive the view.
    explicit DraggableFile(ViewModel::DraggableFile& model);
    ~DraggableFile() override;

    // Prepares the file on the message thread and drags it out; an empty path starts no drag.
    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics&) override {}
    void resized() override {}
    bool isInterestedInFileDrag(const juce::StringArray&) override { return false; }
    void filesDropped(const juce::StringArray&, int, int) override {}

    // Starts the external drag of the files; replaceable, e.g. to record the drags.
    std::function<void(const juce::StringArray&)> fnStartDrag;

private:
    ViewModel::DraggableFile& _fileModel;
};

} // namespace View
} // namespace sp
