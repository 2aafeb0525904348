/*
 * A press asks the model for a file path and starts a native drag of that file out of the window;
 * it takes no drops and paints nothing.
 */
#include "ui/juce/V_DraggableFileView.h"

namespace sp {
namespace View {

DraggableFile::DraggableFile(ViewModel::DraggableFile& model)
    : ViewBaseV2(model),
      fnStartDrag([](const juce::StringArray& files) {
          // false lets the drop target copy the file but not move it.
          juce::DragAndDropContainer::performExternalDragDropOfFiles(files, false, nullptr, nullptr);
      }),
      _fileModel(model) {
    // Keeps the current position and gives a default size of 300 by 200.
    setBounds(getX(), getY(), 300, 200);
    setOpaque(false);
}

DraggableFile::~DraggableFile() = default;

void DraggableFile::mouseDown(const juce::MouseEvent&) {
    // Replaces the base's press handling, so no hit, pressed flag or hit action is produced.
    const std::string path = _fileModel.prepareFile();
    if (path.empty())
        return;
    if (fnStartDrag)
        fnStartDrag(juce::StringArray(juce::String(path)));
}

} // namespace View
} // namespace sp
