/*
 * Out-of-line constructor and destructors; each value hands its action its own address and a
 * default Signature.
 */
#include "core/Values.h"

namespace sp {

ValueType::ValueType() : action(static_cast<void*>(this), Signature()) {}

ValueType::~ValueType() = default;
BoolValue::~BoolValue() = default;
AtomicBoolValue::~AtomicBoolValue() = default;
SizeTValue::~SizeTValue() = default;
StdStringValue::~StdStringValue() = default;

} // namespace sp
