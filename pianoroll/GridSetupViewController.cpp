#include "pianoroll/GridSetupViewController.h"

#include "core/Bindings.h"
#include "core/NumberText.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>

namespace sp {

namespace {

constexpr std::uint64_t MaxShownTapCount = 4;
constexpr std::uint8_t MaxSubdivision = 7;
/// The host tempo shown on the slider stays in its range.
constexpr float SliderMinimumTempo = 40.0f;
constexpr float SliderMaximumTempo = 320.0f;

std::string TempoText(float value) {
    if (std::isnan(value))
        return " BPM";
    return NumberText::Fixed(value, 2) + " BPM";
}

void Fire(BoolValue& value, bool state) {
    value.value = state;
    value.action();
}

} // namespace

struct GridSetupViewController::Impl {
    explicit Impl(GridSetupViewController& controller);

    GridSetupViewController& owner;
    GridSetup& grid;
    ViewModel::PianoRollGridSetup& bar;
    AbstractUI::ViewModel::Slider& slider;
    const std::thread::id messageThread = std::this_thread::get_id();

    /// The tempo the slider's text shows, and the tap count the tap caption shows (0:
    /// the idle caption; counts from maxShownCount on all show "*").
    std::atomic<float> shownTempo{0.0f};
    std::atomic<std::uint64_t> shownTapCount{0};
    /// Audio thread: the tap count last handed to the caption.
    std::uint64_t publishedTapCount = 0;
    /// Message thread: the tap count the caption was last formed from, so that the
    /// caption the product gave the button stays until a tap sequence runs.
    std::uint64_t formedTapCount = 0;
    /// The slider position the controller itself set last: the slider's value-set action
    /// with another position on the message thread is a tempo typed into its field.
    std::atomic<float> setPosition{0.0f};

    /// Set from the first call for texts off the message thread until refreshTexts runs.
    std::atomic<bool> pending{false};

    bool onMessageThread() const { return std::this_thread::get_id() == messageThread; }
    float effectiveTempo() const {
        return grid.hostTempo.value.load() ? grid.tempo.load() : grid.localTempo.load();
    }
    void setSlider(float tempo);
    void refreshTexts();
    /// Texts follow now on the message thread, later elsewhere.
    void textsFollow();
    void showTempo(float tempo) {
        shownTempo.store(tempo);
        textsFollow();
    }
    void typedTempo();
    void publishTapCount(std::uint64_t count);

