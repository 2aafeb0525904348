#pragma once

// Binding helpers. Each keeps references to what it binds, which must outlive it.

#include "core/Notification.h"
#include "core/Values.h"

#include <atomic>
#include <functional>

namespace sp {

// Runs the callable at every later firing of the action, not now.
class ConnectTo {
public:
    ConnectTo(const Action& action, std::function<void()> callable);
    ConnectTo(const ConnectTo&) = delete;
    ConnectTo& operator=(const ConnectTo&) = delete;

private:
    BasicSelector _selector;
};

// Fires the action once on construction (every observer runs, the new callable last),
// then runs the callable at every later firing.
class ConnectAndSyncTo {
public:
    ConnectAndSyncTo(const Action& action, std::function<void()> callable);
    ConnectAndSyncTo(const ConnectAndSyncTo&) = delete;
    ConnectAndSyncTo& operator=(const ConnectAndSyncTo&) = delete;

private:
    BasicSelector _selector;
};

// A press of the button negates the value and fires its action; every firing of the
// value's action (the first during construction) copies the value into the display and
// fires the display's action.
class Bind_ToggleButton {
public:
    Bind_ToggleButton(Action& button, BoolValue& value, BoolValue& display);
    Bind_ToggleButton(const Bind_ToggleButton&) = delete;
    Bind_ToggleButton& operator=(const Bind_ToggleButton&) = delete;

private:
    Action& _button;
    BoolValue& _value;
    BoolValue& _display;
    BasicSelector _toggle;
    BasicSelector _mirror;
};

// The same over a value shared with the audio thread: the toggle is one atomic
// read-modify-write, so a write from another thread is never lost.
class Bind_ToggleButtonAtomic {
public:
    Bind_ToggleButtonAtomic(Action& button, AtomicBoolValue& value, BoolValue& display);
    Bind_ToggleButtonAtomic(const Bind_ToggleButtonAtomic&) = delete;
    Bind_ToggleButtonAtomic& operator=(const Bind_ToggleButtonAtomic&) = delete;

private:
    Action& _button;
    AtomicBoolValue& _value;
    BoolValue& _display;
    BasicSelector _toggle;
    BasicSelector _mirror;
};

// The same over a bare atomic flag and a bare display flag, each with its own action.
class Bind_ToggleButton_AtomicValues {
public:
    Bind_ToggleButton_AtomicValues(Action& button, std::atomic<bool>& value, Action& valueAction,
                                   bool& display, Action& displayAction);
    Bind_ToggleButton_AtomicValues(const Bind_ToggleButton_AtomicValues&) = delete;
    Bind_ToggleButton_AtomicValues& operator=(const Bind_ToggleButton_AtomicValues&) = delete;

private:
    Action& _button;
    std::atomic<bool>& _value;
    Action& _valueAction;
    bool& _display;
    Action& _displayAction;
    BasicSelector _toggle;
    BasicSelector _mirror;
};

// The same over bare plain flags.
class Bind_ToggleButton_Values {
public:
    Bind_ToggleButton_Values(Action& button, bool& value, Action& valueAction, bool& display,
                             Action& displayAction);
    Bind_ToggleButton_Values(const Bind_ToggleButton_Values&) = delete;
    Bind_ToggleButton_Values& operator=(const Bind_ToggleButton_Values&) = delete;

private:
    Action& _button;
    bool& _value;
    Action& _valueAction;
    bool& _display;
    Action& _displayAction;
    BasicSelector _toggle;
    BasicSelector _mirror;
};

} // namespace sp
