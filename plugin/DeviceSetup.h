#pragma once

// The device setup of a standalone shell: MIDI port lists kept in step with the ports and the
// saved port names, and the audio device questions. The plug-in gives neither ports nor a device
// manager, so every list stays as it is and every answer is empty, -1 or 0.

#include "core/Bindings.h"
#include "core/Notification.h"
#include "plugin/DataModel.h"
#include "plugin/ViewModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sp {

/// One MIDI port of a standalone shell. The port number is 0 in every call.
class IMIDIStreamPort {
public:
    virtual ~IMIDIStreamPort() = default;
    /// Message thread. The names of the ports that can be chosen.
    virtual std::vector<std::string> getPortOptions() = 0;
    /// Message thread. The name of the port chosen now.
    virtual std::string getPort(const std::uint64_t& port) = 0;
    /// Message thread. The index of the chosen port in getPortOptions().
    virtual std::uint64_t getPortIndex(const std::uint64_t& port) = 0;
    /// Message thread. Chooses the port with that name; what an unknown name does is the port's
    /// affair.
    virtual void setPort(const std::uint64_t& port, const std::string& name) = 0;
};

/// Audio device questions, asked on the message thread. The indices are -1 (all bits set) when
/// nothing matches.
class IAudioSetupHandler {
public:
    static constexpr std::uint64_t NoIndex = ~std::uint64_t(0);

    virtual ~IAudioSetupHandler() = default;
    virtual std::vector<std::string> getAudioOutputOptions() const = 0;
    virtual std::string getAudioOutput() const = 0;
    virtual std::uint64_t getAudioOutputIndex() const = 0;
    virtual void setAudioOutput(const std::string& name) = 0;
    virtual std::vector<std::string> getAudioInputOptions() const = 0;
    virtual std::string getAudioInput() const = 0;
    virtual std::uint64_t getAudioInputIndex() const = 0;
    virtual void setAudioInput(const std::string& name) = 0;
    virtual std::vector<std::string> getBufferSizeOptions() const = 0;
    virtual std::uint64_t getBufferSize() const = 0;
    virtual std::uint64_t getBufferSizeIndex() const = 0;
    virtual void setBufferSize(const std::uint64_t& samples) = 0;
    virtual std::vector<std::string> getSampleRateOptions() const = 0;
    virtual std::uint64_t getSampleRate() const = 0;
    virtual std::uint64_t getSampleRateIndex() const = 0;
    virtual void setSampleRate(const std::uint64_t& rate) = 0;
    virtual std::uint64_t getInputChannelCount() const = 0;
    virtual std::uint64_t getOutputChannelCount() const = 0;
};

/// What a standalone shell's audio device manager tells and takes; a shell adapts its own.
class IAudioDeviceManager {
public:
    /// The device names and numbers chosen together.
    struct Setup {
        std::string outputDeviceName;
        std::string inputDeviceName;
        double sampleRate = 0.0;
        int bufferSize = 0;
    };
    /// The device that is open now.
    struct Device {
        std::string name;
        int bufferSize = 0;
        double sampleRate = 0.0;
        std::vector<double> availableSampleRates;
        std::size_t inputChannelCount = 0;
        std::size_t outputChannelCount = 0;
    };

    virtual ~IAudioDeviceManager() = default;
    /// Message thread. The device names that the current device type lists (the type named as the current
    /// type name, else the first); empty without device types.
    virtual std::vector<std::string> getDeviceNames(bool input) const = 0;
    virtual std::optional<Device> getCurrentDevice() const = 0;
    virtual Setup getAudioDeviceSetup() const = 0;
    /// Message thread. Applies the setup as the one the user chose; a failure is the manager's to report.
    virtual void setAudioDeviceSetup(const Setup& setup) = 0;
};

/// Audio device answers through a device manager that it does not own; without one (the
/// plug-in) every list is empty but the buffer sizes, every index -1, every number 0, and the
/// set operations do nothing.
class AudioSetupHandler : public IAudioSetupHandler {
public:
    explicit AudioSetupHandler(IAudioDeviceManager* manager = nullptr) : _manager(manager) {}

