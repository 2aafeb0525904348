#pragma once

// What the controller needs of JUCE, kept out of it: the message thread, the drag-out file
// writer and the browser. The processor connects them once it owns a controller.

#include "plugin/Controller.h"
#include "plugin/MessageThread.h"
#include "plugin/juce/DragOutFileWriter.h"
#include "ui/juce/MessageThread.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace tessolvik {

/// JUCE's message thread: each hop is one of the UI framework's coalesced hops, which posts a
/// message of its own again and again, so that a request from the audio thread allocates
/// nothing.
class JuceMessageThread : public IMessageThread {
public:
    std::unique_ptr<IMessageThreadHop> makeHop(std::function<void()> work) override {
        return std::make_unique<Hop>(std::move(work));
    }
    bool isMessageThread() const override { return AbstractUI::IsMessageThread(); }

private:
    class Hop : public IMessageThreadHop, private juce::Timer {
    public:
        explicit Hop(std::function<void()> work) : _hop(std::move(work)) {}
        ~Hop() override { stopTimer(); }
        void request() override { _hop.request(); }
        void requestAfter(std::chrono::steady_clock::duration delay) override {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delay).count();
            // Rounded up, so that the run does not come early and wait once more.
            startTimer(static_cast<int>(std::clamp<long long>(ms + 1, 1, 60000)));
        }

    private:
        void timerCallback() override {
            stopTimer();
            _hop.request();
        }

        AbstractUI::CoalescedHop _hop;
    };
};

/// Message thread, not while processing. The message thread must outlive the controller.
inline void ConnectToJuce(Controller& controller, IMessageThread& messageThread) {
    controller.setMessageThread(&messageThread);
    controller.dragOutFileMaker = [](const sp::ElementBuffer::TimeOrderedCopy& capture,
                                     const DragOutSetup& setup) { return MakeDragOutFile(capture, setup); };
    controller.openURL = [](const std::string& address) {
        juce::URL(juce::String(address)).launchInDefaultBrowser();
    };
}

} // namespace tessolvik
