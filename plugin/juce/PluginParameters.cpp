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
    if (!_guard.compare_exchange_strong(idle, true))
        return;
    _flag.exchange(newValue > 0.0f);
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

void SubscriberAtomicBool::showHost(bool on) {
    // Another pass holds the guard for a moment only.
    bool idle = false;
    while (!_guard.compare_exchange_weak(idle, true)) {
        idle = false;
        std::this_thread::yield();
    }
    if (hostSeesOn() != on)
        _parameter.setValueNotifyingHost(on ? 1.0f : 0.0f);
    _guard.store(false);
}

void SubscriberAtomicBool::modelChanged() {
    // This listener's own host-to-model pass fired the action; anything else passing is
    // settled by whoever holds the guard.
    if (_guard.load())
        return;
    settleAfterPass();
}

void SubscriberAtomicBool::settleAfterPass() {
    if (hostSeesOn() == _flag.load())
        return;
    if (!OnMessageThread()) {
        _deferred.store(true);
        if (_settleHop != nullptr)
            _settleHop->request();
        return;
    }
    settle();
}

void SubscriberAtomicBool::settle() {
    while (hostSeesOn() != _flag.load()) {
        bool idle = false;
        if (!_guard.compare_exchange_strong(idle, true))
            return;
        const bool on = _flag.load();
        _parameter.beginChangeGesture();
        _parameter.setValueNotifyingHost(on ? 1.0f : 0.0f);
        _parameter.endChangeGesture();
        _guard.store(false);
    }
}

bool SubscriberAtomicBool::hostSeesOn() const {
    return static_cast<const juce::AudioProcessorParameter&>(_parameter).getValue() > 0.0f;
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

void PluginParameterSubscribers::showHost(std::size_t index, bool on) {
    if (index < _subscribers.size())
        _subscribers[index]->showHost(on);
}

PluginParameterBuilder::PluginParameterBuilder(juce::AudioProcessor& processor,
                                               PluginParameterSubscribers& subscribers)
    : _processor(processor), _subscribers(subscribers) {}

PluginParameterBuilder& PluginParameterBuilder::addAtomicBool(std::atomic<bool>& flag, Action& action,
                                                              std::string id, std::string name) {
    auto parameter = std::make_unique<juce::AudioParameterBool>(juce::ParameterID{juce::String(id), 1},
                                                                juce::String(name), flag.load());
    const auto index = static_cast<std::int64_t>(_processor.getParameters().size());
    _subscribers.add(std::make_unique<SubscriberAtomicBool>(flag, action, *parameter, index));
    _processor.addParameter(parameter.release());
    return *this;
}

} // namespace sp