    ConnectTo action_seconds;
    ConnectTo action_musicTime;
    ConnectAndSyncTo update_mode;
    Bind_ToggleButtonAtomic bindSnapGrid;
    Bind_ToggleButtonAtomic bindSnapObjects;
    Bind_ToggleButtonAtomic bindHostSync;
    Bind_ToggleButtonAtomic bindHostTempo;
    ConnectAndSyncTo update_hostTempo;
    ConnectTo action_minus;
    ConnectTo action_plus;
    ConnectTo action_triplet;
    ConnectAndSyncTo update_tempo_subdivision;
    ConnectTo update_tempo_text_value;
    ConnectTo action_tap;
    ConnectAndSyncTo update_tap;
    ConnectTo action_tempo;
    ConnectTo action_hostTempo;
};

void GridSetupViewController::Impl::setSlider(float tempo) {
    const float range = slider.maximum - slider.minimum;
    if (range == 0.0f)
        return;
    const float position = (tempo - slider.minimum) / range;
    setPosition.store(position);
    slider.normalised.exchange(position);
    slider.update();
}

void GridSetupViewController::Impl::textsFollow() {
    if (onMessageThread())
        refreshTexts();
    else if (!pending.exchange(true))
        owner.textsPending();
}

void GridSetupViewController::Impl::refreshTexts() {
    // Cleared first: a change made while the texts are formed asks again.
    pending.store(false);
    const std::string tempoText = slider.fnStringValue(shownTempo.load());
    if (slider.name != tempoText) {
        slider.name = tempoText;
        slider.repaint();
    }

    const std::string label = "1/" + std::to_string(grid.getBeatCount());
    if (bar.subdivisionLabel.text != label) {
        bar.subdivisionLabel.text = label;
        bar.subdivisionLabel.changed();
    }

    const std::uint64_t tapCount = shownTapCount.load();
    if (tapCount != formedTapCount) {
        formedTapCount = tapCount;
        const std::string caption =
            TapTempoController::DisplayText(tapCount, MaxShownTapCount, bar.upperCase ? "TAP" : "tap");
        if (bar.tapButton.name != caption) {
            bar.tapButton.name = caption;
            bar.tapButton.value.action();
        }
    }

    // Lit from the press until a block takes the tap.
    const bool tapWaiting = grid.tapRequest.value.load();
    if (bar.tapButton.value.value != tapWaiting)
        Fire(bar.tapButton.value, tapWaiting);
}

void GridSetupViewController::Impl::typedTempo() {
    // A typed number comes through the slider's field on the message thread; a round trip
    // through the slider's position can turn 211 into 210.99998, hence rounding.
    const float typed = std::round(slider.value());
    if (grid.hostTempo.value.load() || !std::isfinite(typed) || !(typed > 0.0f)) {
        setSlider(effectiveTempo());
        return;
    }
    grid.localTempo.exchange(typed);
    grid.gridChanged();
}

void GridSetupViewController::Impl::publishTapCount(std::uint64_t count) {
    publishedTapCount = count;
    shownTapCount.store(count);
    textsFollow();
}

GridSetupViewController::Impl::Impl(GridSetupViewController& controller)
    : owner(controller),
      grid(controller.gridSetup),
      bar(controller.viewModel),
      slider(controller.viewModel.tempoSlider),
      action_seconds(bar.timeModeButton.hitDown.action,
                     [this] {
                         grid.mode.exchange(GridSetup::Mode::Seconds);
                         grid.modeChanged();
                     }),
      action_musicTime(bar.beatsModeButton.hitDown.action,
                       [this] {
                           grid.mode.exchange(GridSetup::Mode::MusicTime);
                           grid.modeChanged();
                       }),
      update_mode(grid.modeChanged,
                  [this] {
                      const GridSetup::Mode mode = grid.mode.load();
                      Fire(bar.timeModeButton.value, mode == GridSetup::Mode::Seconds);
                      Fire(bar.beatsModeButton.value, mode == GridSetup::Mode::MusicTime);
                  }),
      bindSnapGrid(bar.snapGridButton.hitDown.action, grid.snapGrid, bar.snapGridButton.value),
      bindSnapObjects(bar.snapObjectsButton.hitDown.action, grid.snapObjects, bar.snapObjectsButton.value),
      bindHostSync(bar.hostSyncButton.hitDown.action, grid.hostSync, bar.hostSyncButton.value),
      bindHostTempo(bar.hostTempoButton.hitDown.action, grid.hostTempo, bar.hostTempoButton.value),
      update_hostTempo(grid.hostTempo.action,
                       [this] {
                           const bool local = !grid.hostTempo.value.load();
                           if (slider.enabled != local) {
                               slider.enabled = local;
                               slider.repaint();
                           }
                           Fire(bar.tempoSetButton.enabled, local);
                           Fire(bar.tapButton.enabled, local);
                           setSlider(effectiveTempo());
                           grid.gridChanged();
                       }),
      action_minus(bar.subdivisionMinusButton.hitDown.action,
                   [this] {
                       std::uint8_t step = grid.subdivision.load();
                       while (step > 0 && !grid.subdivision.compare_exchange_weak(
                                              step, static_cast<std::uint8_t>(step - 1))) {
                       }
                       grid.subdivision.exchange(std::min(grid.subdivision.load(), MaxSubdivision));
                       grid.gridChanged();
                   }),
      action_plus(bar.subdivisionPlusButton.hitDown.action,
                  [this] {
                      grid.subdivision.fetch_add(1);
                      grid.subdivision.exchange(std::min(grid.subdivision.load(), MaxSubdivision));
                      grid.gridChanged();
                  }),
      action_triplet(bar.tripletButton.hitDown.action,
                     [this] {
                         grid.triplet.exchange(!grid.triplet.load());
                         grid.gridChanged();
                     }),
      update_tempo_subdivision(grid.gridChanged,
                               [this] {
                                   setSlider(effectiveTempo());
                                   if (!grid.hostTempo.value.load())
                                       grid.tempo.exchange(grid.localTempo.load());
                                   shownTempo.store(slider.value());
                                   Fire(bar.tripletButton.value, grid.triplet.load());
                                   textsFollow();
                               }),
      update_tempo_text_value(slider.update,
                              [this] {
                                  if (onMessageThread() && slider.normalised.load() != setPosition.load())
                                      typedTempo();
                                  showTempo(slider.value());
                              }),
      action_tap(bar.tapButton.hitDown.action,
                 [this] {
                     grid.tapRequest.value.exchange(true);
                     grid.tapRequest.action();
                 }),
      // The button's value is the message thread's, as its views read it there.
      update_tap(grid.tapRequest.action,
                 [this] {
                     if (onMessageThread())
                         Fire(bar.tapButton.value, grid.tapRequest.value.load());
                     else
                         textsFollow();
                 }),
      action_tempo(slider.changed,
                   [this] {
                       grid.localTempo.exchange(std::trunc(slider.value()));
                       grid.gridChanged();
                   }),
      action_hostTempo(owner.hostTransport.tempoChanged, [this] {
          if (!grid.hostTempo.value.load())
              return;
          const float bpm = owner.hostTransport.time.load().bpm;
          if (std::isfinite(bpm))
              setSlider(std::clamp(bpm, SliderMinimumTempo, SliderMaximumTempo));
      }) {}

GridSetupViewController::GridSetupViewController(GridSetup& setup, ViewModel::PianoRollGridSetup& bar,
                                                 HostTransport& transport)
    : textsPending(&textsPending),
      gridSetup(setup),
      viewModel(bar),
      hostTransport(transport),
      tapTempo(MaxShownTapCount, 1.5f, "tap", 120.0f) {
    _impl = std::make_unique<Impl>(*this);
    viewModel.tempoSlider.fnStringValue = TempoText;
    _impl->showTempo(viewModel.tempoSlider.value());
}

GridSetupViewController::~GridSetupViewController() {
    _impl.reset();
}

void GridSetupViewController::refreshTexts() {
    _impl->refreshTexts();
}

bool GridSetupViewController::textsArePending() const {
    return _impl->pending.load();
}

void GridSetupViewController::advanceBySamples(const unsigned long& sampleRate,
                                               const unsigned long& numSamples) {
    // A block of no samples leaves the request for the next one.
    advanceBySamples(sampleRate, numSamples, sampleRate != 0 && numSamples != 0 && takeTap());
}

void GridSetupViewController::advanceBySamples(const unsigned long& sampleRate,
                                               const unsigned long& numSamples, bool tapped) {
    Impl& impl = *_impl;
    GridSetup& grid = gridSetup;
    if (tapped) {
        tapTempo.pending = true;
        tapTempo.idleText = viewModel.upperCase ? "TAP" : "tap";
        // The button goes out on the message thread.
        impl.textsFollow();
    }
    if (sampleRate == 0 || numSamples == 0)
        return;

    if (grid.hostTempo.value.load()) {
        const float bpm = hostTransport.time.load().bpm;
        if (std::isfinite(bpm) && bpm != grid.tempo.load()) {
            grid.tempo.exchange(bpm);
            grid.gridChanged();
        }
    }

    tapTempo.advanceBySamples(sampleRate, numSamples);

    if (tapTempo.active()) {
        const std::uint64_t shown = std::min(tapTempo.count, MaxShownTapCount);
        if (impl.publishedTapCount != shown)
            impl.publishTapCount(shown);
        // Only a measured interval makes a tempo: the first tap of a sequence would
        // otherwise copy the tempo of an earlier sequence.
        if (!tapTempo.intervals.empty() && std::isfinite(tapTempo.bpm) &&
            tapTempo.bpm != grid.localTempo.load()) {
            grid.localTempo.exchange(tapTempo.bpm);
            impl.shownTempo.store(impl.effectiveTempo());
            impl.setSlider(impl.effectiveTempo());
            grid.gridChanged();
        }
    } else if (impl.publishedTapCount != 0) {
        // The request is left alone: a press since this block was taken is the next block's.
        impl.publishTapCount(0);
    }
}

} // namespace sp