    std::vector<std::string> getAudioOutputOptions() const override;
    std::string getAudioOutput() const override;
    std::uint64_t getAudioOutputIndex() const override;
    /// Message thread. Prints "couldn't set output port: '<name>'" for a name the device type does not list.
    void setAudioOutput(const std::string& name) override;
    std::vector<std::string> getAudioInputOptions() const override;
    std::string getAudioInput() const override;
    std::uint64_t getAudioInputIndex() const override;
    /// Message thread. Prints "couldn't set input port: '<name>'" for a name the device type does not list.
    void setAudioInput(const std::string& name) override;
    /// Any thread. "64" to "1024", with or without a device.
    std::vector<std::string> getBufferSizeOptions() const override;
    std::uint64_t getBufferSize() const override;
    std::uint64_t getBufferSizeIndex() const override;
    void setBufferSize(const std::uint64_t& samples) override;
    /// Message thread. The device's rates from 44100 up, whole, in its order.
    std::vector<std::string> getSampleRateOptions() const override;
    std::uint64_t getSampleRate() const override;
    std::uint64_t getSampleRateIndex() const override;
    void setSampleRate(const std::uint64_t& rate) override;
    std::uint64_t getInputChannelCount() const override;
    std::uint64_t getOutputChannelCount() const override;

private:
    void _setDeviceName(const std::string& name, bool input);

    IAudioDeviceManager* _manager;
};

/// Keeps the setup panel's MIDI port lists in step with the ports and with the saved port
/// names. Message thread only. Without ports, opening the panel and picking change nothing.
class CommonMIDISetup {
public:
    CommonMIDISetup(ViewModel::CommonSetup& panel, IOSetup& names);
    CommonMIDISetup(const CommonMIDISetup&) = delete;
    CommonMIDISetup& operator=(const CommonMIDISetup&) = delete;

    /// Message thread. Not owned; null until the shell gives one. Call updateOptions() after
    /// setting.
    void setInputPort(IMIDIStreamPort* port) { _inputPort = port; }
    void setOutputPort(IMIDIStreamPort* port) { _outputPort = port; }
    IMIDIStreamPort* getInputPort() const { return _inputPort; }
    IMIDIStreamPort* getOutputPort() const { return _outputPort; }

    /// Message thread. Fills each side's list from its port, chooses the saved name again and selects the
    /// port's index; a side without a port is skipped.
    void updateOptions();

    /// Message thread. Fired before a picked name is stored and its port chosen. Each is its
    /// own owner: actions that share one unregister it twice, and the second time is reported.
    Action inputPortAnnounced{&inputPortAnnounced};
    Action outputPortAnnounced{&outputPortAnnounced};

private:
    struct Side {
        AbstractUI::ViewModel::IndexedOptionValue& list;
        StdStringValue& name;
        IMIDIStreamPort*& port;
        Action& announced;
    };

    Side _input();
    Side _output();
    static void _updateOptions(const Side& side);
    static void _select(const Side& side);
    static void _pick(const Side& side);

    ViewModel::CommonSetup& _panel;
    IOSetup& _names;
    IMIDIStreamPort* _inputPort = nullptr;
    IMIDIStreamPort* _outputPort = nullptr;

public:
    ConnectTo action_selectInput{_panel.inputOptions.selectionMade, [this] { _pick(_input()); }};
    ConnectTo action_selectOutput{_panel.outputOptions.selectionMade, [this] { _pick(_output()); }};
    ConnectAndSyncTo update_selectInput{_names.midiInput.action, [this] { _select(_input()); }};
    ConnectAndSyncTo update_selectOutput{_names.midiOutput.action, [this] { _select(_output()); }};
    ConnectTo action_close{_panel.closeButton.released, [this] {
                               _panel.shown.value = false;
                               _panel.shown.action();
                           }};
    ConnectTo update_optionsLists{_panel.shown.action, [this] {
                                      if (_panel.shown.value)
                                          updateOptions();
                                  }};
};

} // namespace sp
