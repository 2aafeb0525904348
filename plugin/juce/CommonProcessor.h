#pragma once

// The plug-in's audio processor: what JUCE's VST3 client creates and the host drives. It
// translates the host's buffers, play head and state into the controller's application
// interfaces.
//
// The audio thread passes the block on and hands it over, with the switches it found; a road
// thread of the processor's own records it. So a block costs the audio thread the same whatever
// the capture holds, and the controller's road (its recording, pairing, views and log) runs on
// the road thread, which the controller's comments call the audio thread. Offline, where waiting
// is allowed, the calling thread records its blocks itself and waits for room rather than lose
// one.
//
// A block that brings nothing but time (no MIDI, the switches as the last block handed over left
// them, its play head going on from that block's as a host's does while nothing changes, no
// editor's window showing) is not handed over: the road records its time when the next block
// handed over or a reader (catchUp) needs it, as the empty block it was, and publishes the
// position the last such block gave. So a host that runs its engine while no MIDI comes, playing
// or not, wakes no thread of an instance; and the road thread sleeps from one block that brings
// something to the next, unless such blocks come back to back.

#include "plugin/BlockQueue.h"
#include "plugin/Controller.h"
#include "plugin/RecordingThread.h"
#include "plugin/juce/ControllerServices.h"
#include "plugin/juce/PendingMIDIOutput.h"
#include "plugin/juce/PluginParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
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
    /// Audio thread. Takes no lock and, once warm, allocates nothing. The block's MIDI passes
    /// on at once; the capture and the views have it once the road thread has run. Offline
    /// (isNonRealtime) the block is recorded before this returns, unless another thread is
    /// recording, and waits for room in the hand-over rather than being lost.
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

    /// Any thread but the audio thread. A state set but not loaded yet is the state; else the
    /// blocks processed so far are recorded first.
    void getStateInformation(juce::MemoryBlock& destination) override;
    /// Any thread but the audio thread. Keeps a JSON text to be loaded on the message thread;
    /// anything else is refused and the current state stays. The parameters show the pause and
    /// the show flags of the text on return, exactly 0 or 1, and keep them through the load; a
    /// host change made before the load runs outlives it.
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;

    /// Message thread.
    tessolvik::Controller& controller() { return _controller; }
    /// Message thread. Tells the host the parameter changes made on other threads now, rather
    /// than when the parameters' hop reaches the message thread.
    void settleParameters() { _parameters.settleDeferred(); }
    /// Not while processing.
    std::uint64_t elapsedSamples() const { return _elapsed; }
    /// Any thread but the audio thread. Records the blocks processed before the call, rather than
    /// waiting for the road thread to, and none handed over meanwhile (the time of blocks left out
    /// meanwhile may come with the time before them); waits for the capture while another thread
    /// reads it. Called again from within (by a notification of the road), it returns at once.
    void catchUp();
    /// Message thread. Ends the road thread, for a caller that records each block itself with
    /// catchUp (a test that wants each block recorded, and notified, on its own thread).
    void stopRoadThread() { _roadThread.stop(); }
    /// Any thread. Blocks whose MIDI the road thread never saw: the audio thread found the
    /// hand-over full in real time (the road thread kept from running for seconds), or an
    /// offline block too large for it came while its own thread was recording.
    std::uint64_t lostBlocks() const { return _blocks.lostBlocks(); }
    /// Any thread. Bytes of blocks handed over that the road has not recorded yet.
    std::size_t handedOverBytes() const { return _blocks.heldBytes(); }
    /// Any thread. Whether the road thread sleeps until a block comes.
    bool roadThreadSleeps() const { return _roadThread.isSleeping(); }
    /// Any thread. How often the road thread has looked for work since it started.
    std::uint64_t roadThreadPasses() const { return _roadThread.passes(); }
    /// Any thread. Blocks handed over to the road since construction, lost ones included: what a
    /// test or a bench watches to see which blocks bring only time.
    std::uint64_t handedOverBlocks() const { return _handedOverBlocks.load(std::memory_order_relaxed); }

