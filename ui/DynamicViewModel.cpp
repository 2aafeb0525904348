/*
 * Builds the debug line of a dynamic view node from its kind, name and size, plus element and
 * subview counts the caller supplies.
 */
#include "ui/DynamicViewModel.h"

namespace sp {
namespace ViewModel {

std::string DynamicDebugText(const Dynamic* model, std::size_t elementCount, std::size_t subViewCount) {
    if (model == nullptr)
        return "bad view model";
    if (model->kind == Dynamic::None)
        return "type: none; size: " + model->size.toString();
    std::string text;
    switch (model->kind) {
    case Dynamic::View:
        text = "type: view; ";
        break;
    case Dynamic::Horizontal:
        text = "type: horizontal; ";
        break;
    case Dynamic::Vertical:
        text = "type: vertical; ";
        break;
    // Stack and Scroll nodes get no type prefix, so their line starts with the element count or
    // the name.
    default:
        break;
    }
    // A zero element count is left out of the line.
    if (elementCount > 0)
        text += "element count: " + std::to_string(elementCount) + "; ";
    text += "name: " + model->name + "; size: " + model->size.toString() + "; ";
    text += "subviews: " + std::to_string(subViewCount);
    return text;
}

} // namespace ViewModel
} // namespace sp
