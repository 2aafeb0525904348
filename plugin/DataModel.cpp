#include "plugin/DataModel.h"

#include <utility>

namespace tessolvik::Model {

StoredElement::StoredElement(StoredElement&& other)
    : elementBuffer(other.elementBuffer),
      displayChanged(std::move(other.displayChanged)),
      paused(other.paused.value.load()),
      wait(other.wait.value.load()),
      selectEnabled(other.selectEnabled.value.load()) {
    paused.action();
    wait.action();
    selectEnabled.action();
}

} // namespace tessolvik::Model
