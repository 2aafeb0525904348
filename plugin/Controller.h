#pragma once

// The product: the window's view model, the data model, the MIDI road of the audio thread
// and every connection between them. Free of JUCE: what has to run on the message thread
// goes through an IMessageThread, and the file writer and the browser are hooks the JUCE
// side sets.

#include "core/Bindings.h"
#include "core/Notification.h"
#include "midi/Elements.h"
#include "midi/Functors.h"
#include "midi/MIDIElementStreamAdapter.h"
#include "midi/MIDIOutputFilter.h"
#include "midi/MessageFilters.h"
#include "midi/Streams.h"
#include "midi/TimeValues.h"
#include "pianoroll/GridSetupViewController.h"
#include "pianoroll/HostTransport.h"
#include "pianoroll/PianoRollViewController.h"
#include "plugin/AppInterfaces.h"
#include "plugin/BlockSwitches.h"
#include "plugin/DataModel.h"
#include "plugin/DataModelLoader.h"
#include "plugin/DeviceSetup.h"
#include "plugin/DragOutFile.h"
#include "plugin/FlushMIDIController.h"
#include "plugin/MIDILog.h"
#include "plugin/MessageThread.h"
#include "plugin/ViewModel.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessolvik {

/// The filter the output and the log apply: the display's show flags.
sp::FilterData FilterFromShowFlags(const sp::PianoRollData::Setup& show);

