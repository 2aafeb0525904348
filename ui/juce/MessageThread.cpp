#include "ui/juce/MessageThread.h"

#include <juce_events/juce_events.h>

namespace AbstractUI {

bool IsMessageThread() {
    const auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

void RunOnMessageThread(const Liveness::Token& target, std::function<void()> work) {
    if (IsMessageThread()) {
        if (target.alive())
            work();
        return;
    }
    juce::MessageManager::callAsync([target, work = std::move(work)] {
        if (target.alive())
            work();
    });
}

} // namespace AbstractUI
