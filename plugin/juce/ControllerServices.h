#pragma once

// What the controller needs of JUCE, kept out of it: the message thread, the MIDI file writer
// for the drag-out area and the browser. The processor connects them once it owns a controller.

#include "midi/MIDIFileIO.h"
#include "plugin/Controller.h"
#include "plugin/MessageThread.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <string>

namespace tessolvik {

/// The message thread through juce::MessageManager::callAsync. A post allocates its message;
/// the controller posts a job at most once while it waits, never once per block.
class CallAsyncMessageThread : public IMessageThread {
public:
    void post(std::weak_ptr<MessageThreadJob> job) override {
        juce::MessageManager::callAsync([job = std::move(job)] { RunIfAlive(job); });
    }
    bool isMessageThread() const override { return juce::MessageManager::existsAndIsCurrentThread(); }
};

/// Not while processing. The message thread must outlive the controller's processing.
inline void ConnectToJuce(Controller& controller, IMessageThread& messageThread) {
    controller.setMessageThread(&messageThread);
    controller.midiFileWriter = [](const sp::MIDI::LiveStream& stream, const std::string& path,
                                   const sp::TimeValueSeconds& length, const sp::TimeSetup& timeSetup) {
        sp::MIDIFileIO writer;
        return writer.WriteStreamToFile(stream, path, length, timeSetup) == sp::MIDIFileIO::resultOK;
    };
    controller.openURL = [](const std::string& address) {
        juce::URL(juce::String(address)).launchInDefaultBrowser();
    };
}

} // namespace tessolvik
