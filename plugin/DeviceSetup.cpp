/*
 * Links device choices to the setup panel. AudioSetupHandler turns an audio device manager's
 * device names, buffer sizes and sample rates into text options with indexes; with no manager the
 * device getters return nothing or zero and the setters do nothing, and each setter changes one
 * field of the manager's current setup and writes the whole setup back. CommonMIDISetup bundles a
 * panel list, a stored name and a port into a Side, one for input and one for output:
 * updateOptions pushes the port's options and the stored choice into each list, and _pick moves a
 * list choice into the stored name.
 */
#include "plugin/DeviceSetup.h"

#include <cstdio>

namespace sp {

namespace {

const std::uint64_t ChosenPort = 0;

// The first matching option wins; no match, including any search of an empty list, gives NoIndex.
std::uint64_t IndexOf(const std::vector<std::string>& options, const std::string& text) {
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i] == text)
            return i;
    return IAudioSetupHandler::NoIndex;
}

// Options are whole decimal numbers; a number that none spells gives no index.
std::uint64_t IndexOfNumber(const std::vector<std::string>& options, std::uint64_t number) {
    return IndexOf(options, std::to_string(number));
}

} // namespace

std::vector<std::string> AudioSetupHandler::getAudioOutputOptions() const {
    return _manager ? _manager->getDeviceNames(false) : std::vector<std::string>();
}

std::string AudioSetupHandler::getAudioOutput() const {
    if (!_manager)
        return {};
    const auto device = _manager->getCurrentDevice();
    return device ? device->name : std::string();
}

std::uint64_t AudioSetupHandler::getAudioOutputIndex() const {
    return IndexOf(getAudioOutputOptions(), getAudioOutput());
}

void AudioSetupHandler::setAudioOutput(const std::string& name) {
    _setDeviceName(name, false);
}

std::vector<std::string> AudioSetupHandler::getAudioInputOptions() const {
    return _manager ? _manager->getDeviceNames(true) : std::vector<std::string>();
}

std::string AudioSetupHandler::getAudioInput() const {
    // With no current device the input reads empty even when the manager's setup names one.
    if (!_manager || !_manager->getCurrentDevice())
        return {};
    return _manager->getAudioDeviceSetup().inputDeviceName;
}

std::uint64_t AudioSetupHandler::getAudioInputIndex() const {
    return IndexOf(getAudioInputOptions(), getAudioInput());
}

void AudioSetupHandler::setAudioInput(const std::string& name) {
    _setDeviceName(name, true);
}

std::vector<std::string> AudioSetupHandler::getBufferSizeOptions() const {
    return {"64", "128", "256", "512", "1024"};
}

std::uint64_t AudioSetupHandler::getBufferSize() const {
    if (!_manager)
        return 0;
    const auto device = _manager->getCurrentDevice();
    return device && device->bufferSize >= 1 ? static_cast<std::uint64_t>(device->bufferSize) : 0;
}

std::uint64_t AudioSetupHandler::getBufferSizeIndex() const {
    // A device buffer of 256 samples gives "256" and index 2; 100 gives NoIndex, and so does the 0
    // reported with no device.
    return IndexOfNumber(getBufferSizeOptions(), getBufferSize());
}

void AudioSetupHandler::setBufferSize(const std::uint64_t& samples) {
    if (!_manager)
        return;
    IAudioDeviceManager::Setup setup = _manager->getAudioDeviceSetup();
    // The size is not checked against the options; the manager receives whatever the caller
    // passes.
    setup.bufferSize = static_cast<int>(samples);
    _manager->setAudioDeviceSetup(setup);
}

std::vector<std::string> AudioSetupHandler::getSampleRateOptions() const {
    std::vector<std::string> options;
    const auto device = _manager ? _manager->getCurrentDevice() : std::nullopt;
    if (!device)
        return options;
    // Rates under 44100 are left out and the rest are cut to whole numbers, so 48000.0 becomes
    // "48000".
    for (double rate : device->availableSampleRates)
        if (rate >= 44100.0)
            options.push_back(std::to_string(static_cast<std::uint64_t>(rate)));
    return options;
}

