#pragma once

#include "automata/AutomatonInterfaces.h"
#include "automata/TimedDFA.h"
#include "core/Bindings.h"
#include "ui/WidgetViewModels.h"
#include "ui/juce/MessageThread.h"
#include "ui/juce/V_DynamicView.h"

#include <atomic>
#include <string>

namespace sp {

// A node that opens and closes a section: its only child is a container of two elements, a
// header and the section, whose size is scaled by the open fraction. A change of the model's
// flag runs a 0.33 s transition on the shared automaton timer; every tick hands the scaled size
// to the container's layout on the message thread.
class DynamicCollapsibleView : public View::DynamicV1, public ActionCallback {
public:
    // The automaton text for a section that starts open or closed.
    static std::string AutomatonText(bool open);

    // The model must outlive the view.
    explicit DynamicCollapsibleView(ViewModel::CollapsibleView& model);
    ~DynamicCollapsibleView() override;

    // Applies the elements, then the current open fraction.
    void setElements(Elements elements) override;

    float getOpenFraction() const { return _openFraction.load(); }
    bool isAnimating() const { return _animating.load(); }
    TimedDFA& getAutomaton() { return automaton; }

private:
    static void _onAutomatonAction(ActionCallback& context, const std::string& action);
    void _tick();
    void _settle(bool open);
    void _updateFrames();
    // Message thread.
    void _applyOpenFraction();

    ViewModel::CollapsibleView& _collapsibleModel;
    TimedDFA automaton;
    std::atomic<float> _openFraction{0.0f};
    std::atomic<bool> _animating{false};
    // The direction of the running transition, taken when it starts: the timer thread never
    // reads the model's flag, which the message thread writes.
    std::atomic<bool> _opening{false};
    bool _lastValue;
    AbstractUI::CoalescedHop _applyFrames;
    ConnectTo action_isCollapsedValueChanged;
};

} // namespace sp
