#pragma once

#include "core/Notification.h"
#include "pianoroll/GridSetup.h"
#include "pianoroll/HostTransport.h"
#include "pianoroll/PianoRollGridSetupViewModel.h"
#include "pianoroll/TapTempoController.h"

#include <memory>

namespace sp {

/// Couples the product's grid setup, the grid bar and the host transport: the bar's
/// presses set the mode, subdivision, triplets, local tempo (slider, typed or tapped) and
/// the snap and host switches; the host tempo is followed while host tempo is on; the
/// bar's buttons, slider and texts follow the grid setup.
///
/// Built on the message thread, which it takes as the one thread on which texts are
/// formed. On the audio thread (advanceBySamples, and reactions that it or the host
/// transport fire there) it writes only numbers and flags and fires actions; where a
/// text (tempo text, subdivision label, tap caption) or the tap button's value has to
/// follow, it fires textsPending,
/// and the owner has refreshTexts run on the message thread. textsPending fires once until
/// refreshTexts runs, however many blocks ask meanwhile, so the owner posts one hop at a
/// time.
class GridSetupViewController {
public:
    GridSetupViewController(GridSetup& gridSetup, ViewModel::PianoRollGridSetup& viewModel,
                            HostTransport& hostTransport);
    ~GridSetupViewController();
    GridSetupViewController(const GridSetupViewController&) = delete;
    GridSetupViewController& operator=(const GridSetupViewController&) = delete;

    /// Once per audio block, audio thread: the host tempo, the tap request and the tap
    /// tempo's count and tempo. Nothing when either argument is 0.
    void advanceBySamples(const unsigned long& sampleRate, const unsigned long& numSamples);
    /// The same for a block whose tap was taken when the host processed it (takeTap), for a
    /// thread that records blocks after the host has processed them. A tap taken by a block
    /// of no samples waits for the next block that has some.
    void advanceBySamples(const unsigned long& sampleRate, const unsigned long& numSamples, bool tapped);
    /// The host's audio thread, once per block: takes the tap request, if any. Fires nothing;
    /// the button follows once the block is advanced.
    bool takeTap() { return gridSetup.tapRequest.value.exchange(false); }
    /// Message thread: forms the tempo text, the subdivision label and the tap caption
    /// from the numbers the audio thread left, firing the changed actions of those that
    /// changed.
    void refreshTexts();

    /// Any thread: whether texts wait for refreshTexts.
    bool textsArePending() const;

    /// Fired on a thread other than the message thread when a text has to follow, once
    /// until refreshTexts runs.
    Action textsPending;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;

public:
    GridSetup& gridSetup;
    ViewModel::PianoRollGridSetup& viewModel;
    HostTransport& hostTransport;
    TapTempoController tapTempo;
};

} // namespace sp
