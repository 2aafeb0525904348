/*
 * Connects the plugin's view model to its data model. The constructor builds bindings that turn
 * button presses into changes of switches and show flags. It also builds subscribers that copy
 * those changes back into button values and section states. Work that touches view fields goes
 * through a table of hop lambdas: each runs inline when no message thread is set or the caller is
 * already on it, and is otherwise posted through hops that setMessageThread makes. In standalone
 * mode the state is loaded first, then button releases and grid changes are subscribed to save it,
 * and the destructor saves once more.
 */
#include "plugin/Controller.h"

#include "plugin/StateDocument.h"

#include <cstdio>
#include <utility>

namespace tessolvik {

namespace {

// The display setup holds the atomic show flags (one per message kind, one per channel, colour
// mode, selection mode) that the filter buttons and keep switches write.
sp::PianoRollData::Setup& Show(DataModel& model) {
    return model.project.displayData.setup;
}

// Fired whenever a show flag changes, so that views and the channel-button colour subscriber
// redraw from the flags.
sp::Action& DisplayChanged(DataModel& model) {
    return model.project.currentElement.displayChanged;
}

/// Inverts the switch in one atomic step, so that a change from another thread is never
/// lost, and fires its action.
void Toggle(sp::AtomicBoolValue& value) {
    // On failure compare_exchange_weak reloads `now` with the current value, so each retry inverts
    // the freshest state; a spurious failure just loops once more.
    bool now = value.value.load();
    while (!value.value.compare_exchange_weak(now, !now)) {
    }
    value.action();
}

// Presses act on hit-down; the save sources in _connectSaveSources listen to hit-up instead, so a
// save sees the state the press already changed.
sp::Action& Press(sp::ViewModel::MButton& button) {
    return button.hitDown.action;
}

/// A binding of a filter button to its show flag; every one shares displayChanged.
sp::Bind_ToggleButton_AtomicValues BindShowFlag(sp::ViewModel::MButton& button, std::atomic<bool>& flag,
                                                DataModel& model) {
    return {Press(button), flag, DisplayChanged(model), button.value.value, button.value.action};
}

} // namespace

// Base address that the manual and apps buttons append their paths to before handing the result to
// openURL.
const char* const Controller::MakerSite = "https://morvaline.example";

Controller::Controller(bool const& standalone)
    : viewModel(),
      dataModel(),
      _audioSetupHandler(),
      _midiSetup(viewModel.commonSetup, dataModel.setup.standaloneOutput),
      flushMIDIController(_streamAdapter, [this](const sp::MIDI::LiveStream& closed) { _flushBody(closed); }),
      _hopWork{
          [this] { _runLogJob(); },
          [this] { _gridSetupViewController.refreshTexts(); },
          [this] { DisplayChanged(dataModel)(); },
          [this] {
              // Mirrors the atomic clear switch into the clear button's plain value on the message
              // thread, then fires the button's action so its view repaints.
              sp::BoolValue& shown = viewModel.clearButton.value;
              shown.value = dataModel.clear.value.load();
              shown.action();
          },
          [this] { dataModel.project.currentElement.paused.action(); },
          [this] { dataModel.project.currentElement.wait.action(); },
          [this] {
              // Both pause buttons show the same paused state, whichever of them or the host
              // changed it.
              const bool paused = dataModel.project.currentElement.paused.value.load();
              for (sp::ViewModel::MButton* button : {&viewModel.pauseButton, &viewModel.pauseSmallButton}) {
                  button->value.value = paused;
                  button->value.action();
              }
          },
          [this] {
              viewModel.waitButton.value.value = dataModel.project.currentElement.wait.value.load();
              viewModel.waitButton.value.action();
          },
          [this] {
              // Runs the saves requested off the message thread; _store is null outside standalone
              // mode, and then this hop does nothing.
              if (_store != nullptr)
                  _store->RunRequestedSaves(dataModel);
          }},
      action_saveState([this] { _saveState(); }),
      _bindSetup(Press(viewModel.setupButton), dataModel.displaySetup, viewModel.setupButton.value),
      update_setup(dataModel.displaySetup.action,
                   [this] {
                       // Opening the setup section closes the log section. Closing the log fires
                       // update_log with false, which leaves displaySetup alone, so the two
                       // subscribers cannot bounce each other.
                       if (dataModel.displaySetup.value) {
                           dataModel.log.value.exchange(false);
                           dataModel.log.action();
                           viewModel.setupSection.expanded = dataModel.displaySetup.value;
                       } else {
                           viewModel.setupSection.expanded = false;
                       }
                       viewModel.setupSection.changed();
                   }),
      _bindLog(Press(viewModel.logButton), dataModel.log, viewModel.logButton.value),
      update_log(dataModel.log.action,
                 [this] {
                     // The reverse rule: opening the log closes setup, so at most one of the two
                     // sections is expanded at a time.
                     if (dataModel.log.value.load()) {
                         dataModel.displaySetup.value = false;
                         dataModel.displaySetup.action();
                     }
                     viewModel.logSection.expanded = dataModel.log.value.load();
                     viewModel.logSection.changed();
                 }),
      _bindDisplayPlus(Press(viewModel.displayPlusButton), dataModel.displayPlus,
                       viewModel.displayPlusButton.value),
      update_displayPlus(dataModel.displayPlus.action,
                         [this] {
                             viewModel.displayPlusSection.expanded = dataModel.displayPlus.value;
                             viewModel.displayPlusSection.changed();
                         }),
      _bindNotes(BindShowFlag(viewModel.notesButton, Show(dataModel).showNotes, dataModel)),
      _bindControlChange(BindShowFlag(viewModel.controlChangeButton, Show(dataModel).showCC, dataModel)),
      _bindPolyAftertouch(
          BindShowFlag(viewModel.polyAftertouchButton, Show(dataModel).showPolyAT, dataModel)),
      action_changeLogDisplay(viewModel.logDisplaySwitch.hitDown,
                              [this] {
                                  // The switch's hit index becomes the stored mode; the changed
                                  // action then runs update_changeLogDisplay, which writes the
                                  // mode back into the switch's value.
                                  dataModel.setup.logDisplayMode =
                                      static_cast<std::int32_t>(viewModel.logDisplaySwitch.hitIndex);
                                  dataModel.setup.logDisplayModeChanged();
                              }),
      update_changeLogDisplay(dataModel.setup.logDisplayModeChanged,
                              [this] {
                                  // Widened through int64 first, so a negative mode keeps its
                                  // sign-extended bits in the unsigned switch value rather than
                                  // being zero-extended from 32 bits.
                                  viewModel.logDisplaySwitch.value = static_cast<std::uint64_t>(
                                      static_cast<std::int64_t>(dataModel.setup.logDisplayMode));
                                  viewModel.logDisplaySwitch.valueChanged();
                              }),
      _bindProgramChange(BindShowFlag(viewModel.programChangeButton, Show(dataModel).showPC, dataModel)),
      _bindAftertouch(BindShowFlag(viewModel.aftertouchButton, Show(dataModel).showAT, dataModel)),
      _bindPitchBend(BindShowFlag(viewModel.pitchBendButton, Show(dataModel).showPB, dataModel)),
      _bindSystemCommon(BindShowFlag(viewModel.systemCommonButton, Show(dataModel).showSC, dataModel)),
      _bindRealtime(BindShowFlag(viewModel.realtimeButton, Show(dataModel).showRT, dataModel)),
      _bindSysEx(BindShowFlag(viewModel.sysExButton, Show(dataModel).showSX, dataModel)),
      _bindColorMode(BindShowFlag(viewModel.colorModeButton, Show(dataModel).colorMode, dataModel)),
      update_colorModeChannelButtons(DisplayChanged(dataModel),
                                     [this] {
                                         // Only buttons whose custom-colour flag differs are
                                         // touched, so a display change that leaves colour mode
                                         // alone repaints no channel button.
                                         const bool colorMode = Show(dataModel).colorMode.load();
                                         for (sp::ViewModel::MButton& button : viewModel.channelButtons) {
                                             if (button.style.useCustomColours == colorMode)
                                                 continue;
                                             button.style.useCustomColours = colorMode;
                                             // The button view repaints on its value's action.
                                             button.value.action();
                                         }
                                     }),
      au_clear(dataModel.clear.action,
               [this] {
                   // The button follows on the message thread, while the request is written at
                   // once: 1 when the switch is on, 0 when it is off.
                   _runOnMessageThread(ClearButtonHop);
                   _clearRequest.exchange(dataModel.clear.value.load() ? 1 : 0);
               }),
      au_keepNote(dataModel.keepNote.action,
                  [this] { _copySwitchIntoShowFlag(dataModel.keepNote, Show(dataModel).showNotes); }),
      au_keepCC(dataModel.keepCC.action,
                [this] { _copySwitchIntoShowFlag(dataModel.keepCC, Show(dataModel).showCC); }),
      au_keepAT(dataModel.keepAT.action,
                [this] { _copySwitchIntoShowFlag(dataModel.keepAT, Show(dataModel).showAT); }),
      au_keepPolyAT(dataModel.keepPolyAT.action,
                    [this] { _copySwitchIntoShowFlag(dataModel.keepPolyAT, Show(dataModel).showPolyAT); }),
      au_keepProgramChange(
          dataModel.keepProgramChange.action,
          [this] { _copySwitchIntoShowFlag(dataModel.keepProgramChange, Show(dataModel).showPC); }),
      au_keepPitchBend(dataModel.keepPitchBend.action,
                       [this] { _copySwitchIntoShowFlag(dataModel.keepPitchBend, Show(dataModel).showPB); }),
      perform_au_keepChannel(),
      au_keepRealtime(dataModel.keepRealtime.action,
                      [this] { _copySwitchIntoShowFlag(dataModel.keepRealtime, Show(dataModel).showRT); }),
      au_keepCommon(dataModel.keepCommon.action,
                    [this] { _copySwitchIntoShowFlag(dataModel.keepCommon, Show(dataModel).showSC); }),
      au_keepSysEx(dataModel.keepSysEx.action,
                   [this] { _copySwitchIntoShowFlag(dataModel.keepSysEx, Show(dataModel).showSX); }),
      update_allFilters([this] {
          // The all-filters button counts only these six kinds; system common, realtime and sysEx
          // do not affect it.
          sp::ViewModel::MButton* const kinds[] = {
              &viewModel.notesButton,         &viewModel.controlChangeButton, &viewModel.polyAftertouchButton,
              &viewModel.programChangeButton, &viewModel.aftertouchButton,    &viewModel.pitchBendButton};
          // True only when every one of the six buttons is on; for example, five on and pitch bend
          // off gives false.
          bool all = true;
          for (const sp::ViewModel::MButton* kind : kinds)
              all = all && kind->value.value;
          viewModel.allFiltersButton.value.value = all;
          viewModel.allFiltersButton.value.action();
      }),
      action_allFiltersButton(Press(viewModel.allFiltersButton),
                              [this] {
                                  // Flips the button's own value first, then writes that value
                                  // into the same six show flags that update_allFilters reads, and
                                  // fires one display change for them all.
                                  sp::BoolValue& all = viewModel.allFiltersButton.value;
                                  all.value = !all.value;
                                  all.action();
                                  sp::PianoRollData::Setup& show = Show(dataModel);
                                  for (std::atomic<bool>* flag :
                                       {&show.showNotes, &show.showCC, &show.showPolyAT, &show.showPC,
                                        &show.showAT, &show.showPB})
                                      flag->exchange(all.value);
                                  DisplayChanged(dataModel)();
                              }),
      _bindChannels(),
      update_allChannels([this] { _updateAllChannels(); }),
      action_allChannelsButton(Press(viewModel.allChannelsButton),
                               [this] {
                                   // Same scheme as all-filters, but over every channel's show
                                   // flag.
                                   sp::BoolValue& all = viewModel.allChannelsButton.value;
                                   all.value = !all.value;
                                   all.action();
                                   for (std::atomic<bool>& flag : Show(dataModel).showChannel)
                                       flag.exchange(all.value);
                                   DisplayChanged(dataModel)();
                               }),
      _pressPause(Press(viewModel.pauseButton), [this] { Toggle(dataModel.project.currentElement.paused); }),
      _showPause(dataModel.project.currentElement.paused.action,
                 [this] { _runOnMessageThread(PauseButtonsHop); }),
      _pressPauseSmall(Press(viewModel.pauseSmallButton),
                       [this] { Toggle(dataModel.project.currentElement.paused); }),
      _bindSelect(Press(viewModel.selectButton), dataModel.project.currentElement.selectEnabled,
                  viewModel.selectButton.value),
      update_pause(dataModel.project.currentElement.paused.action,
                   [this] {
                       // Resuming clears the display's own paused flag. Pausing leaves it as it
                       // is.
                       if (!dataModel.project.currentElement.paused.value.load())
                           dataModel.project.displayData.paused.exchange(false);
                   }),
      update_select(dataModel.project.currentElement.selectEnabled.action,
                    [this] {
                        // Copies the select switch into the display setup, where the piano roll
                        // reads it as selection mode.
                        Show(dataModel).selectionMode.exchange(
                            dataModel.project.currentElement.selectEnabled.value.load());
                    }),
      update_whenPaused([this] { _logRefreshRequest.exchange(1); }),
      action_clear(Press(viewModel.clearButton), [this] { _clearRequest.exchange(1); }),
      action_clearSmall(Press(viewModel.clearSmallButton), [this] { _clearRequest.exchange(1); }),
      _pressWait(Press(viewModel.waitButton), [this] { Toggle(dataModel.project.currentElement.wait); }),
      _showWait(dataModel.project.currentElement.wait.action, [this] { _runOnMessageThread(WaitButtonHop); }),
      update_wait(dataModel.project.currentElement.wait.action,
                  [this] {
                      // Only turning wait on acts: it sets paused directly and fires the paused
                      // action on the message thread, which in turn updates the pause buttons and
                      // update_pause.
                      Model::StoredElement& capture = dataModel.project.currentElement;
                      if (!capture.wait.value.load())
                          return;
                      capture.paused.value.exchange(true);
                      _runOnMessageThread(PausedActionHop);
                  }),
      action_bufferLength10(Press(viewModel.bufferLength10Button),
                            [this] {
                                // Each length button stores its number of seconds (10, 60 or 600)
                                // and fires the action that update_bufferLengthButton uses to
                                // resize the capture.
                                dataModel.setup.bufferSizeSeconds.value = 10;
                                dataModel.setup.bufferSizeSeconds.action();
                            }),
      action_bufferLength60(Press(viewModel.bufferLength60Button),
                            [this] {
                                dataModel.setup.bufferSizeSeconds.value = 60;
                                dataModel.setup.bufferSizeSeconds.action();
                            }),
      action_bufferLength600(Press(viewModel.bufferLength600Button),
                             [this] {
                                 dataModel.setup.bufferSizeSeconds.value = 600;
                                 dataModel.setup.bufferSizeSeconds.action();
                             }),
      update_bufferLengthButton(dataModel.setup.bufferSizeSeconds.action,
                                [this] { _resizeCapture(dataModel.setup.bufferSizeSeconds.value); }),
      _bindResizeNotes(Press(viewModel.resizeNotesButton), dataModel.setup.resizeNotes.value,
                       dataModel.setup.resizeNotes.action, viewModel.resizeNotesButton.value.value,
                       viewModel.resizeNotesButton.value.action),
      action_openManual(Press(viewModel.openManualButton),
                        [this] {
                            // openURL is set by the host wrapper; when it is empty the press does
                            // nothing.
                            if (openURL)
                                openURL(std::string(MakerSite) +
                                        "/apps/tessolvik/tessolvik%20User%20Guide.pdf");
                        }),
      action_morv(Press(viewModel.morvButton),
                  [this] {
                      if (openURL)
                          openURL(std::string(MakerSite) + "/apps/");
                  }),
      action_newBuffer(Press(viewModel.newBufferButton), [] { std::puts("new buffer"); }),
      action_deleteBuffer(Press(viewModel.deleteBufferButton), [] { std::puts("delete buffer"); }),
      _streamAdapter(static_cast<sp::IUnaryFunctor<sp::MIDI::AllMessageTuple>*>(this)),
      _hostTransport(),
      _gridSetupViewController(dataModel.project.gridSetup, viewModel.gridSetup, _hostTransport),
      _pianoRollViewController(dataModel.project.displayData, viewModel.pianoRoll,
                               dataModel.project.currentElement.elementBuffer, dataModel.project.gridSetup),
      update_gridTexts(_gridSetupViewController.textsPending, [this] { _post(GridTextsHop); }) {
    // Rows that the member list cannot make in table order are made here; none of them syncs
    // an action that an earlier row does not already follow.
    for (std::size_t i = 0; i < ChannelCount; ++i) {
        // One subscriber per channel, each capturing its index, copies that channel's keep switch
        // into its show flag.
        perform_au_keepChannel[i] =
            std::make_unique<sp::ConnectTo>(dataModel.keepChannel[i].action, [this, i] {
                _copySwitchIntoShowFlag(dataModel.keepChannel[i], Show(dataModel).showChannel[i]);
            });
    }
    {
        // Without update, so subscribing does not recompute the all-filters button here; it
        // recomputes whenever one of the six kind buttons' values fires.
        for (sp::ViewModel::MButton* kind :
             {&viewModel.notesButton, &viewModel.controlChangeButton, &viewModel.polyAftertouchButton,
              &viewModel.programChangeButton, &viewModel.aftertouchButton, &viewModel.pitchBendButton})
            update_allFilters.subscribeWithoutUpdateTo(kind->value.action);
    }
    // One toggle binding per channel, made in channel order and owned by _bindChannels.
    for (std::size_t i = 0; i < ChannelCount; ++i) {
        sp::ViewModel::MButton& button = viewModel.channelButtons[i];
        _bindChannels.push_back(std::make_unique<sp::Bind_ToggleButton_AtomicValues>(
            Press(button), Show(dataModel).showChannel[i], DisplayChanged(dataModel), button.value.value,
            button.value.action));
    }
    // Subscribed after every channel binding is made, and to the press rather than to the button's
    // value.
    for (sp::ViewModel::MButton& button : viewModel.channelButtons)
        update_allChannels.subscribeWithoutUpdateTo(Press(button));
    // Sets the all-channels button once from the current channel buttons, since subscribing
    // without update computed nothing.
    _updateAllChannels();
    {
        // Piano roll hits, log switch and log button presses, and grid changes each raise
        // _logRefreshRequest, so that the log is redrawn even while capture is paused.
        sp::GridSetup& grid = dataModel.project.gridSetup;
        for (sp::Action* source :
             {&viewModel.pianoRoll.hitDown.action, &viewModel.pianoRoll.hitChange.action,
              &viewModel.pianoRoll.hitDouble.action, &viewModel.logDisplaySwitch.hitDown,
              &Press(viewModel.logButton), &grid.gridChanged, &grid.modeChanged, &grid.setupChanged})
            update_whenPaused.subscribeWithoutUpdateTo(*source);
    }

    // Starting values for the change detectors and the pending clear; the clear request is reset
    // even if the clear switch's action ran during construction.
    _wasPaused = 1;
    _previousSelection = 1;
    _clearRequest.exchange(0);
    _previousPlaying = 0;

    viewModel.standaloneMode = standalone;

    _pianoRollViewController.overviewViewModel = &viewModel.pianoRollOverview;
    _pianoRollViewController.action_updateStyle.subscribeTo(viewModel.pianoRoll.style.styleChanged);
    viewModel.pianoRollOverview.data = &_pianoRollViewController.overviewData;

    // Loaded before the save sources are connected, so that the load writes nothing back.
    if (standalone) {
        // Only standalone mode owns a store. In a plugin host _store stays null, so every save
        // path returns early.
        _store = &sp::DataModelLoader::instance();
        _store->Load(dataModel);
        _connectSaveSources();
    }

    // Default device names are set only when the loaded state has none. Firing the action lets
    // subscribers see the new name.
    sp::IOSetup& devices = dataModel.setup.standaloneOutput;
    if (devices.midiInput.value.empty()) {
        devices.midiInput.value = "tessolvik MIDI Input";
        devices.midiInput.action();
    }
    if (devices.midiOutput.value.empty()) {
        devices.midiOutput.value = "tessolvik MIDI Output";
        devices.midiOutput.action();
    }

    _init();
    // The transport is marked running only after every binding and the drag-out hook exist.
    _hostTransport.suspended.exchange(false);
}

Controller::~Controller() {
    // A last save catches requests still counted but not yet run by a hop.
    if (_store != nullptr)
        _store->Save(dataModel);
    // No hop runs once the controller begins to go.
    for (std::unique_ptr<IMessageThreadHop>& hop : _hops)
        hop.reset();
}

void Controller::_connectSaveSources() {
    ViewModel::OneView& v = viewModel;
    // Saves follow button releases, so the press's binding has already changed the model when the
    // save reads it.
    const auto release = [](sp::ViewModel::MButton& button) -> sp::Action& { return button.hitUp.action; };
    std::vector<sp::Action*> sources = {
        &release(v.selectButton),         &release(v.clearButton),          &release(v.pauseButton),
        &release(v.waitButton),           &release(v.pauseSmallButton),     &release(v.clearSmallButton),
        &release(v.setupButton),          &v.logDisplaySwitch.hitDouble,    &release(v.logButton),
        &release(v.bufferLength10Button), &release(v.bufferLength60Button), &release(v.bufferLength600Button),
        &release(v.notesButton),          &release(v.controlChangeButton),  &release(v.polyAftertouchButton),
        &release(v.programChangeButton),  &release(v.aftertouchButton),     &release(v.pitchBendButton),
        &release(v.systemCommonButton),   &release(v.realtimeButton),       &release(v.sysExButton)};
    for (sp::ViewModel::MButton& button : v.channelButtons)
        sources.push_back(&release(button));
    sp::GridSetup& grid = dataModel.project.gridSetup;
    // Setup selections, the setup close button and grid changes also save; these fire on their
    // own, not as button releases.
    for (sp::Action* source :
         {&release(v.allFiltersButton), &release(v.allChannelsButton),
          &v.commonSetup.inputOptions.selectionMade, &v.commonSetup.outputOptions.selectionMade,
          &v.commonSetup.closeButton.triggered, &grid.gridChanged, &grid.modeChanged, &grid.setupChanged,
          &grid.snapGrid.action, &grid.snapObjects.action})
        sources.push_back(source);
    for (sp::Action* source : sources)
        action_saveState.subscribeWithoutUpdateTo(*source);
}

void Controller::_saveState() {
    // Only a store from standalone mode can save.
    if (_store == nullptr)
        return;
    // On the message thread the save is written at once.
    if (_messageThread != nullptr && _messageThread->isMessageThread()) {
        _store->Save(dataModel);
        return;
    }
    // Never on the audio thread: a count and a coalesced hop, both free of allocation. Without
    // a message thread the request waits for the next run, or for the save at destruction.
    _store->RequestSave();
    _post(SaveHop);
}

void Controller::_updateAllChannels() {
    bool all = true;
    for (const sp::ViewModel::MButton& button : viewModel.channelButtons)
        all = all && button.value.value;
    viewModel.allChannelsButton.value.value = all;
    viewModel.allChannelsButton.value.action();
}

void Controller::_init() {
    viewModel.dragFile.prepareFile = [this] { return prepareDragOutFile(); };
}

void Controller::setMessageThread(IMessageThread* messageThread) {
    // Old hops are dropped before the thread pointer changes, so no hop made on the previous
    // thread outlives it.
    for (std::unique_ptr<IMessageThreadHop>& hop : _hops)
        hop.reset();
    _messageThread = messageThread;
    if (_messageThread == nullptr)
        return;
    // One hop per entry of _hopWork; _hopWork's order must match the Hop values, since both _post
    // and _runOnMessageThread index by them.
    for (std::size_t i = 0; i < HopCount; ++i)
        _hops[i] = _messageThread->makeHop(_hopWork[i]);
    // Saves requested while no message thread was set had no hop to carry them; posting one now
    // runs them.
    if (_store != nullptr && _store->getPendingSaveCount() != 0)
        _post(SaveHop);
}

void Controller::_post(Hop hop) const {
    // A hop is null before setMessageThread, after it is given null, and during destruction; then
    // the request is dropped.
    if (_hops[hop] != nullptr)
        _hops[hop]->request();
}

void Controller::_runOnMessageThread(Hop hop) const {
    // With no message thread the work runs inline on the calling thread; otherwise only the
    // message thread runs it directly.
    if (_messageThread == nullptr || _messageThread->isMessageThread())
        _hopWork[hop]();
    else
        _post(hop);
}

void Controller::_copySwitchIntoShowFlag(const sp::AtomicBoolValue& keep, std::atomic<bool>& show) {
    // An unchanged value fires nothing, so repeated host writes of the same switch cause no
    // redraws.
    const bool value = keep.value.load();
    if (show.load() == value)
        return;
    show.exchange(value);
    // The buttons follow on the message thread: the host may change a switch on the audio
    // thread, and the buttons' values are plain fields that their views read.
    _runOnMessageThread(DisplayChangedHop);
}

void Controller::setMIDIStreamInput(sp::IMIDIStreamPort& port) {
    // The port is kept and handed to the MIDI setup. The setup then rebuilds its choice lists for
    // the new port.
    _midiInputPort = &port;
    _midiSetup.setInputPort(&port);
    _midiSetup.updateOptions();
}

void Controller::setMIDIStreamOutput(sp::IMIDIStreamPort& port) {
    _midiOutputPort = &port;
    _midiSetup.setOutputPort(&port);
    _midiSetup.updateOptions();
}

std::string Controller::saveToJSONString() {
    // The whole data model becomes one text document through StateDocument; Load reads the same
    // form back.
    return StateDocument::Save(dataModel);
}

void Controller::loadFromJSONString(const std::string& document) {
    StateDocument::Load(dataModel, document);
}

} // namespace tessolvik
