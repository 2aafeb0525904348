/*
 * Binds each on/off host parameter to a model flag in both directions. Host changes arrive in
 * parameterValueChanged, which stores the flag and fires the action. Model changes arrive through
 * the selector in modelChanged. Both directions pass under a compare-and-swap guard. After a pass,
 * settleAfterPass compares what the host sees with what it should see: on the message thread it
 * tells the host at once; elsewhere it marks the subscriber deferred and requests the shared hop.
 * hold and release pin the parameter to a restored value until the model has loaded it.
 */
#include "plugin/juce/PluginParameters.h"

#include "ui/juce/MessageThread.h"

#include <thread>

namespace sp {

namespace {

// Without JUCE's lock: the host changes parameters on the audio thread.
bool OnMessageThread() {
    return AbstractUI::IsMessageThread();
}
} // namespace

SubscriberAtomicBool::SubscriberAtomicBool(std::atomic<bool>& flag, Action& action,
                                           juce::AudioParameterBool& parameter, std::int64_t index)
    : _flag(flag), _action(action), _parameter(parameter), _index(index), _selector([this] {
          modelChanged();
      }) {
    _selector.subscribeWithoutUpdateTo(_action);
    _parameter.addListener(this);
}

SubscriberAtomicBool::~SubscriberAtomicBool() {
    _parameter.removeListener(this);
}

void SubscriberAtomicBool::parameterValueChanged(int, float newValue) {
    bool idle = false;
    // A taken guard means another pass is running, so this host change is dropped; whoever holds
    // the guard settles any difference when it lets go.
    if (!_guard.compare_exchange_strong(idle, true))
        return;
    const bool on = newValue > 0.0f;
    // Held for a load still to come: the host's own change is what the load must leave.
    std::uint8_t held = _held.load();
    // Retries until the held state carries the host's value plus HostChanged, or until it reads
    // NotHeld because release won the race, in which case only the flag takes the change.
    while (held != NotHeld && !_held.compare_exchange_weak(
                                  held, static_cast<std::uint8_t>((on ? HeldOn : HeldOff) | HostChanged))) {
    }
    _flag.exchange(on);
    _action();
    _guard.store(false);
    settleAfterPass();
}

void SubscriberAtomicBool::parameterGestureChanged(int, bool) {}

void SubscriberAtomicBool::settleDeferred() {
    if (_deferred.exchange(false))
        settle();
}

void SubscriberAtomicBool::settleNow() {
    _deferred.store(false);
    settle();
}

void SubscriberAtomicBool::hold(bool on) {
    // Another pass holds the guard for a moment only.
    bool idle = false;
    // On failure compare_exchange_weak writes the current value into idle, so idle is reset to
    // false before each retry.
    while (!_guard.compare_exchange_weak(idle, true)) {
        idle = false;
        std::this_thread::yield();
    }
    _held.store(on ? HeldOn : HeldOff);
    // Exactly: a host that set 0.4 reads 1 once a state that has the switch on is restored.
    const float value = on ? 1.0f : 0.0f;
    // The guard stays held across setValueNotifyingHost, so this listener's own
    // parameterValueChanged returns at once and the flag is left alone.
    if (static_cast<const juce::AudioProcessorParameter&>(_parameter).getValue() != value)
        _parameter.setValueNotifyingHost(value);
    _guard.store(false);
}

void SubscriberAtomicBool::release() {
    const std::uint8_t held = _held.exchange(NotHeld);
    // Without HostChanged, the value the model loaded stands and nothing is written back to the
    // flag.
    if ((held & HostChanged) == 0)
        return;
    const bool on = (held & HeldOn) != 0;
    // Skips the action when the flag already holds the host's value.
    if (_flag.load() == on)
        return;
    _flag.exchange(on);
    _action();
}

void SubscriberAtomicBool::modelChanged() {
    // This listener's own host-to-model pass fired the action; anything else passing is
    // settled by whoever holds the guard.
    if (_guard.load())
        return;
    settleAfterPass();
}

void SubscriberAtomicBool::settleAfterPass() {
    if (hostSeesOn() == shouldSeeOn())
        return;
    // Off the message thread only _deferred is set; the hop later runs settleDeferred there, so no
    // other thread calls into the host.
    if (!OnMessageThread()) {
        _deferred.store(true);
        if (_settleHop != nullptr)
            _settleHop->request();
        return;
    }
    settle();
}

void SubscriberAtomicBool::settle() {
    // Loops because the flag or held value may change again while the host is being told; if
    // another pass has taken the guard, that pass settles instead.
    while (hostSeesOn() != shouldSeeOn()) {
        bool idle = false;
        if (!_guard.compare_exchange_strong(idle, true))
            return;
        const bool on = shouldSeeOn();
        _parameter.beginChangeGesture();
        _parameter.setValueNotifyingHost(on ? 1.0f : 0.0f);
        _parameter.endChangeGesture();
        _guard.store(false);
    }
}

bool SubscriberAtomicBool::hostSeesOn() const {
    return static_cast<const juce::AudioProcessorParameter&>(_parameter).getValue() > 0.0f;
}

bool SubscriberAtomicBool::shouldSeeOn() const {
    const std::uint8_t held = _held.load();
    // Example: a held value of HeldOn | HostChanged (6) gives on whatever the flag says; NotHeld
    // (0) gives the flag.
    return held != NotHeld ? (held & HeldOn) != 0 : _flag.load();
}

PluginParameterSubscribers::PluginParameterSubscribers()
    : _settle(std::make_unique<AbstractUI::CoalescedHop>([this] { settleDeferred(); })) {}

PluginParameterSubscribers::~PluginParameterSubscribers() {
    // The hop first: a post still waiting then runs nothing.
    _settle.reset();
}

void PluginParameterSubscribers::add(std::unique_ptr<SubscriberAtomicBool> subscriber) {
    subscriber->setSettleHop(_settle.get());
    _subscribers.push_back(std::move(subscriber));
}

void PluginParameterSubscribers::settleDeferred() {
    for (auto& subscriber : _subscribers)
        subscriber->settleDeferred();
}

void PluginParameterSubscribers::settleAll() {
    for (auto& subscriber : _subscribers)
        subscriber->settleNow();
}

void PluginParameterSubscribers::hold(std::size_t index, bool on) {
    if (index < _subscribers.size())
        _subscribers[index]->hold(on);
}

void PluginParameterSubscribers::releaseAll() {
    for (auto& subscriber : _subscribers)
        subscriber->release();
}

PluginParameterBuilder::PluginParameterBuilder(juce::AudioProcessor& processor,
                                               PluginParameterSubscribers& subscribers)
    : _processor(processor), _subscribers(subscribers) {}

PluginParameterBuilder& PluginParameterBuilder::addAtomicBool(std::atomic<bool>& flag, Action& action,
                                                              std::string id, std::string name) {
    auto parameter = std::make_unique<juce::AudioParameterBool>(juce::ParameterID{juce::String(id), 1},
                                                                juce::String(name), flag.load());
    // The parameter count before adding becomes this parameter's index, so subscribers line up
    // with the processor's parameter order, which hold by index relies on.
    const auto index = static_cast<std::int64_t>(_processor.getParameters().size());
    _subscribers.add(std::make_unique<SubscriberAtomicBool>(flag, action, *parameter, index));
    _processor.addParameter(parameter.release());
    return *this;
}

} // namespace sp
