#pragma once

// The plug-in's audio processor: what JUCE's VST3 client creates and the host drives. It
// translates the host's buffers, play head and state into the controller's application
// interfaces.

#include "plugin/Controller.h"
#include "plugin/juce/ControllerServices.h"
#include "plugin/juce/PendingMIDIOutput.h"
#include "plugin/juce/PluginParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <vector>

class CommonProcessor : public juce::AudioProcessor {
public:
    /// Message thread.
    CommonProcessor();
    /// Message thread. A state load still posted is dropped.
    ~CommonProcessor() override;

    /// Any thread.
    const juce::String getName() const override;
    /// Not while processing. Hands the whole sample rate and the block size to the controller
    /// and reserves what a block needs.
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    /// Not while processing.
    void releaseResources() override;
    /// Audio thread. Takes no lock and, once warm, allocates nothing.
    void processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    /// Message thread.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& name) override;

    /// Any thread but the audio thread. A state set but not loaded yet is the state.
    void getStateInformation(juce::MemoryBlock& destination) override;
    /// Any thread but the audio thread. Keeps a JSON text to be loaded on the message thread;
    /// anything else is refused and the current state stays. The parameters show the pause and
    /// the show flags of the text on return.
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;

    /// Message thread.
    tessolvik::Controller& controller() { return _controller; }
    /// Message thread. Tells the host the parameter changes made on other threads now, rather
    /// than at the next tick of the parameters' timer.
    void settleParameters() { _parameters.settleDeferred(); }
    /// Not while processing.
    std::uint64_t elapsedSamples() const { return _elapsed; }

private:
    struct StateHandOver;

    /// Message thread. Loads a parsed state; then each kind and channel switch takes its show
    /// flag and every parameter tells the host its switch.
    void load(const nlohmann::json& document);

    /// Audio thread. The host's tempo, play state and position into the controller's record.
    void publishTransport();
    /// Audio thread. The block's MIDI as raw elements at absolute sample times.
    void stampInput(const juce::MidiBuffer& midi, std::uint32_t blockStart);
    /// Audio thread. The controller's road over the block's MIDI.
    void runController();
    /// Audio thread. Every channel silent.
    void silenceAudio(juce::AudioBuffer<float>& audio);
    /// Audio thread. Due and pending events into the host's buffer.
    void writeOutput(juce::MidiBuffer& midi, std::uint32_t blockStart, std::int32_t length);

    /// Audio thread. Samples processed since construction; never reset.
    std::uint64_t _elapsed = 0;
    /// Audio thread. Events due after the block that made them.
    sp::PendingMIDIOutput _output;
    /// Any thread. Where the controller posts its message-thread work; outlives it.
    tessolvik::JuceMessageThread _messageThread;
    tessolvik::Controller _controller{false};
    /// Message thread. Listeners of the host parameters, kept apart from the parameters
    /// themselves, which the base class owns.
    sp::PluginParameterSubscribers _parameters;
    /// Any thread. The state set by the host until the message thread loads it; shared with
    /// the posted load so that it can tell the processor has gone.
    std::shared_ptr<StateHandOver> _state;

    // Audio thread. Storage reused from block to block.
    std::vector<sp::MIDI::RawDataElement> _in;
    /// Elements a busier block used, kept with the heap blocks long messages grew them.
    std::vector<sp::MIDI::RawDataElement> _spareIn;
    std::vector<sp::BusChannel> _inputChannels;
    std::vector<sp::BusChannel> _outputChannels;
    juce::MidiBuffer _now;
};

/// Message thread. What JUCE's plug-in client calls to make the processor; the caller owns it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
