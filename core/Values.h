/*
 * Each subclass pairs the Action inherited from ValueType with one public field. Because copying
 * is deleted, the address that the action was built with always stays the live object's own.
 */
#pragma once

// Observable values: one action and one field. A writer assigns `value`, then fires `action`.

#include "core/Notification.h"

#include <atomic>
#include <cstddef>
#include <string>

namespace sp {

class ValueType {
public:
    ValueType();
    ValueType(const ValueType&) = delete;
    ValueType& operator=(const ValueType&) = delete;
    virtual ~ValueType();

    Action action;
};

class BoolValue : public ValueType {
public:
    explicit BoolValue(bool initial = false) : value(initial) {}
    ~BoolValue() override;

    bool value;
};

class AtomicBoolValue : public ValueType {
public:
    explicit AtomicBoolValue(bool initial = false) : value(initial) {}
    ~AtomicBoolValue() override;

    // Only this field is a std::atomic, so its loads and stores are indivisible across threads;
    // the other fields have no such guarantee.
    std::atomic<bool> value;
};

class SizeTValue : public ValueType {
public:
    explicit SizeTValue(std::size_t initial = 0) : value(initial) {}
    ~SizeTValue() override;

    std::size_t value;
};

class StdStringValue : public ValueType {
public:
    explicit StdStringValue(const std::string& initial = std::string()) : value(initial) {}
    ~StdStringValue() override;

    std::string value;
};

} // namespace sp
