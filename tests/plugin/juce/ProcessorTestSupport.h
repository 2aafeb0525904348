#pragma once

// A processor driven the way a host drives it: blocks of noise and MIDI, a play head,
// parameter changes as a host makes them, and a listener that counts what the host is told.

#include "plugin/juce/CommonProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessolvik::test {

/// One event as a host reads it back.
struct HostEvent {
    int offset = 0;
    std::vector<std::uint8_t> bytes;

    bool operator==(const HostEvent& other) const { return offset == other.offset && bytes == other.bytes; }
};

inline std::vector<HostEvent> EventsOf(const juce::MidiBuffer& buffer) {
    std::vector<HostEvent> events;
    for (const auto event : buffer)
        events.push_back(
            {event.samplePosition, std::vector<std::uint8_t>(event.data, event.data + event.numBytes)});
    return events;
}

inline juce::MidiBuffer BufferOf(const std::vector<HostEvent>& events) {
    juce::MidiBuffer buffer;
    for (const auto& event : events)
        buffer.addEvent(event.bytes.data(), static_cast<int>(event.bytes.size()), event.offset);
    return buffer;
}

inline juce::AudioProcessorParameter& ParameterNamed(juce::AudioProcessor& processor,
                                                     const std::string& name) {
    for (auto* parameter : processor.getParameters())
        if (parameter->getName(100) == juce::String(name))
            return *parameter;
    throw std::runtime_error("no parameter " + name);
}

/// The state as a host reads it, and sets it back.
inline std::string StateOf(juce::AudioProcessor& processor) {
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block.toString().toStdString();
}

inline void SetState(juce::AudioProcessor& processor, const std::string& text) {
    processor.setStateInformation(text.data(), static_cast<int>(text.size()));
}

/// A change as the VST3 client passes a host's: the value is set and the listeners are
/// told, without the host being told back.
inline void HostSets(juce::AudioProcessor& processor, const std::string& name, float value) {
    auto& parameter = ParameterNamed(processor, name);
    parameter.setValue(value);
    parameter.sendValueChangedMessageToListeners(value);
}

/// What the host is told about parameters.
struct HostSide : juce::AudioProcessorListener {
    struct Change {
        int index;
        float value;
    };
    std::vector<Change> changes;
    int gestureBegins = 0;
    int gestureEnds = 0;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override {
        changes.push_back({index, value});
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++gestureEnds; }
};

/// A play head that answers what it is given.
struct FakePlayHead : juce::AudioPlayHead {
    std::optional<PositionInfo> position;

    juce::Optional<PositionInfo> getPosition() const override {
        if (position)
            return *position;
        return juce::nullopt;
    }
};

/// Noise in every channel, so that a block that leaves audio behind shows.
inline void FillWithNoise(juce::AudioBuffer<float>& audio, juce::Random& random) {
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);
}

inline bool IsSilent(const juce::AudioBuffer<float>& audio) {
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (audio.getSample(c, i) != 0.0f)
                return false;
    return true;
}

/// A processor prepared at 48 kHz for blocks of 512, with the SysEx filter open so that
/// every kind of message passes. Without the display's publishing thread unless asked for, so
/// that no other thread holds the capture; and without the road thread, so that each block is
/// recorded, and its notifications made, in its own call on this thread.
struct ProcessorRig {
    std::unique_ptr<CommonProcessor> processor{new CommonProcessor()};
    juce::Random random{20261214};

    explicit ProcessorRig(double sampleRate = 48000.0, int blockSize = 512, bool publishing = false) {
        if (!publishing)
            processor->controller().getPianoRollViewController().stopPublishingThread();
        processor->stopRoadThread();
        processor->prepareToPlay(sampleRate, blockSize);
        HostSets(*processor, "SysEx Messages", 1.0f);
    }

    /// One block of length samples over channels channels; returns what the host receives.
    std::vector<HostEvent> block(const std::vector<HostEvent>& input, int length = 512, int channels = 2,
                                 bool* silent = nullptr) {
        juce::AudioBuffer<float> audio(channels, length);
        FillWithNoise(audio, random);
        auto midi = BufferOf(input);
        processor->processBlock(audio, midi);
        processor->catchUp();
        if (silent != nullptr)
            *silent = IsSilent(audio);
        return EventsOf(midi);
    }
};

} // namespace tessolvik::test