private:
    struct StateHandOver;
    /// Counts the editors whose window shows, which follow every block. An editor whose window
    /// the host hid, or never showed, costs what no editor costs.
    struct EditorWatch {
        std::atomic<int> shown{0};
    };
    /// Message thread. An editor's window showed, or can no longer be seen.
    void editorShown(bool shown);

    /// Message thread. Loads a parsed state; then each kind and channel switch takes its show
    /// flag and every parameter tells the host its switch.
    void load(const nlohmann::json& document);

    /// Audio thread. The host's tempo, play state and position, if it gives them.
    void readTransport(tessolvik::BlockQueue::Header& header);
    /// Audio thread. The block's MIDI, filtered by the show flags, into _passed.
    void passOn();
    /// Audio thread. Whether the road would record the block as the empty block that stands in
    /// for a gap: it brings no MIDI, takes no clear, wake, refresh or tap, and finds the switches and
    /// the play head as the last block handed over did, while nothing follows every block.
    bool bringsOnlyTime(const tessolvik::BlockQueue::Header& header, std::size_t midiBytes) const;
    /// Audio thread. Hands the block over, waiting for room offline. In real time a block the ring
    /// has no room for is lost, and the requests it took go with the next block that gets in.
    void handOver(tessolvik::BlockQueue::Header& header, const juce::MidiBuffer& midi);
    /// Audio thread. Counts a block that is not handed over, brought only time or lost, into the
    /// gap that the next block handed over closes: the position it gives.
    void leaveOut(const tessolvik::BlockQueue::Header& header);
    /// Audio thread. The block is in the ring: the gap before it goes with it, and a new one begins.
    void handedOver(tessolvik::BlockQueue::Header& header);
    /// Offline audio thread. A block larger than the whole ring, recorded here once the road has
    /// caught up.
    void recordTooLarge(const tessolvik::BlockQueue::Header& header, const juce::MidiBuffer& midi);
    /// Road thread. Records what was handed over, and the time that only the audio thread counted
    /// when an editor asked for it.
    tessolvik::RecordingThread::Found recordHandedOver();
    /// Under _roadMutex. Records the blocks handed over before the write position until, then
    /// up to the sample timeUntil, then what the road kept back while a reader held the capture.
    void recordUntil(std::uint64_t until, std::uint64_t timeUntil = 0);
    /// Under _roadMutex. Empty blocks up to the sample until, with the switches the last block
    /// recorded left in force.
    void recordTime(std::uint64_t until);
    /// Under _roadMutex, for a reader. The time up to the sample until that no block handed over
    /// brought, and the position the blocks left out there last gave (their time recorded up to
    /// the block that gave it, if that one came after until).
    void recordLeftOut(std::uint64_t until);
    /// Offline audio thread. Records what was handed over unless another thread records or
    /// waits to; false when it left it to them.
    bool tryRecordHere();
    /// Road thread, under _roadMutex. One block through the controller's road, as the audio
    /// thread saw it.
    void record(const tessolvik::BlockQueue::Header& header);
    /// Audio thread. Every channel silent.
    void silenceAudio(juce::AudioBuffer<float>& audio);
    /// Audio thread. Due and passed events into the host's buffer.
    void writeOutput(juce::MidiBuffer& midi, std::uint32_t blockStart, std::int32_t length);

    /// Audio thread. Samples processed since construction; never reset.
    std::uint64_t _elapsed = 0;
    /// Set at prepare, read by the audio thread: the host's rate, to tell its play head's moves.
    double _sampleRate = 0.0;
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

    /// Audio thread, read by readers: _elapsed once the block has been handed over or left out.
    std::atomic<std::uint64_t> _processedUntil{0};
    /// Audio thread. The last block handed over, as the road will have recorded it; none before
    /// the first and after a loss, so that the next block is handed over whatever it brings.
    std::optional<tessolvik::BlockQueue::Header> _lastHandedOver;
    /// Audio thread. What lost blocks took (clear, wake, log refresh, tap), for the next one that gets in.
    tessolvik::BlockSwitches _takenByLost;
    /// Audio thread. Blocks before this sample are handed over: a tap sequence may run, and the
    /// grid counts its time block by block. Set by each tap, from the samples set at prepare.
    std::uint64_t _tapCountedUntil = 0;
    std::uint64_t _tapSequenceSamples = 0;

    /// The blocks left out since the last one handed over, from that one's end: the position the
    /// last of them that stores one stored, and where the first block that stored it ended.
    struct Gap {
        std::uint64_t from = 0;
        bool storesPosition = false;
        std::uint64_t position = 0;
        std::uint64_t positionUntil = 0;
    };
    /// Audio thread to readers: the gap, written whole between two steps of a version and read
    /// whole, neither side waiting.
    class GapRecord {
    public:
        /// Audio thread.
        void write(const Gap& gap);
        /// Any thread.
        Gap read() const;

    private:
        std::atomic<std::uint32_t> _version{0};
        std::atomic<std::uint64_t> _from{0};
        std::atomic<bool> _storesPosition{false};
        std::atomic<std::uint64_t> _position{0};
        std::atomic<std::uint64_t> _positionUntil{0};
    };
    /// Audio thread. The gap the next block handed over closes.
    Gap _gap;
    GapRecord _gapRecord;
    std::atomic<std::uint64_t> _handedOverBlocks{0};
    /// Message thread to road thread: an editor showed, and the road records the time up to now.
    std::atomic<bool> _timeWanted{false};
    EditorWatch _editors;

    /// Raw elements at absolute sample times, with the elements a busier block used kept
    /// aside with the heap blocks long messages grew them.
    struct Stamped {
        std::vector<sp::MIDI::RawDataElement> elements;
        std::vector<sp::MIDI::RawDataElement> spare;
        /// Events a host placed past the end of their block, in time order, each waiting for
        /// the block that holds its time; and the storage a merge with them is built in.
        std::vector<sp::MIDI::RawDataElement> carried;
        std::vector<sp::MIDI::RawDataElement> merged;

        void reserve(std::size_t count);
        /// A host buffer's bytes, in its own layout, as elements of the block of length samples
        /// from blockStart on. An event past the end of a block of samples is carried to the
        /// block it falls in, where it goes ahead of that block's own events of its time: where
        /// it passes.
        void stamp(const std::uint8_t* begin, const std::uint8_t* end, std::uint32_t blockStart,
                   std::int32_t length);

    private:
        /// The element from spare, or a new one.
        sp::MIDI::RawDataElement& add(std::vector<sp::MIDI::RawDataElement>& to);
        /// Moves the carried events due before the block's end into the block, in time order.
        void bringDue(std::uint32_t blockStart, std::int32_t length);
    };

    // Audio thread. Storage reused from block to block.
    Stamped _in;
    /// The block's own parse, for what passes on; the road thread pairs and records apart.
    sp::MIDIElementStreamAdapter _passing{static_cast<sp::MIDIElementStreamAdapter::AllFunctor*>(nullptr)};
    std::vector<sp::MIDI::RawDataElement> _passed;
    std::vector<sp::BusChannel> _inputChannels;
    std::vector<sp::BusChannel> _outputChannels;
    juce::MidiBuffer _now;

    /// Audio thread to road thread.
    tessolvik::BlockQueue _blocks;

    // Road thread, or whoever catches up, under the mutex.
    std::recursive_mutex _roadMutex;
    /// Threads waiting for the mutex to catch up: an offline audio thread leaves the recording
    /// to them rather than keep them waiting for the render's end.
    std::atomic<int> _waitingForRoad{0};
    bool _recording = false;
    /// Where the last block recorded ended, and the switches it was recorded with.
    std::uint64_t _roadElapsed = 0;
    tessolvik::BlockSwitches _roadSwitches;
    /// Where the last block recorded ended, none before the first; and whether a block recorded
    /// since the road thread's look began followed the one before it with no time left out.
    std::uint64_t _lastBlockEnd = std::numeric_limits<std::uint64_t>::max();
    bool _backToBack = false;
    tessolvik::BlockQueue::Header _roadHeader;
    std::vector<std::uint8_t> _roadBytes;
    Stamped _roadIn;
    /// Last, so that it starts after and stops before everything it reads.
    tessolvik::RecordingThread _roadThread;
};

/// Message thread. What JUCE's plug-in client calls to make the processor; the caller owns it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
