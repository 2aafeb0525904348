#include "plugin/DataModel.h"

namespace tessolvik::Model {

StoredElement::StoredElement(StoredElement&& other)
    : elementBuffer(other.elementBuffer),
      // A moved action would keep no owner of its own, and its destruction would report an
      // unregistered object: the new element gets an action of its own. Nothing observes a
      // stored element's display action.
      displayChanged(this),
      paused(other.paused.value.load()),
      wait(other.wait.value.load()),
      selectEnabled(other.selectEnabled.value.load()) {
    paused.action();
    wait.action();
    selectEnabled.action();
}

} // namespace tessolvik::Model
