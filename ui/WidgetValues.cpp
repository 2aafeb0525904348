/*
 * Records a pointer contact in a hit value and notifies its listeners.
 */
#include "ui/WidgetValues.h"

namespace sp {

void HitValue::set(const sp::Hit& hit) {
    value = hit;
    action();
}

} // namespace sp
