#pragma once

// What a MIDI-effect application offers whatever hosts it: the plug-in processor or a
// standalone shell with devices of its own. Per block, on the audio thread, the host
// calls in this order: getMutableHostTransport (and publishes into it), setElapsedTime,
// setMIDIFrameSize, processMIDIInputStream, process, processMIDIOutputStream.

#include "midi/Elements.h"
#include "pianoroll/HostTransport.h"
#include "plugin/AudioData.h"

#include <cstdint>
#include <vector>

namespace sp {

class IAudioSetupHandler;
class IMIDIStreamPort;

class IApplicationDescription {
public:
    virtual ~IApplicationDescription() = default;
    virtual bool requiresMIDIInput() const { return false; }
    virtual bool requiresMIDIOutput() const { return false; }
};

class IApplicationWithAudioIO {
public:
    virtual ~IApplicationWithAudioIO() = default;
    virtual void reset() = 0;
    /// Not while processing. The sample rate is whole; every sample time after this is at it.
    virtual void prepare(const std::uint64_t& sampleRate, const std::uint64_t& blockSize) = 0;
    /// Audio thread.
    virtual void process(const BusReference& input, BusReference& output, std::uint64_t count) = 0;
    virtual void releaseResources() = 0;
    /// The application keeps the handler and may query it; it does not own it.
    virtual void setAudioSetupHandler(IAudioSetupHandler&) {}
};

class IApplicationWithMIDIIO {
public:
    virtual ~IApplicationWithMIDIIO() = default;
    /// Audio thread. The sample time of the block's first sample.
    virtual void setElapsedTime(const std::uint64_t& samples) = 0;
    /// Audio thread. The block's length in samples.
    virtual void setMIDIFrameSize(const std::uint64_t& samples) = 0;
    /// Audio thread. The block's MIDI in time order, at absolute sample times, port 0.
    virtual void processMIDIInputStream(const std::vector<MIDI::RawDataElement>& input) = 0;
    /// Audio thread. Replaces output with what the block sends, at absolute sample times.
    virtual void processMIDIOutputStream(std::vector<MIDI::RawDataElement>& output) = 0;
};

class IApplicationWithMIDIStreamInputPort {
public:
    virtual ~IApplicationWithMIDIStreamInputPort() = default;
    virtual void setMIDIStreamInput(IMIDIStreamPort& port) = 0;
};

class IApplicationWithMIDIStreamOutputPort {
public:
    virtual ~IApplicationWithMIDIStreamOutputPort() = default;
    virtual void setMIDIStreamOutput(IMIDIStreamPort& port) = 0;
};

class IApplicationWithHostTransport {
public:
    virtual ~IApplicationWithHostTransport() = default;
    /// Audio thread. The record the host publishes its transport into before each block.
    virtual HostTransport& getMutableHostTransport() = 0;

    /// A transport in its newly built state, for applications that keep none.
    static HostTransport dummyHostTransport;
};

/// A MIDI effect: all six of the above.
class IAppMIDIEffect : public IApplicationDescription,
                       public IApplicationWithAudioIO,
                       public IApplicationWithMIDIIO,
                       public IApplicationWithMIDIStreamInputPort,
                       public IApplicationWithMIDIStreamOutputPort,
                       public IApplicationWithHostTransport {};

} // namespace sp