class Controller : public sp::IUnaryFunctorInto<sp::MIDI::AllMessageTuple>,
                   public sp::IMIDIOutputFilter,
                   public sp::IAppMIDIEffect {
public:
    /// Message thread. standalone: the program runs with devices of its own (the plug-in
    /// passes false).
    explicit Controller(bool const& standalone);
    ~Controller() override;
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    /// Audio thread, called by the stream adapter: the processing road for one block (host-sync
    /// clear, grid and tap, clear, pause, wait, recording, log); output is the block filtered
    /// by the display's show flags. Allocates nothing once warm (SysEx payloads aside).
    void processInto(const sp::MIDI::AllMessageTuple& block,
                     sp::MIDI::AllMessageTuple& output) const override;
    /// Audio thread, called by the stream adapter after processInto: the show flags of the
    /// block, with which the adapter passes on the block's own messages in their order.
    sp::FilterData outputFilter() const override { return _outputFilter; }
    /// Audio thread, called by the stream adapter instead of processInto: the road without the
    /// filtered copy of the block, which the adapter does not read.
    bool processWithoutOutput(const sp::MIDI::AllMessageTuple& block) const override;

    /// Not while processing.
    void reset() override {}
    /// Not while processing. The sample rate of every sample time from now on.
    void prepare(const std::uint64_t& sampleRate, const std::uint64_t& blockSize) override;
    /// Audio thread. The road through the stream functor's default, which forwards to it.
    using sp::IUnaryFunctor<sp::MIDI::AllMessageTuple>::process;
    /// Audio thread. Writes silence.
    void process(const sp::BusReference& input, sp::BusReference& output, std::uint64_t count) override;
    /// Not while processing.
    void releaseResources() override {}
    /// Message thread (standalone shells only).
    void setMIDIStreamInput(sp::IMIDIStreamPort& port) override;
    void setMIDIStreamOutput(sp::IMIDIStreamPort& port) override;
    /// Audio thread.
    sp::HostTransport& getMutableHostTransport() override { return _hostTransport; }
    /// Audio thread.
    void setElapsedTime(const std::uint64_t& samples) override { _elapsedSamples = samples; }
    /// Audio thread.
    void setMIDIFrameSize(const std::uint64_t& samples) override { _blockLength = samples; }
    /// Audio thread. Runs the road; what passes becomes the pending output.
    void processMIDIInputStream(const std::vector<sp::MIDI::RawDataElement>& input) override;
    /// The host's audio thread, once per block, for a caller that records the block on another
    /// thread: the switches that decide what the block records, read and taken now. Takes the
    /// clear and log refresh requests and the grid's tap, and ends pause and wait when the block
    /// wakes the capture.
    /// bringsMessages: the block brought a message other than a note's release.
    BlockSwitches takeBlockSwitches(bool bringsMessages);
    /// The thread that records the host's blocks. Runs the road with the switches the block
    /// was processed with, and leaves the pending output as it was: for a caller that passes
    /// the block on itself, with the show flags and an adapter of its own.
    void recordMIDIInputStream(const std::vector<sp::MIDI::RawDataElement>& input,
                               const BlockSwitches& switches);
    /// The thread that runs the road, when it is not the host's audio thread. Records what the
    /// road kept back while another thread held the capture, waiting for the capture if it must,
    /// so that the capture holds every block recorded so far.
    void finishRecording();
    /// Audio thread. Replaces output with the pending output, reusing its storage.
    void processMIDIOutputStream(std::vector<sp::MIDI::RawDataElement>& output) override;

    /// Not while processing, on the message thread. Where work for the message thread goes;
    /// until one is set that work is dropped (the controller's state stays right, only views
    /// and host parameters are not told).
    void setMessageThread(IMessageThread* messageThread);

    /// Any thread but the audio thread. The state document as text.
    std::string saveToJSONString();
    /// Message thread. Loads a state document; a faulty one ends the load where it fails.
    void loadFromJSONString(const std::string& document);

    /// Message thread. Writes the drag-out file of a copy of the capture and returns its path,
    /// empty when it could not be written (no drag starts then). The JUCE side sets it; until
    /// then no file is written.
    std::function<std::string(const sp::ElementBuffer::TimeOrderedCopy&, const DragOutSetup&)>
        dragOutFileMaker;
    /// Message thread. Opens a web address in the browser; set by the JUCE side.
    std::function<void(const std::string&)> openURL;

    /// Message thread. What the drag-out file is made from, besides the capture.
    DragOutSetup dragOutSetup() const;
    /// Message thread. What a drag-out writes: the capture, or its selected range from 0.
    DragOutContent getDragOutContent() const;
    /// Message thread. Writes the drag-out file into the user's own temporary folder and
    /// returns its path; empty when it could not be written (no drag then).
    std::string prepareDragOutFile() const;

    /// The maker site, with the paths of the manual and of the maker's page.
    static const char* const MakerSite;

    /// Message thread. Whether a window shows the views (by default one does). While none does,
    /// the road records and nothing more: no picture of the capture and no log text is built,
    /// they wait for a window; one that shows gets them of the capture as it stands at once.
    void setWindowShown(bool shown);

    sp::PianoRollViewController& getPianoRollViewController() { return _pianoRollViewController; }
    sp::GridSetupViewController& getGridSetupViewController() { return _gridSetupViewController; }

    // The members in construction order; reactions are connected here.

    ViewModel::OneView viewModel;
    DataModel dataModel;

private:
    // Log: the audio thread says what is due; the message thread builds it.
    enum LogDue : std::uint8_t { DueLogText = 1, DueLogPlaceholder = 2, DueLogLabel = 4 };
    /// Audio thread. The log's part of a block (the recorded block, or an empty one on a
    /// selection change, a refresh request or a flush).
    void _logController(const sp::MIDI::AllMessageTuple& block) const;
    /// Message thread. Builds the log text from a copy of the capture and shows it, or the
    /// placeholder when nothing is selected.
    void _updateLogDisplay();
    /// Message thread. Shows the placeholder unless it is shown.
    void _logControllerCleanup();
    /// Audio thread. Marks log work due and posts the log job unless it waits already.
    void _requestLog(std::uint8_t due) const;
    void _runLogJob();
    MIDILogSetup _logSetup() const;

    /// The work that goes to the message thread, one hop each.
    enum Hop : std::size_t {
        LogHop,
        GridTextsHop,
        DisplayChangedHop,
        ClearButtonHop,
        PausedActionHop,
        WaitActionHop,
        PauseButtonsHop,
        WaitButtonHop,
        SaveHop,
        HopCount
    };
    /// Any thread. Asks for the work on the message thread (dropped while there is none).
    void _post(Hop hop) const;
    /// Any thread. Runs the work at once on the message thread, else posts it.
    void _runOnMessageThread(Hop hop) const;

    /// output null: the filter is only kept for outputFilter.
    void _processBlock(const sp::MIDI::AllMessageTuple& block, sp::MIDI::AllMessageTuple* output);
    /// Audio thread. The flush function: records the closed notes over the current block.
    void _flushBody(const sp::MIDI::LiveStream& closed) const;
    void _init();
    /// Any thread, the audio thread included. Saves the data model to the preferences store on
    /// the message thread; elsewhere it requests a save that the message thread runs.
    void _saveState();
    /// Message thread. Connects action_saveState to the 47 save sources.
    void _connectSaveSources();

    sp::AudioSetupHandler _audioSetupHandler;
    sp::CommonMIDISetup _midiSetup;
    /// The sample rate of every time; read by the audio thread, written only by prepare.
    sp::TimeSetup _timeSetup;
    std::uint64_t _elapsedSamples = 0;
    std::uint64_t _blockLength = 1;

public:
    sp::FlushMIDIController flushMIDIController;

private:
    /// Set by update_whenPaused, served by the road.
    mutable std::atomic<std::uint8_t> _logRefreshRequest{0};

    /// Not while processing (set once at construction). The preferences store of a standalone
    /// controller; null in the plug-in, which never creates, reads or writes it.
    sp::DataModelLoader* _store = nullptr;

    // The hand-over to the message thread.
    IMessageThread* _messageThread = nullptr;
    /// What the log job has to do (LogDue bits); set by the audio thread, taken by the job.
    mutable std::atomic<std::uint8_t> _logDue{0};
    /// A window shows the log: the job is posted and runs only then.
    std::atomic<bool> _windowShown{true};
    /// Audio thread: the last log request was the placeholder, so it is not asked again.
    mutable bool _placeholderRequested = false;
    /// Message thread: the label shows the placeholder.
    bool _labelShowsPlaceholder = false;
    /// Message thread: no log text is built before then. Each build waits LogTextPace times
    /// what the last one took, so that a long log keeps to a tenth of the message thread and
    /// a short one follows every block.
    std::chrono::steady_clock::time_point _nextLogText{};
    static constexpr int LogTextPace = 9;
    std::array<std::function<void()>, HopCount> _hopWork;
    std::array<std::unique_ptr<IMessageThreadHop>, HopCount> _hops;
    const sp::MIDI::AllMessageTuple _emptyBlock;
    /// Message thread scratch of the log: kept so that its storage is reused.
    sp::ElementBuffer::TimeOrderedCopy _logCapture;
    MIDILogBuilder _logBuilder;

public:
    // Reactions, in connection order.
    sp::BasicSelector action_saveState;
    sp::Bind_ToggleButton _bindSetup;
    sp::ConnectTo update_setup;
    sp::Bind_ToggleButtonAtomic _bindLog;
    sp::ConnectTo update_log;
    sp::Bind_ToggleButton _bindDisplayPlus;
    sp::ConnectTo update_displayPlus;
    sp::Bind_ToggleButton_AtomicValues _bindNotes;
    sp::Bind_ToggleButton_AtomicValues _bindControlChange;
    sp::Bind_ToggleButton_AtomicValues _bindPolyAftertouch;
    sp::ConnectTo action_changeLogDisplay;
    sp::ConnectAndSyncTo update_changeLogDisplay;
    sp::Bind_ToggleButton_AtomicValues _bindProgramChange;
    sp::Bind_ToggleButton_AtomicValues _bindAftertouch;
    sp::Bind_ToggleButton_AtomicValues _bindPitchBend;
    sp::Bind_ToggleButton_AtomicValues _bindSystemCommon;
    sp::Bind_ToggleButton_AtomicValues _bindRealtime;
    sp::Bind_ToggleButton_AtomicValues _bindSysEx;
    sp::Bind_ToggleButton_AtomicValues _bindColorMode;
    sp::ConnectTo update_colorModeChannelButtons;
    sp::ConnectTo au_clear;
    sp::ConnectTo au_keepNote;
    sp::ConnectTo au_keepCC;
    sp::ConnectTo au_keepAT;
    sp::ConnectTo au_keepPolyAT;
    sp::ConnectTo au_keepProgramChange;
    sp::ConnectTo au_keepPitchBend;
    std::array<std::unique_ptr<sp::ConnectTo>, ChannelCount> perform_au_keepChannel;
    sp::ConnectTo au_keepRealtime;
    sp::ConnectTo au_keepCommon;
    sp::ConnectTo au_keepSysEx;
    sp::BasicSelector update_allFilters;
    sp::ConnectTo action_allFiltersButton;
    std::vector<std::unique_ptr<sp::Bind_ToggleButton_AtomicValues>> _bindChannels;
    sp::BasicSelector update_allChannels;
    sp::ConnectTo action_allChannelsButton;
    // Pause and wait are host parameters too, which the host and the road may change on the
    // audio thread: a press toggles the switch, and the buttons follow on the message thread.
    sp::ConnectTo _pressPause;
    sp::ConnectAndSyncTo _showPause;
    sp::ConnectTo _pressPauseSmall;
    sp::Bind_ToggleButtonAtomic _bindSelect;
    sp::ConnectTo update_pause;
    sp::ConnectTo update_select;
    sp::BasicSelector update_whenPaused;
    sp::ConnectTo action_clear;
    sp::ConnectTo action_clearSmall;
    sp::ConnectTo _pressWait;
    sp::ConnectAndSyncTo _showWait;
    sp::ConnectTo update_wait;
    sp::ConnectTo action_bufferLength10;
    sp::ConnectTo action_bufferLength60;
    sp::ConnectTo action_bufferLength600;
    sp::ConnectAndSyncTo update_bufferLengthButton;
    sp::Bind_ToggleButton_Values _bindResizeNotes;
    sp::ConnectTo action_openManual;
    sp::ConnectTo action_morv;
    sp::ConnectTo action_newBuffer;
    sp::ConnectTo action_deleteBuffer;

private:
    /// Message thread. The capture to bufferSizeSeconds (see update_bufferLengthButton).
    void _resizeCapture(std::size_t seconds);
    void _updateAllChannels();
    /// Copies a host-facing switch into its show flag when they differ.
    void _copySwitchIntoShowFlag(const sp::AtomicBoolValue& keep, std::atomic<bool>& show);

    sp::IMIDIStreamPort* _midiInputPort = nullptr;
    sp::IMIDIStreamPort* _midiOutputPort = nullptr;
    mutable sp::MIDIElementStreamAdapter _streamAdapter;
    std::vector<sp::MIDI::RawDataElement> _pendingOutput;
    /// Audio thread. The filter of the last block processed.
    sp::FilterData _outputFilter;
    sp::HostTransport _hostTransport;
    sp::GridSetupViewController _gridSetupViewController;
    sp::PianoRollViewController _pianoRollViewController;
    // Touched only by the thread that runs the road, one at a time: the audio thread, or the
    // thread that records the host's blocks.
    /// The switches of the block being recorded, and those a recording caller gave for it.
    BlockSwitches _switches;
    const BlockSwitches* _givenSwitches = nullptr;
    mutable std::uint8_t _wasPaused = 1;
    mutable std::uint8_t _previousSelection = 1;
    /// Set by the clear reactions; taken by the block that takes the switches (takeBlockSwitches,
    /// on the host's audio thread, or the road). A start of host playback clears on its own.
    mutable std::atomic<std::uint8_t> _clearRequest{0};
    mutable std::uint8_t _previousPlaying = 0;

public:
    /// The grid bar's texts follow on the message thread.
    sp::ConnectTo update_gridTexts;
};

} // namespace tessolvik
