/*
 * Animates a collapsible section opening or closing: a timed automaton with states open and close
 * runs a 0.33 second transition for each change of the model's expanded flag, while the shared
 * animation timer samples its fraction into an open fraction. A coalesced hop then lays out, on
 * the message thread, the second part of the first element with its size scaled by that fraction.
 * The change handler, the timer tick and the automaton's update action all end in _settle or
 * _updateFrames; atomics carry direction, fraction and the animating flag between threads.
 */
#include "ui/juce/V_DynamicCollapsibleView.h"

#include "automata/MediaAutomataTimer.h"
#include "automata/ParseErrorStatus.h"
#include "automata/TimedDFAText.h"
#include "ui/juce/MessageThread.h"

namespace sp {

namespace {

const char* const OpenState = "open";
const char* const ClosedState = "close";

// The name of the transition that opens (or closes) the section.
std::string RunningState(bool opening) {
    // Opening gives close_open and closing gives open_close.
    return opening ? std::string(ClosedState) + "_" + OpenState : std::string(OpenState) + "_" + ClosedState;
}

struct IgnoredActions : ActionCallback {
    // Swallows any automaton action other than the one handled by _onAutomatonAction.
    static void ignore(ActionCallback&, const std::string&) {}
};

} // namespace

std::string DynamicCollapsibleView::AutomatonText(bool open) {
    return std::string("\n%initial=") + (open ? OpenState : ClosedState) +
           ";\n%verify;\ndo_change = open >-0.33@SineInOut-> close : update;\n"
           "do_change = close >-0.33@SineInOut-> open : update;\n";
}

DynamicCollapsibleView::DynamicCollapsibleView(ViewModel::CollapsibleView& model)
    : View::DynamicV1(nullptr),
      _collapsibleModel(model),
      _lastValue(model.expanded),
      _applyFrames([this] { _applyOpenFraction(); }),
      action_isCollapsedValueChanged(model.changed, [this] {
          const bool open = _collapsibleModel.expanded;
          // A repeated notification of the same value starts no transition.
          if (open == _lastValue)
              return;
          _lastValue = open;
          automaton.perform("do_change");
          // A change during a transition sends it back: its name, and so its direction, stays.
          _opening.store(automaton.getState() == RunningState(true));
          _animating.store(true);
      }) {
    automaton = timedDFAFromString(AutomatonText(_lastValue), SharedParseErrorStatus());
    static IgnoredActions ignored;
    // The default callback is set before the specific one, so unknown actions are dropped rather
    // than unhandled.
    automaton.setDefaultCallback(ignored, &IgnoredActions::ignore);
    automaton.setCallback(*this, &DynamicCollapsibleView::_onAutomatonAction);
    // The section starts fully open or fully closed, matching the automaton's initial state.
    _openFraction.store(_lastValue ? 1.0f : 0.0f);
    MediaAutomataTimer& timer = SharedAnimationController::instance();
    timer.addTimedDFA(automaton);
    timer.addCallback(this, [this] { _tick(); });
}

DynamicCollapsibleView::~DynamicCollapsibleView() {
    MediaAutomataTimer& timer = SharedAnimationController::instance();
    // The callback is removed before the automaton, so no tick runs against an unregistered
    // automaton.
    timer.removeCallback(this);
    timer.removeTimedDFA(automaton);
}

void DynamicCollapsibleView::setElements(Elements elements) {
    View::DynamicV1::setElements(std::move(elements));
    _updateFrames();
}

void DynamicCollapsibleView::_onAutomatonAction(ActionCallback& context, const std::string& action) {
    auto& self = static_cast<DynamicCollapsibleView&>(context);
    // The automaton reaches this static function with the view as context; update ends a completed
    // transition in its target direction.
    if (action == "update")
        self._settle(self._opening.load());
}

// Timer thread.
void DynamicCollapsibleView::_tick() {
    if (!_animating.load())
        return;
    const std::string state = automaton.getState();
    // A transition sent back ends in its origin without an action.
    if (state == OpenState || state == ClosedState)
        return _settle(state == OpenState);
    if (state != RunningState(true) && state != RunningState(false))
        return _animating.store(false);
    const float f = automaton.getFraction();
    // Closing runs the fraction backwards: automaton fraction 0.25 gives open fraction 0.25 when
    // opening and 0.75 when closing.
    _openFraction.store(_opening.load() ? f : 1.0f - f);
    _updateFrames();
}

void DynamicCollapsibleView::_settle(bool open) {
    _animating.store(false);
    _openFraction.store(open ? 1.0f : 0.0f);
    _updateFrames();
}

// The timer ticks faster than a busy message thread may take the result: only the latest
// fraction is laid out, once, on the message thread.
void DynamicCollapsibleView::_updateFrames() {
    _applyFrames.request();
}

void DynamicCollapsibleView::_applyOpenFraction() {
    // The elements may be replaced on another thread; the lock holds them still while they are
    // read.
    std::lock_guard<std::mutex> lock(elementsMutex());
    const Elements& elements = elementsLocked();
    if (elements.empty())
        return;
    const std::vector<DynamicV1*> parts = elements.front()->getElements();
    // Without a second part there is nothing to scale.
    if (parts.size() < 2)
        return;
    LayoutValue size = parts[1]->getModel().size;
    // A full size of 200 at open fraction 0.25 lays out 50.
    size.value *= _openFraction.load();
    if (auto* process = elements.front()->asMutableLayoutView().getLayoutProcess())
        process->setLayoutValue(1, size);
}

} // namespace sp
