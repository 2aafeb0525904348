#pragma once

#include "core/Values.h"
#include "ui/Hit.h"

namespace sp {

// The last contact of one kind on a widget (press, move, release or double click).
class HitValue : public ValueType {
public:
    sp::Hit value;

    // Copies the whole record, then fires the action.
    void set(const sp::Hit& hit);
};

class FloatValue : public ValueType {
public:
    float value = 0.0f;
};

} // namespace sp
