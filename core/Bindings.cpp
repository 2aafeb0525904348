/*
 * Each binding keeps two selectors and wires them in its constructor. The toggle selector listens
 * to the button without firing it, so building the binding never flips the value. The mirror
 * selector listens to the value's action and fires it at once, so the display matches the value
 * before the constructor returns. Both selectors capture `this`, which is why copying is deleted:
 * a copy would leave lambdas pointing at the original.
 */
#include "core/Bindings.h"

#include <utility>

namespace sp {

namespace {

// On failure, compare_exchange_weak reloads `current`, so the next try negates the fresh value.
// Example: flag is true and another thread stores false before the exchange. The exchange fails,
// `current` becomes false, and the retry writes true. Spurious failures are retried the same way.
void toggleAtomically(std::atomic<bool>& flag) {
    bool current = flag.load();
    while (!flag.compare_exchange_weak(current, !current)) {
    }
}

} // namespace

ConnectTo::ConnectTo(const Action& action, std::function<void()> callable) : _selector(std::move(callable)) {
    _selector.subscribeWithoutUpdateTo(action);
}

ConnectAndSyncTo::ConnectAndSyncTo(const Action& action, std::function<void()> callable)
    : _selector(std::move(callable)) {
    _selector.subscribeTo(action);
}

Bind_ToggleButton::Bind_ToggleButton(Action& button, BoolValue& value, BoolValue& display)
    : _button(button),
      _value(value),
      _display(display),
      _toggle([this] {
          // The value changes before its action fires, so the mirror, which that action triggers,
          // copies the new value into the display.
          _value.value = !_value.value;
          _value.action();
      }),
      _mirror([this] {
          _display.value = _value.value;
          _display.action();
      }) {
    _toggle.subscribeWithoutUpdateTo(_button);
    _mirror.subscribeTo(_value.action);
}

Bind_ToggleButtonAtomic::Bind_ToggleButtonAtomic(Action& button, AtomicBoolValue& value, BoolValue& display)
    : _button(button),
      _value(value),
      _display(display),
      _toggle([this] {
          toggleAtomically(_value.value);
          _value.action();
      }),
      _mirror([this] {
          // Reads with load() because the audio thread may write the flag concurrently.
          _display.value = _value.value.load();
          _display.action();
      }) {
    _toggle.subscribeWithoutUpdateTo(_button);
    _mirror.subscribeTo(_value.action);
}

Bind_ToggleButton_AtomicValues::Bind_ToggleButton_AtomicValues(Action& button, std::atomic<bool>& value,
                                                               Action& valueAction, bool& display,
                                                               Action& displayAction)
    : _button(button),
      _value(value),
      _valueAction(valueAction),
      _display(display),
      _displayAction(displayAction),
      _toggle([this] {
          toggleAtomically(_value);
          _valueAction();
      }),
      _mirror([this] {
          _display = _value.load();
          _displayAction();
      }) {
    _toggle.subscribeWithoutUpdateTo(_button);
    _mirror.subscribeTo(_valueAction);
}

Bind_ToggleButton_Values::Bind_ToggleButton_Values(Action& button, bool& value, Action& valueAction,
                                                   bool& display, Action& displayAction)
    : _button(button),
      _value(value),
      _valueAction(valueAction),
      _display(display),
      _displayAction(displayAction),
      _toggle([this] {
          _value = !_value;
          _valueAction();
      }),
      _mirror([this] {
          _display = _value;
          _displayAction();
      }) {
    _toggle.subscribeWithoutUpdateTo(_button);
    _mirror.subscribeTo(_valueAction);
}

} // namespace sp
