#pragma once

// Stand-in for the product controller until the real one is merged: MIDI passes through
// unfiltered and the state document is a small JSON object of a few switches.

#include "midi/Functors.h"
#include "midi/Streams.h"
#include "plugin/AppInterfaces.h"
#include "plugin/DataModel.h"

#include <string>
#include <vector>

#define TESSOLVIK_STAND_IN_CONTROLLER 1

namespace tessolvik {

class Controller : public sp::IUnaryFunctor<sp::MIDI::AllMessageTuple>, public sp::IAppMIDIEffect {
public:
    explicit Controller(const bool& standalone);
    ~Controller() override;

    DataModel dataModel;

    /// Any thread.
    std::string saveToJSONString();
    /// Message thread.
    void loadFromJSONString(const std::string& text);

    sp::MIDI::AllMessageTuple processConst(const sp::MIDI::AllMessageTuple& input) const override;

    void reset() override {}
    void prepare(const std::uint64_t& sampleRate, const std::uint64_t& blockSize) override;
    void process(const sp::BusReference& input, sp::BusReference& output, std::uint64_t count) override;
    void releaseResources() override {}

    void setElapsedTime(const std::uint64_t& samples) override { _elapsed = samples; }
    void setMIDIFrameSize(const std::uint64_t& samples) override { _frame = samples; }
    void processMIDIInputStream(const std::vector<sp::MIDI::RawDataElement>& input) override;
    void processMIDIOutputStream(std::vector<sp::MIDI::RawDataElement>& output) override;

    void setMIDIStreamInput(sp::IMIDIStreamPort&) override {}
    void setMIDIStreamOutput(sp::IMIDIStreamPort&) override {}
    sp::HostTransport& getMutableHostTransport() override { return _transport; }

    std::uint64_t sampleRate() const { return _sampleRate; }

private:
    sp::HostTransport _transport;
    std::vector<sp::MIDI::RawDataElement> _output;
    std::uint64_t _elapsed = 0;
    std::uint64_t _frame = 1;
    std::uint64_t _sampleRate = 44100;
};

} // namespace tessolvik
