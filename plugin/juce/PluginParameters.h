#pragma once

// Host parameters bound both ways to the model's atomic switches.
//
// Each direction passes under the listener's guard, taken by compare-and-swap: a change
// that meets another one passing is dropped, and whoever holds the guard compares the
// parameter with the flag when it lets go and tells the host the flag's value when they
// differ. So the two settle on one value whichever threads change which, and nothing echoes.
// The host is told from the message thread only: a change the audio thread makes is
// handed to the message thread through a hop, so the audio thread never takes the parameter's
// listener lock.
//
// A restored state shows the host its switches at once but reaches the flags only when the
// message thread loads it: until then the parameter holds what the host was shown, and the
// flag, which may still echo what came before, does not decide what the host sees.

#include "core/Notification.h"
#include "ui/juce/MessageThread.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sp {

class SubscriberAtomicBool : public juce::AudioProcessorParameter::Listener {
public:
    /// Message thread. Connects to the action without running it; the parameter keeps
    /// its own value until the action fires or the host sets it.
    SubscriberAtomicBool(std::atomic<bool>& flag, Action& action, juce::AudioParameterBool& parameter,
                         std::int64_t index);
    /// Message thread. Disconnects from the action (waiting for a run on another thread to
    /// end) and from the parameter.
    ~SubscriberAtomicBool() override;

    /// Any thread. Host to model: stores newValue > 0 into the flag and fires the action.
    void parameterValueChanged(int parameterIndex, float newValue) override;
    /// Any thread. A gesture changes nothing.
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;

    /// Message thread. Tells the host a change that was made on another thread.
    void settleDeferred();
    /// Message thread. Tells the host the flag's value now, wherever it came from.
    void settleNow();
    /// Any thread but the audio thread. Shows the host exactly on, leaving the flag alone, and
    /// holds the parameter there: for a value that the model takes a little later (a state load
    /// posted to the message thread). Until release, nothing the model does in between (an echo
    /// of an earlier change, posted before the load) reaches the host; a host change does, and
    /// is what the parameter then holds.
    void hold(bool on);
    /// Message thread, once the model has taken what the parameter held. A host change made while
    /// it held goes to the flag, over what the model took; then the flag decides again.
    void release();

    std::int64_t index() const { return _index; }
    /// Message thread, before any other thread changes the flag. What brings a change made on
    /// another thread to the message thread; the owner keeps it as long as this.
    void setSettleHop(AbstractUI::CoalescedHop* hop) { _settleHop = hop; }

private:
    /// Any thread. The selector's body: model to host.
    void modelChanged();
    /// Any thread. After a pass: settles now on the message thread, else later.
    void settleAfterPass();
    /// Message thread. While the host sees another value than it should, tells it that one.
    void settle();
    bool hostSeesOn() const;
    /// What the host should see: the value held, else the flag.
    bool shouldSeeOn() const;

    std::atomic<bool>& _flag;
    Action& _action;
    juce::AudioParameterBool& _parameter;
    std::atomic<bool> _guard{false};
    /// A change that the host still has to be told from the message thread.
    std::atomic<bool> _deferred{false};
    /// NotHeld, or HeldOff or HeldOn, with HostChanged once the host set it while held.
    static constexpr std::uint8_t NotHeld = 0, HeldOff = 1, HeldOn = 2, HostChanged = 4;
    std::atomic<std::uint8_t> _held{NotHeld};
    AbstractUI::CoalescedHop* _settleHop = nullptr;
    std::int64_t _index;
    // Last: connected once everything it reads exists, disconnected first.
    BasicSelector _selector;
};

/// The listeners of a processor's parameters, and the hop that tells the host the changes
/// made off the message thread, which waits for none: an instance that nothing changes does
/// no work.
class PluginParameterSubscribers {
public:
    /// Message thread.
    PluginParameterSubscribers();
    /// Message thread.
    ~PluginParameterSubscribers();

    /// Message thread.
    void add(std::unique_ptr<SubscriberAtomicBool> subscriber);
    std::size_t size() const { return _subscribers.size(); }

    /// Message thread. Runs what the hop runs, at once.
    void settleDeferred();
    /// Message thread. Every parameter tells the host its flag's value.
    void settleAll();
    /// Any thread but the audio thread. SubscriberAtomicBool::hold of the parameter at index;
    /// the subscribers are made, in index order, before any other thread can call it.
    void hold(std::size_t index, bool on);
    /// Message thread. SubscriberAtomicBool::release of every parameter.
    void releaseAll();

private:
    std::vector<std::unique_ptr<SubscriberAtomicBool>> _subscribers;
    /// Last: its work reads the subscribers.
    std::unique_ptr<AbstractUI::CoalescedHop> _settle;
};

/// Creates the on/off parameters of a processor and their listeners, in call order.
class PluginParameterBuilder {
public:
    PluginParameterBuilder(juce::AudioProcessor& processor, PluginParameterSubscribers& subscribers);

    /// Message thread. flag and action must outlive the processor's parameters and the
    /// subscribers. The parameter starts at the flag's value, which is also its default.
    PluginParameterBuilder& addAtomicBool(std::atomic<bool>& flag, Action& action, std::string id,
                                          std::string name);

private:
    juce::AudioProcessor& _processor;
    PluginParameterSubscribers& _subscribers;
};

} // namespace sp
