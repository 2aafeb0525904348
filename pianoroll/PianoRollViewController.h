#pragma once

#include "core/Notification.h"
#include "core/WakeSignal.h"
#include "midi/BufferRecorder.h"
#include "midi/ElementBuffer.h"
#include "pianoroll/GridSetup.h"
#include "pianoroll/PianoRollData.h"
#include "pianoroll/PianoRollViewModel.h"
#include "pianoroll/StreamProcessorInterfaces.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sp {

/// Where captured MIDI enters the piano roll. On the audio thread it records each block
/// into the capture and publishes what the main piano roll shows (the newest part of the
/// capture, as far as the horizontal zoom reaches) and what the overview shows (the whole
/// capture, the zoomed part marked as a band). On the message thread it turns the main
/// piano roll's pointer gestures into a selected range or a zoom, and keeps the overview's
/// grid setup and colours in line with the main ones.
///
/// The processing operations are const as their interfaces declare them, but they record
/// and publish.
///
/// The audio thread never waits and never pays for the capture's size: it records a
/// block only when the capture's lock is free (otherwise the recorder keeps it for the
/// next block), and per block it only moves the shown origin and asks for new pictures.
/// The pictures themselves are built by publishDisplay on a thread of the controller's
/// own, at the display's pace: a picture is built only once the reader has taken the
/// last one. That thread looks every few milliseconds while a picture is owed, and sleeps
/// while none is: the first block recorded after a quiet spell wakes it.
class PianoRollViewController : public ILiveStreamProcessorExtended,
                                public IUnaryFunctor<std::vector<MIDI::SystemCommonElement>>,
                                public IUnaryFunctor<std::vector<MIDI::RealtimeElement>>,
                                public IUnaryFunctor<std::vector<MIDI::RawSysExElement>>,
                                public IUnaryFunctor<MIDI::AllMessageTuple> {
public:
    /// Message thread. Points the main view model at the data and the grid setup.
    PianoRollViewController(PianoRollData& model, ViewModel::PianoRoll& viewModel,
                            ElementBuffer& elementBuffer, GridSetup& gridSetup);
    ~PianoRollViewController() override;
    PianoRollViewController(const PianoRollViewController&) = delete;
    PianoRollViewController& operator=(const PianoRollViewController&) = delete;

    // Audio thread. Each records one block over timeRange; the channel and whole-block
    // forms then publish the display, the others leave that to the next one that does.
    // Each returns an empty result.
    MIDI::LiveStream processConst(const MIDI::LiveStream& stream) const override;
    std::vector<MIDI::SystemCommonElement>
    processConst(const std::vector<MIDI::SystemCommonElement>& elements) const override;
    std::vector<MIDI::RealtimeElement>
    processConst(const std::vector<MIDI::RealtimeElement>& elements) const override;
    std::vector<MIDI::RawSysExElement>
    processConst(const std::vector<MIDI::RawSysExElement>& elements) const override;
    MIDI::AllMessageTuple processConst(const MIDI::AllMessageTuple& block) const override;

    void setTimeRange(const TimeRangeSampleIndex& range) override { timeRange = range; }
    TimeRangeSampleIndex getTimeRange() const override { return timeRange; }
    void flush() override { recorder.flush(); }
    using IStreamProcessorExtras::clear;

    /// Audio thread. Moves the shown origin and length, marks the overview's band, and
    /// asks for the main and overview pictures of the capture as it stands.
    void updateOverview() const;
    /// Not the audio thread (the controller's publishing thread calls it every few
    /// milliseconds). Builds the pictures asked for whose reader has taken the last one,
    /// from a time-ordered copy of the capture, and publishes them. Returns whether it
    /// published any. First makes the capture's storage ahead of the recording
    /// (ElementBuffer::topUpStorage), so that the audio thread finds it.
    bool publishDisplay() const;
    /// Message thread. Ends the publishing thread, for owners that call publishDisplay
    /// themselves (tests, benchmarks). Cannot be undone.
    void stopPublishingThread();
    /// For tests: the publishing thread's passes so far. Any thread.
    std::uint64_t publishingPasses() const { return _publishingPasses.load(); }
    /// For tests: whether the publishing thread has announced its sleep. Once it has, with no
    /// block recorded since, it makes no further pass until one is. Any thread.
    bool publisherSleeps() const { return _publisherAsleep.load(); }
    /// Any thread. Whether a window shows the pictures (by default one does). While none does,
    /// no picture is built: blocks are still recorded and the capture's storage made ahead,
    /// and the publishing thread sleeps between them. A window that shows again gets pictures of
    /// the capture as it stands at once, its views marked dirty so that even a paused one
    /// takes them.
    void setShown(bool shown);
    /// For tests: pictures built so far, main and overview. Any thread.
    std::uint64_t picturesBuilt() const { return _picturesBuilt.load(); }
    /// A picture that waits untaken this long is replaced when the capture has changed, so
    /// that a window opened later, or a view that stopped taking while paused, finds the
    /// capture as it stands.
    static constexpr std::chrono::milliseconds StalePicture{250};

    /// Audio thread: the record position to t, the capture emptied, both pictures redrawn.
    /// Kept for the next block when another thread holds the capture.
    void clear(const TimeValueSampleIndex& t);
    /// Marks both pictures for a redraw.
    void repaint();
    /// The record position to 0.
    void sync();
    void clearBuffer();
    /// A copy of the capture, taken under its lock.
    ElementBuffer getInputBuffer() const;

private:
    /// Audio thread. updateOverview's work on a shape read already.
    void showShape(const PlainBufferRecorder::Shape& shape) const;
    struct Impl;
    std::unique_ptr<Impl> _impl;
    /// Sets dirty of the main data, and of the overview's when there is one.
    void markDirty();

    /// Scratch of the publishing thread, kept so that publishing reuses its storage.
    mutable ElementBuffer::TimeOrderedCopy _capture;
    /// Scratch of the audio thread: a channel block as a whole block.
    mutable MIDI::AllMessageTuple _single;
    /// Whether a window shows the pictures; and that one showed, and its views are to be marked
    /// dirty by the next main picture published.
    std::atomic<bool> _shown{true};
    mutable std::atomic<bool> _shownAgain{false};
    mutable std::atomic<std::uint64_t> _picturesBuilt{0};
    /// Pictures asked for by the audio thread and not yet built.
    mutable std::atomic<bool> _mainWanted{false};
    mutable std::atomic<bool> _overviewWanted{false};
    /// One publisher at a time; it alone touches the times and marks below.
    mutable std::mutex _publishing;
    mutable std::chrono::steady_clock::time_point _mainPublished;
    mutable std::chrono::steady_clock::time_point _overviewPublished;
    /// Enough of a picture's source to tell that it changed: the capture's length, its record
    /// position and how many elements of each kind it holds, and where the shown range starts.
    struct PictureMark {
        std::int64_t length = -1;
        std::int64_t position = 0;
        std::array<std::size_t, 5> counts{};
        std::int64_t start = 0;
        bool operator==(const PictureMark& other) const {
            return length == other.length && position == other.position && counts == other.counts &&
                   start == other.start;
        }
    };
    /// What the last published pictures were built from.
    mutable PictureMark _mainShows;
    mutable PictureMark _overviewShows;
    /// A paused view redraws only when dirty: a picture of a capture that changed meanwhile (the
    /// notes closed as the pause began, a clear) or of another range (a zoom) is marked for it, so
    /// that the view does not keep showing what came before. Pictures of an unchanged capture are
    /// not, so it stays still.
    static void _publish(PianoRollData& data, PictureMark& shows, const PictureMark& built);
    void _publishLoop();
    /// Whether either picture is owed, and a window shows it.
    bool _picturesWanted() const;
    /// Recording thread, after asking for a picture: wakes the publishing thread when it
    /// sleeps. Never waits, never loses a wake-up.
    void _wakePublisher() const;
    mutable std::mutex _publisherMutex;
    mutable std::condition_variable _publisherSignal;
    bool _stopping = false;
    /// Set by the publishing thread before it sleeps; cleared by whoever wakes it.
    mutable std::atomic<bool> _publisherAsleep{false};
    /// What ends the publishing thread's sleep: posted by whoever clears the announcement, and
    /// by the stop.
    mutable WakeSignal _wake;
    std::atomic<std::uint64_t> _publishingPasses{0};
    std::thread _publisher;

public:
    PianoRollData& model;
    ViewModel::PianoRoll& viewModel;
    /// Null until the owner sets it; every overview step is skipped meanwhile.
    ViewModel::PianoRoll* overviewViewModel = nullptr;
    GridSetup* gridSetup = nullptr;
    /// The overview's own data.
    mutable PianoRollData overviewData;
    ElementBuffer& elementBuffer;
    mutable PlainBufferRecorder recorder;
    /// The block being recorded: start = elapsed samples, length = block length.
    TimeRangeSampleIndex timeRange;
    /// Copies the main style into the overview; the owner subscribes it to the main view
    /// model's styleChanged once it has set overviewViewModel.
    BasicSelector action_updateStyle;
};

} // namespace sp