std::uint64_t AudioSetupHandler::getSampleRate() const {
    const auto device = _manager ? _manager->getCurrentDevice() : std::nullopt;
    // A rate of zero or below reports 0, which matches no option.
    return device && device->sampleRate > 0.0 ? static_cast<std::uint64_t>(device->sampleRate) : 0;
}

std::uint64_t AudioSetupHandler::getSampleRateIndex() const {
    return IndexOfNumber(getSampleRateOptions(), getSampleRate());
}

void AudioSetupHandler::setSampleRate(const std::uint64_t& rate) {
    if (!_manager)
        return;
    IAudioDeviceManager::Setup setup = _manager->getAudioDeviceSetup();
    setup.sampleRate = static_cast<double>(rate);
    _manager->setAudioDeviceSetup(setup);
}

std::uint64_t AudioSetupHandler::getInputChannelCount() const {
    const auto device = _manager ? _manager->getCurrentDevice() : std::nullopt;
    return device ? device->inputChannelCount : 0;
}

std::uint64_t AudioSetupHandler::getOutputChannelCount() const {
    const auto device = _manager ? _manager->getCurrentDevice() : std::nullopt;
    return device ? device->outputChannelCount : 0;
}

void AudioSetupHandler::_setDeviceName(const std::string& name, bool input) {
    // An empty name is ignored silently; a name missing from the current options is printed and
    // ignored.
    if (!_manager || name.empty())
        return;
    if (IndexOf(input ? getAudioInputOptions() : getAudioOutputOptions(), name) == NoIndex) {
        std::printf(input ? "couldn't set input port: '%s'\n" : "couldn't set output port: '%s'\n",
                    name.c_str());
        return;
    }
    IAudioDeviceManager::Setup setup = _manager->getAudioDeviceSetup();
    (input ? setup.inputDeviceName : setup.outputDeviceName) = name;
    _manager->setAudioDeviceSetup(setup);
}

CommonMIDISetup::CommonMIDISetup(ViewModel::CommonSetup& panel, IOSetup& names)
    : _panel(panel), _names(names) {}

CommonMIDISetup::Side CommonMIDISetup::_input() {
    return {_panel.inputOptions, _names.midiInput, _inputPort, inputPortAnnounced};
}

CommonMIDISetup::Side CommonMIDISetup::_output() {
    return {_panel.outputOptions, _names.midiOutput, _outputPort, outputPortAnnounced};
}

void CommonMIDISetup::updateOptions() {
    _updateOptions(_input());
    _updateOptions(_output());
}

void CommonMIDISetup::_updateOptions(const Side& side) {
    if (!side.port)
        return;
    // The options are replaced and announced before the selection, so the selected index refers to
    // the new list; the stored name is applied to the port first, then the list selects the index
    // the port reports.
    side.list.options = side.port->getPortOptions();
    side.list.optionsChanged();
    _select(side);
    side.list.selected = side.port->getPortIndex(ChosenPort);
    side.list.valueChanged();
}

void CommonMIDISetup::_select(const Side& side) {
    // When the port already holds the stored name nothing happens; otherwise the list is set from
    // the name the port reports after setPort, not from the stored name.
    if (!side.port || side.port->getPort(ChosenPort) == side.name.value)
        return;
    side.port->setPort(ChosenPort, side.name.value);
    side.list.setByValue(side.port->getPort(ChosenPort));
}

void CommonMIDISetup::_pick(const Side& side) {
    // A selection past the end of the options, as with an empty list, changes nothing.
    if (!side.port || side.list.selected >= side.list.options.size())
        return;
    // The announcement runs before the name is stored and its action fires.
    side.announced();
    side.name.value = side.list.options[side.list.selected];
    side.name.action();
}

} // namespace sp
