// The project's own VST3 host: loads the built bundle through JUCE's VST3 hosting and checks
// what a host sees of it. Each check prints one line, PASS, FAIL or INFO; any FAIL fails the
// program. Random choices come from the seed given on the command line, printed first.
//
//   tessolvik_test_host [--seed N] [--pictures folder] <bundle folder, or the module inside it>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "WindowPixels.h"
#include "support/HostParameterNames.h"
#include "support/HostParameterValues.h"

#include <nlohmann/json.hpp>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessolvik::test {
void InstallQuietXErrorHandler(); // tests/support/QuietXErrors.cpp
} // namespace tessolvik::test

namespace {

const std::vector<std::string>& ParameterNames = testsupport::HostParameterNames;

using Bytes = std::vector<std::uint8_t>;

struct Event {
    int offset = 0;
    Bytes bytes;
    bool operator==(const Event& other) const { return offset == other.offset && bytes == other.bytes; }
};

std::vector<Event> EventsOf(const juce::MidiBuffer& buffer) {
    std::vector<Event> events;
    for (const auto event : buffer)
        events.push_back({event.samplePosition, Bytes(event.data, event.data + event.numBytes)});
    return events;
}

std::string Describe(const std::vector<Event>& events) {
    std::string text;
    for (const auto& event : events) {
        text += text.empty() ? "" : " ";
        text += std::to_string(event.offset) + ":" +
                juce::String::toHexString(event.bytes.data(), static_cast<int>(event.bytes.size()), 0)
                    .toStdString();
    }
    return text.empty() ? "nothing" : text;
}

class Checks {
public:
    void check(bool ok, const std::string& name, const std::string& detail) {
        line(ok ? "PASS" : "FAIL", name, detail);
        if (!ok)
            ++_failures;
    }
    void info(const std::string& name, const std::string& detail) { line("INFO", name, detail); }
    int failures() const { return _failures; }

private:
    static void line(const char* outcome, const std::string& name, const std::string& detail) {
        std::printf("%s %s: %s\n", outcome, name.c_str(), detail.c_str());
        std::fflush(stdout);
    }
    int _failures = 0;
};

void Pump(int milliseconds) {
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

/// Silent and finite: what the plug-in must leave in every channel.
bool IsSilent(const juce::AudioBuffer<float>& audio) {
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (audio.getSample(c, i) != 0.0f)
                return false;
    return true;
}

/// Resident set of this process in bytes.
long ResidentBytes() {
    long pages = 0;
    long resident = 0;
    if (auto* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// How long a wait for the window system or the plug-in's message loop may take: far beyond what
/// a machine loaded with other work needs, so that only a run that hangs reaches it.
constexpr double HungMilliseconds = 30000.0;

/// Runs the message loop until done holds; false once HungMilliseconds have passed.
bool PumpUntil(const std::function<bool()>& done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (MillisecondsSince(start) > HungMilliseconds)
            return false;
        Pump(5);
    }
    return true;
}

std::string Fixed(double value, int decimals = 1) {
    return juce::String(value, decimals).toStdString();
}

unsigned long NativeWindow(juce::Component& component) {
    auto* peer = component.getPeer();
    return peer != nullptr ? reinterpret_cast<unsigned long>(peer->getNativeHandle()) : 0;
}

/// More than one colour: something was drawn, not just a cleared background.
bool HasContent(const tessolvik::test::Pixels& pixels) {
    for (const auto pixel : pixels.rgb)
        if (pixel != pixels.rgb.front())
            return true;
    return false;
}

/// Runs of white, the colour of notes, along the rows of the piano roll's band of the window
/// (a quarter down to 85 % down), split at the given length.
struct WhiteRuns {
    int upTo = 0;
    int longer = 0;
};

WhiteRuns WhiteRunsOf(const tessolvik::test::Pixels& pixels, int length) {
    WhiteRuns runs;
    for (int y = pixels.height / 4; y < pixels.height * 85 / 100; ++y) {
        int run = 0;
        for (int x = 0; x <= pixels.width; ++x) {
            if (x < pixels.width && pixels.rgb[static_cast<std::size_t>(y * pixels.width + x)] == 0xFFFFFFu) {
                ++run;
                continue;
            }
            if (run > 0)
                ++(run <= length ? runs.upTo : runs.longer);
            run = 0;
        }
    }
    return runs;
}

/// MIDI of every kind a host carries, fed through processBlock on a thread of its own until
/// stopped, as a host's audio thread does while the editor shows.
class MidiFeed {
public:
    explicit MidiFeed(juce::AudioPluginInstance& instance, int length = 256)
        : _thread([this, &instance, length] {
              juce::AudioBuffer<float> audio(2, length);
              for (int i = 0; !_stop.load(); ++i) {
                  juce::MidiBuffer midi;
                  // Note n starts in block n and ends three blocks later, on its own channel.
                  const auto note = [](int n, std::uint8_t status, std::uint8_t velocity) {
                      return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(status | (n % 4)),
                                                         static_cast<std::uint8_t>(48 + (n * 7) % 36),
                                                         velocity};
                  };
                  const auto on = note(i, 0x90, 100);
                  const auto off = note(i - 3, 0x80, 0);
                  const std::uint8_t controller[] = {0xB0, 1, static_cast<std::uint8_t>(i % 128)};
                  const auto bend = 8192 + static_cast<int>(4000.0 * std::sin(i * 0.05));
                  const std::uint8_t pitchBend[] = {0xE1, static_cast<std::uint8_t>(bend & 0x7F),
                                                    static_cast<std::uint8_t>(bend >> 7)};
                  if (i >= 3)
                      midi.addEvent(off.data(), 3, 0);
                  midi.addEvent(controller, 3, 10);
                  midi.addEvent(pitchBend, 3, 20);
                  midi.addEvent(on.data(), 3, length / 2);
                  audio.clear();
                  instance.processBlock(audio, midi);
                  ++_blocks;
                  // About real time, so the capture fills as it would under a host.
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~MidiFeed() { stop(); }
    int stop() {
        _stop = true;
        if (_thread.joinable())
            _thread.join();
        return _blocks.load();
    }

private:
    std::atomic<bool> _stop{false};
    std::atomic<int> _blocks{0};
    std::thread _thread;
};

/// A host's window frame for a plug-in's view, with the run loop through which the plug-in's
/// descriptors are served on this program's message thread, as a host's GUI thread serves them.
class Frame : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop {
public:
    ~Frame() {
        for (const auto& entry : _handlers)
            juce::LinuxEventLoop::unregisterFdCallback(entry.first);
    }

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView*, Steinberg::ViewRect*) override {
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override {
        if (handler == nullptr)
            return Steinberg::kInvalidArgument;
        auto& handlers = _handlers[fd];
        if (handlers.empty())
            juce::LinuxEventLoop::registerFdCallback(fd, [this](int ready) {
                const auto found = _handlers.find(ready);
                if (found == _handlers.end())
                    return;
                for (auto* h : std::vector<Steinberg::Linux::IEventHandler*>(found->second))
                    h->onFDIsSet(ready);
            });
        handlers.push_back(handler);
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override {
        for (auto entry = _handlers.begin(); entry != _handlers.end();) {
            auto& handlers = entry->second;
            handlers.erase(std::remove(handlers.begin(), handlers.end(), handler), handlers.end());
            if (handlers.empty()) {
                juce::LinuxEventLoop::unregisterFdCallback(entry->first);
                entry = _handlers.erase(entry);
            } else {
                ++entry;
            }
        }
        return Steinberg::kResultTrue;
    }

    // Hosts give timers too; the plug-in asks for none here.
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler*,
                                                Steinberg::Linux::TimerInterval) override {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler*) override {
        return Steinberg::kNotImplemented;
    }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Linux::IRunLoop::iid)) {
            *object = static_cast<Steinberg::Linux::IRunLoop*>(this);
            return Steinberg::kResultTrue;
        }
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::IPlugFrame::iid) ||
            Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
            *object = static_cast<Steinberg::IPlugFrame*>(this);
            return Steinberg::kResultTrue;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    // Lives on the stack, longer than any view it is given to.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1000; }
    Steinberg::uint32 PLUGIN_API release() override { return 1000; }

private:
    std::map<int, std::vector<Steinberg::Linux::IEventHandler*>> _handlers;
};

/// Releases a VST3 object when it goes.
template <typename Interface>
struct Released {
    Interface* object = nullptr;
    ~Released() {
        if (object != nullptr)
            object->release();
    }
    Interface* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }
};

class Host {
public:
    Host(juce::File bundle, unsigned seed, juce::File pictures)
        : _bundle(std::move(bundle)), _random(seed), _pictures(std::move(pictures)) {}

    int run() {
        if (!load())
            return 1;
        checkOwnMessageThreadSleeps();
        checkBuses();
        checkParameters();
        checkMidiThrough();
        checkState();
        checkParametersTellTheTruth();
        checkRefusedStates();
        checkSizesAndRates();
        checkEditorWhileProcessing();
        checkTwoInstances();
        checkWindowResize();
        checkTwoEditors();
        checkPointerClicks();
        checkWindowPicture();
        checkViewRemovedButKept();
        std::printf("%s: %d failure(s)\n", _checks.failures() == 0 ? "PASSED" : "FAILED", _checks.failures());
        return _checks.failures() == 0 ? 0 : 1;
    }

private:
    std::unique_ptr<juce::AudioPluginInstance> create(double rate = 48000.0, int block = 512) {
        juce::String error;
        auto instance = _format.createInstanceFromDescription(_description, rate, block, error);
        if (instance == nullptr)
            _checks.check(false, "create instance", error.toStdString());
        return instance;
    }

    juce::AudioProcessorParameter* parameter(juce::AudioPluginInstance& instance, const std::string& name) {
        for (auto* p : instance.getParameters())
            if (p->getName(100).toStdString() == name)
                return p;
        return nullptr;
    }

    void set(juce::AudioPluginInstance& instance, const std::string& name, float value) {
        if (auto* p = parameter(instance, name))
            p->setValueNotifyingHost(value);
    }

    /// One block of noise and MIDI; returns the MIDI out, and whether the audio came back silent.
    std::vector<Event> block(juce::AudioPluginInstance& instance, const std::vector<Event>& in, int length,
                             bool& silent) {
        juce::AudioBuffer<float> audio(std::max(2, instance.getTotalNumOutputChannels()), length);
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < length; ++i)
                audio.setSample(c, i, _noise(_random));
        juce::MidiBuffer midi;
        for (const auto& event : in)
            midi.addEvent(event.bytes.data(), static_cast<int>(event.bytes.size()), event.offset);
        instance.processBlock(audio, midi);
        silent = IsSilent(audio);
        return EventsOf(midi);
    }

    std::vector<Event> block(juce::AudioPluginInstance& instance, const std::vector<Event>& in,
                             int length = 512) {
        bool silent = false;
        auto out = block(instance, in, length, silent);
        if (!silent)
            _checks.check(false, "silent output", "audio left in a block of " + std::to_string(length));
        return out;
    }

    bool load() {
        juce::OwnedArray<juce::PluginDescription> types;
        _format.findAllTypesForFile(types, _bundle.getFullPathName());
        _checks.check(types.size() == 1, "load bundle",
                      _bundle.getFullPathName().toStdString() + ", " + std::to_string(types.size()) +
                          " plug-in(s)");
        if (types.isEmpty())
            return false;
        _description = *types[0];
        const auto& d = _description;
        _checks.check(d.name == "tessolvik", "name", d.name.toStdString());
        _checks.check(d.manufacturerName == "Orlen Kastavy", "vendor", d.manufacturerName.toStdString());
        _checks.check(d.version == "1.0.2", "version", d.version.toStdString());
        _checks.check(d.category.startsWith("Fx") && !d.isInstrument, "category",
                      d.category.toStdString() + (d.isInstrument ? ", instrument" : ", not an instrument"));
        _instance = create();
        return _instance != nullptr;
    }

    /// Threads of this process asleep in poll with no timeout, as /proc shows them: the numbers
    /// of those threads.
    static std::vector<std::string> ThreadsPollingWithoutTimeout() {
        std::vector<std::string> found;
        for (const auto& task :
             juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false)) {
            const auto fields = juce::StringArray::fromTokens(
                task.getChildFile("syscall").loadFileAsString().trim(), " ", "");
            if (fields.size() < 4)
                continue;
            // poll(fds, count, -1), or ppoll(fds, count, no time, ...).
            // The timeout is an int: the register shows -1 in its low half, or in whole.
            const bool poll =
                fields[0] == "7" && (fields[3] == "0xffffffff" || fields[3] == "0xffffffffffffffff");
            const bool ppoll = fields[0] == "271" && fields[3] == "0x0";
            if (poll || ppoll)
                found.push_back(task.getFileName().toStdString());
        }
        return found;
    }

    /// While no host run loop serves the plug-in, its own thread runs its messages: it sleeps
    /// until one comes, with no timeout, rather than looking again every millisecond.
    void checkOwnMessageThreadSleeps() {
        std::vector<std::string> found;
        PumpUntil([&] {
            found = ThreadsPollingWithoutTimeout();
            return !found.empty();
        });
        std::string threads;
        for (const auto& thread : found)
            threads += (threads.empty() ? "" : ", ") + thread;
        _checks.check(!found.empty(), "the plug-in's message thread sleeps until a message comes",
                      found.empty() ? "no thread of this process sleeps in poll without a timeout within " +
                                          Fixed(HungMilliseconds, 0) + " ms of loading"
                                    : "thread " + threads + " sleeps in poll without a timeout");
    }

    void checkBuses() {
        auto& p = *_instance;
        const auto* out = p.getBusCount(false) == 1 ? p.getBus(false, 0) : nullptr;
        _checks.check(p.getBusCount(true) == 0 && out != nullptr && out->getName() == "Stereo Out" &&
                          out->getNumberOfChannels() == 2,
                      "audio buses",
                      std::to_string(p.getBusCount(true)) + " in, " + std::to_string(p.getBusCount(false)) +
                          " out" +
                          (out != nullptr ? " \"" + out->getName().toStdString() + "\" of " +
                                                std::to_string(out->getNumberOfChannels()) + " channels"
                                          : std::string()));
        _checks.check(p.acceptsMidi() && p.producesMidi(), "MIDI buses",
                      std::string(p.acceptsMidi() ? "an input" : "no input") +
                          (p.producesMidi() ? " and an output" : " and no output"));
    }

    void checkParameters() {
        const auto& parameters = _instance->getParameters();
        bool ok = parameters.size() >= static_cast<int>(ParameterNames.size());
        std::string detail = std::to_string(parameters.size()) + " parameters";
        for (std::size_t i = 0; ok && i < ParameterNames.size(); ++i) {
            auto* p = parameters[static_cast<int>(i)];
            if (p->getName(100).toStdString() != ParameterNames[i]) {
                ok = false;
                detail += "; #" + std::to_string(i) + " is \"" + p->getName(100).toStdString() + "\" at " +
                          std::to_string(p->getValue());
            }
        }
        if (ok && parameters.size() > static_cast<int>(ParameterNames.size()))
            detail +=
                " (the 28 first; then \"" +
                parameters[static_cast<int>(ParameterNames.size())]->getName(100).toStdString() + "\" and " +
                std::to_string(parameters.size() - static_cast<int>(ParameterNames.size()) - 1) + " more)";
        _checks.check(ok, "parameters", detail);
    }

    void checkMidiThrough() {
        auto& p = *_instance;
        p.prepareToPlay(48000.0, 512);
        set(p, "SysEx Messages", 1.0f);
        block(p, {});
        const std::vector<std::pair<std::string, Event>> kinds{
            {"note on", {10, {0x90, 60, 100}}},          {"polyphonic pressure", {20, {0xA0, 60, 50}}},
            {"note off", {30, {0x80, 60, 0}}},           {"control change", {40, {0xB0, 7, 90}}},
            {"pitch bend", {50, {0xE0, 0x00, 0x50}}},    {"channel pressure", {60, {0xD0, 64}}},
            {"program change", {70, {0xC0, 12}}},        {"clock", {80, {0xF8}}},
            {"song position", {90, {0xF2, 0x10, 0x02}}}, {"SysEx", {100, {0xF0, 0x7D, 0x01, 0x02, 0xF7}}},
        };
        std::vector<Event> in;
        for (const auto& kind : kinds)
            in.push_back(kind.second);
        bool silent = false;
        const auto out = block(p, in, 512, silent);
        _checks.check(silent, "no audio left", "a stereo block of noise comes back silent");
        _checks.info("MIDI in", Describe(in));
        _checks.info("MIDI out", Describe(out));
        for (const auto& kind : kinds) {
            std::string where = "does not cross";
            bool atItsOffset = false;
            for (const auto& event : out)
                if (event.bytes == kind.second.bytes) {
                    where = "crosses at offset " + std::to_string(event.offset);
                    atItsOffset = event.offset == kind.second.offset;
                }
            // VST3 carries notes and their pressure as events at their offsets; the rest has
            // no sample-accurate road between JUCE's host and plug-in, or none at all.
            const bool needed =
                kind.first == "note on" || kind.first == "note off" || kind.first == "polyphonic pressure";
            if (needed)
                _checks.check(atItsOffset, "MIDI through: " + kind.first, where);
            else
                _checks.info("MIDI through: " + kind.first, where);
        }
        const std::vector<Event> twice{{5, {0xB0, 7, 10}}, {300, {0xB0, 7, 20}}};
        _checks.info("MIDI through: one controller twice in a block", Describe(block(p, twice)));
    }

    static juce::MemoryBlock HostState(const juce::MemoryBlock& component) {
        juce::XmlElement state("VST3PluginState");
        state.createNewChildElement("IComponent")->addTextElement(component.toBase64Encoding());
        juce::MemoryBlock data;
        juce::AudioProcessor::copyXmlToBinary(state, data);
        return data;
    }

    static juce::MemoryBlock ComponentState(const juce::MemoryBlock& hostState) {
        juce::MemoryBlock component;
        if (auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(),
                                                              static_cast<int>(hostState.getSize())))
            if (auto* child = xml->getChildByName("IComponent"))
                component.fromBase64Encoding(child->getAllSubText());
        return component;
    }

    void checkState() {
        auto& a = *_instance;
        set(a, "Pause", 1.0f);
        block(a, {});
        Pump(50);
        juce::MemoryBlock saved;
        a.getStateInformation(saved);
        _savedState = saved;

        auto b = create();
        if (b == nullptr)
            return;
        juce::MemoryBlock before;
        b->getStateInformation(before);
        b->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        Pump(200);
        juce::MemoryBlock restored;
        b->getStateInformation(restored);
        const auto text = ComponentState(saved).toString().upToFirstOccurrenceOf("\n", false, false);
        _checks.info("state", std::to_string(saved.getSize()) + " bytes; the plug-in's part begins " +
                                  text.substring(0, 60).toStdString());
        _checks.check(restored == saved && !(before == saved), "state round trip",
                      "saved by one instance and restored into a second gives the same " +
                          std::to_string(restored.getSize()) + " bytes");
        auto* pause = parameter(*b, "Pause");
        _checks.check(pause != nullptr && pause->getValue() == 1.0f, "state restores a parameter",
                      "\"Pause\" of the second instance reads " +
                          (pause != nullptr ? std::to_string(pause->getValue()) : std::string("nothing")));
    }

    // ---- Parameters that tell the truth: each kind and channel parameter holds its show flag,
    // on a fresh instance and right after a state is set, before the plug-in's message thread
    // has loaded it; "Pause" holds the state's pause as soon as it is set.

    /// The plug-in's document inside the component state: the text up to JUCE's own data, which
    /// the client puts after a null.
    static nlohmann::json DocumentOf(const juce::MemoryBlock& component) {
        const auto* bytes = static_cast<const char*>(component.getData());
        const std::string text(bytes, strnlen(bytes, component.getSize()));
        return nlohmann::json::parse(text, nullptr, false);
    }

    std::string DescribeValues(juce::AudioPluginInstance& instance, const std::vector<float>& expected) {
        std::string wrong;
        const auto& parameters = instance.getParameters();
        for (std::size_t i = 0; i < expected.size() && i < static_cast<std::size_t>(parameters.size()); ++i) {
            const float value = parameters[static_cast<int>(i)]->getValue();
            if (value != expected[i])
                wrong += (wrong.empty() ? "" : ", ") + ParameterNames[i] + " reads " + Fixed(value, 0) +
                         " for " + Fixed(expected[i], 0);
        }
        return wrong;
    }

    void checkParametersTellTheTruth() {
        auto fresh = create();
        if (fresh == nullptr)
            return;
        juce::MemoryBlock state;
        fresh->getStateInformation(state);
        nlohmann::json document = DocumentOf(ComponentState(state));
        if (!document.is_object()) {
            _checks.check(false, "parameters of a fresh instance", "its state holds no document");
            return;
        }
        std::string wrong = DescribeValues(*fresh, testsupport::HostParameterValuesOf(document));
        _checks.check(wrong.empty(), "parameters of a fresh instance",
                      wrong.empty() ? "each kind and channel on, as shown; pause, wait and clear off"
                                    : wrong);

        auto& project = document["project"];
        project["currentElement"]["paused"] = true;
        auto& shown = project["displayData"]["setup"];
        shown["showNotes"] = false;
        shown["showChannel"][9] = false;
        shown["showSX"] = false;
        const std::vector<float> expected = testsupport::HostParameterValuesOf(document);
        const std::string text = document.dump();
        const auto data = HostState(juce::MemoryBlock(text.data(), text.size()));
        fresh->setStateInformation(data.getData(), static_cast<int>(data.getSize()));
        wrong = DescribeValues(*fresh, expected);
        _checks.check(wrong.empty(), "parameters read right after a state load",
                      wrong.empty() ? "Pause on; Notes, Channel 10 and SysEx off, as the state has them"
                                    : wrong);
        Pump(200);
        wrong = DescribeValues(*fresh, expected);
        _checks.check(wrong.empty(), "parameters once the state has loaded",
                      wrong.empty() ? "the same values" : wrong);
    }

    void checkRefusedStates() {
        auto b = create();
        if (b == nullptr)
            return;
        b->prepareToPlay(48000.0, 512);
        b->setStateInformation(_savedState.getData(), static_cast<int>(_savedState.getSize()));
        Pump(100);
        juce::MemoryBlock good;
        b->getStateInformation(good);

        const auto component = ComponentState(_savedState);
        juce::MemoryBlock noise(4096);
        for (std::size_t i = 0; i < noise.getSize(); ++i)
            noise[i] = static_cast<char>(_random() & 0xFF);
        const std::vector<std::pair<std::string, juce::MemoryBlock>> cases{
            {"random bytes", noise},
            {"an empty state", juce::MemoryBlock()},
            {"a truncated state", juce::MemoryBlock(component.getData(), component.getSize() / 2)},
        };
        for (const auto& c : cases) {
            const auto data = HostState(c.second);
            b->setStateInformation(data.getData(), static_cast<int>(data.getSize()));
            Pump(100);
            juce::MemoryBlock after;
            b->getStateInformation(after);
            const Event note{5, {0x91, 64, 1}};
            const auto out = block(*b, {note});
            const bool works = out.size() == 1 && out[0] == note;
            _checks.check(after == good && works, "refuses " + c.first,
                          std::string(after == good ? "state kept" : "state changed") +
                              (works ? ", still passes MIDI" : ", MIDI out: " + Describe(out)));
        }
    }

    void checkSizesAndRates() {
        auto p = create();
        if (p == nullptr)
            return;
        int blocks = 0;
        int events = 0;
        bool ok = true;
        std::string failure;
        for (const double rate : {44100.0, 48000.0, 96000.0}) {
            for (const int size : {1, 7, 64, 512, 4096}) {
                p->releaseResources();
                p->setRateAndBufferSizeDetails(rate, size);
                p->prepareToPlay(rate, size);
                for (int round = 0; round < 8; ++round) {
                    // A full block, then the same span cut into smaller blocks, as hosts do
                    // around loop points, with parameters changing between them.
                    int left = size;
                    while (left > 0) {
                        const int length =
                            round == 0 ? size : 1 + static_cast<int>(_random() % static_cast<unsigned>(left));
                        left -= length;
                        if (_random() % 2 == 0)
                            set(*p, ParameterNames[_random() % ParameterNames.size()],
                                static_cast<float>(_random() % 2));
                        std::vector<Event> in;
                        for (int e = 0; e < 3; ++e)
                            in.push_back({static_cast<int>(_random() % static_cast<unsigned>(length)),
                                          {0x90, static_cast<std::uint8_t>(_random() % 128), 1}});
                        bool silent = false;
                        const auto out = block(*p, in, length, silent);
                        ++blocks;
                        events += static_cast<int>(out.size());
                        for (const auto& event : out)
                            if (event.offset < 0 || event.offset >= length) {
                                ok = false;
                                failure = "an event at " + std::to_string(event.offset) + " in a block of " +
                                          std::to_string(length);
                            }
                        if (!silent) {
                            ok = false;
                            failure = "audio left at " + std::to_string(rate) + " Hz in a block of " +
                                      std::to_string(length);
                        }
                    }
                }
            }
        }
        _checks.check(ok, "sizes and rates",
                      ok ? std::to_string(blocks) + " blocks at 44.1, 48 and 96 kHz of 1 to 4096 samples, " +
                               std::to_string(events) + " events out, all silent"
                         : failure);
    }

    void checkEditorWhileProcessing() {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty()) {
            _checks.info("editor", "skipped: no display");
            return;
        }
        auto& p = *_instance;
        p.prepareToPlay(48000.0, 256);
        std::atomic<bool> stop{false};
        std::atomic<int> blocks{0};
        std::thread audio([&] {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            const std::uint8_t note[] = {0x90, 60, 1};
            while (!stop.load()) {
                midi.clear();
                midi.addEvent(note, 3, 17);
                p.processBlock(buffer, midi);
                ++blocks;
            }
        });
        bool ok = true;
        std::string size;
        for (int i = 0; i < 3; ++i) {
            std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditorIfNeeded());
            if (editor == nullptr) {
                ok = false;
                break;
            }
            editor->setVisible(true);
            editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
            Pump(300);
            size = std::to_string(editor->getWidth()) + "x" + std::to_string(editor->getHeight());
            ok = ok && editor->getWidth() > 0 && editor->getHeight() > 0;
            editor.reset();
            Pump(50);
        }
        // However a loaded machine ran the audio thread meanwhile, it has run before it stops.
        PumpUntil([&] { return blocks.load() > 0; });
        stop = true;
        audio.join();
        _checks.check(ok && blocks.load() > 0, "editor while processing",
                      "opened and closed 3 times (" + size + ") over " + std::to_string(blocks.load()) +
                          " blocks on another thread");
    }

    void checkTwoInstances() {
        auto first = create();
        auto second = create();
        if (first == nullptr || second == nullptr)
            return;
        first->prepareToPlay(48000.0, 128);
        second->prepareToPlay(96000.0, 64);
        std::atomic<int> mismatches{0};
        const auto drive = [&mismatches](juce::AudioPluginInstance& p, int length, std::uint8_t pitch) {
            juce::AudioBuffer<float> buffer(2, length);
            for (int i = 0; i < 500; ++i) {
                juce::MidiBuffer midi;
                const std::uint8_t note[] = {0x90, pitch, static_cast<std::uint8_t>(1 + i % 100)};
                midi.addEvent(note, 3, i % length);
                buffer.clear();
                buffer.setSample(0, 0, 1.0f);
                p.processBlock(buffer, midi);
                const auto out = EventsOf(midi);
                if (out.size() != 1 || out[0].offset != i % length || out[0].bytes[1] != pitch ||
                    !IsSilent(buffer))
                    ++mismatches;
            }
        };
        std::thread a([&] { drive(*first, 128, 60); });
        std::thread b([&] { drive(*second, 64, 72); });
        a.join();
        b.join();
        _checks.check(mismatches.load() == 0, "two instances at once",
                      "500 blocks each on two threads, " + std::to_string(mismatches.load()) + " wrong");
    }

    static bool HasDisplay() { return !juce::Desktop::getInstance().getDisplays().displays.isEmpty(); }

    /// The editor as a host shows it: a top-level window of its own on the display.
    struct OpenedWindow {
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        double firstPaintMilliseconds = -1.0;
        long addedBytes = 0;
    };

    /// Opens the editor at (x, y) and runs the message loop until the window shows something
    /// drawn, for at most HungMilliseconds.
    static OpenedWindow OpenWindow(juce::AudioPluginInstance& instance, int x, int y) {
        OpenedWindow opened;
        const long before = ResidentBytes();
        const auto start = std::chrono::steady_clock::now();
        opened.editor.reset(instance.createEditorIfNeeded());
        if (opened.editor == nullptr)
            return opened;
        opened.editor->setTopLeftPosition(x, y);
        opened.editor->setVisible(true);
        opened.editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar |
                                    juce::ComponentPeer::windowIsResizable |
                                    juce::ComponentPeer::windowAppearsOnTaskbar);
        while (MillisecondsSince(start) < HungMilliseconds) {
            if (HasContent(tessolvik::test::ReadWindow(NativeWindow(*opened.editor)))) {
                opened.firstPaintMilliseconds = MillisecondsSince(start);
                break;
            }
            Pump(2);
        }
        Pump(200);
        opened.addedBytes = ResidentBytes() - before;
        return opened;
    }

    static std::string Size(int width, int height) {
        return std::to_string(width) + "x" + std::to_string(height);
    }

    /// The editor's size, its child's and the plug-in's own X window's, as one text; ok if all
    /// three are width by height.
    static bool Follows(juce::AudioProcessorEditor& editor, int width, int height, std::string& detail) {
        const auto chain = tessolvik::test::WindowChain(NativeWindow(editor));
        const auto* child = editor.getNumChildComponents() > 0 ? editor.getChildComponent(0) : nullptr;
        detail = "editor " + Size(editor.getWidth(), editor.getHeight()) + ", child " +
                 (child != nullptr ? Size(child->getWidth(), child->getHeight()) : std::string("none")) +
                 ", plug-in's window " +
                 (chain.size() >= 2 ? Size(chain.back().width, chain.back().height) : std::string("none"));
        return editor.getWidth() == width && editor.getHeight() == height && child != nullptr &&
               child->getBounds() == editor.getLocalBounds() && chain.size() >= 2 &&
               chain.back().width == width && chain.back().height == height && chain.back().viewable;
    }

    void checkWindowResize() {
        if (!HasDisplay()) {
            _checks.info("editor window", "skipped: no display");
            return;
        }
        auto opened = OpenWindow(*_instance, 0, 0);
        if (opened.editor == nullptr) {
            _checks.check(false, "editor window", "no editor");
            return;
        }
        auto& editor = *opened.editor;
        const int width = editor.getWidth();
        const int height = editor.getHeight();
        _checks.info("editor window: time to first paint",
                     opened.firstPaintMilliseconds < 0.0
                         ? "nothing drawn within " + Fixed(HungMilliseconds, 0) + " ms"
                         : Fixed(opened.firstPaintMilliseconds) +
                               " ms from createEditor (target under 300 ms)");
        _checks.info("editor window: memory", Fixed(static_cast<double>(opened.addedBytes) / 1048576.0) +
                                                  " MiB resident added by the first editor opened");
        // The plug-in's own window follows through the window system, as soon as a loaded machine
        // lets it.
        std::string detail;
        const auto follows = [&](int w, int h) {
            return PumpUntil([&] { return Follows(editor, w, h, detail); });
        };
        _checks.check(follows(width, height) && opened.firstPaintMilliseconds >= 0.0, "editor window opens",
                      detail);
        editor.setSize(500, 900);
        _checks.check(follows(500, 900), "editor window resized to 500x900", detail);
        editor.setSize(width, height);
        _checks.check(follows(width, height), "editor window resized back to " + Size(width, height), detail);
        opened.editor.reset();
        Pump(100);
        _checks.check(_instance->getActiveEditor() == nullptr, "editor window closes",
                      "the instance has no editor left");
    }

    /// Reads the window every 50 ms until it has shown the number of distinct pictures wanted;
    /// returns how many it showed, fewer only once HungMilliseconds have passed. The window comes
    /// to the front before each reading: other test programs may share the display.
    static int DistinctFrames(juce::Component& window, int wanted) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::uint32_t> last;
        int seen = 0;
        while (seen < wanted && MillisecondsSince(start) < HungMilliseconds) {
            window.toFront(false);
            Pump(50);
            auto pixels = tessolvik::test::ReadWindow(NativeWindow(window));
            if (!pixels.rgb.empty() && (seen == 0 || last != pixels.rgb)) {
                last = std::move(pixels.rgb);
                ++seen;
            }
        }
        return seen;
    }

    void checkTwoEditors() {
        if (!HasDisplay()) {
            _checks.info("two editors", "skipped: no display");
            return;
        }
        auto first = create();
        auto second = create();
        if (first == nullptr || second == nullptr)
            return;
        first->prepareToPlay(48000.0, 256);
        second->prepareToPlay(48000.0, 256);
        auto a = OpenWindow(*first, 0, 0);
        auto b = OpenWindow(*second, 340, 370);
        if (a.editor == nullptr || b.editor == nullptr) {
            _checks.check(false, "two editors", "an editor is missing");
            return;
        }
        _checks.info("two editors: memory",
                     Fixed(static_cast<double>(b.addedBytes) / 1048576.0) +
                         " MiB resident added by a second instance's editor while the first is open; " +
                         "first paint after " + Fixed(b.firstPaintMilliseconds) + " ms");
        MidiFeed feed(*second);
        const int framesBoth = DistinctFrames(*b.editor, 2);
        // PAUSE on and off again with both open: the click's spot is right before it counts below.
        const double pauseBoth = ClickPause(*b.editor, *second, 1.0f);
        const double resumeBoth = ClickPause(*b.editor, *second, 0.0f);
        // This host hands every editor the same run loop: closing one editor must leave the
        // plug-in's message loop attached to it while the other is open.
        a.editor.reset();
        const int framesAlone = DistinctFrames(*b.editor, 2);
        const double pauseAlone = ClickPause(*b.editor, *second, 1.0f);
        std::string detail;
        const bool follows = PumpUntil(
            [&] { return Follows(*b.editor, b.editor->getWidth(), b.editor->getHeight(), detail); });
        const int blocks = feed.stop();
        b.editor.reset();
        Pump(100);
        _checks.check(framesBoth >= 2 && follows && first->getActiveEditor() == nullptr &&
                          second->getActiveEditor() == nullptr,
                      "two editors",
                      "with MIDI into the second, its window showed " + std::to_string(framesBoth) +
                          " distinct pictures with both open; both closed (" + std::to_string(blocks) +
                          " blocks; " + detail + ")");
        _checks.check(pauseBoth >= 0.0 && resumeBoth >= 0.0, "two editors: PAUSE clicked with both open",
                      "\"Pause\" went to 1 after " + Waited(pauseBoth) + " and back to 0 after " +
                          Waited(resumeBoth));
        _checks.check(framesAlone >= 2, "two editors: the second repaints after the first closed",
                      std::to_string(framesAlone) + " distinct picture(s) with MIDI flowing");
        _checks.check(pauseAlone >= 0.0, "two editors: the second's PAUSE works after the first closed",
                      "\"Pause\" went to 1 after " + Waited(pauseAlone));
    }

    /// PAUSE's centre in the window at its first size, 932 by 430, with the plus section closed.
    static constexpr int PauseX = 747;
    static constexpr int PauseY = 23;

    /// Clicks PAUSE in the editor's window and runs the message loop until the instance's
    /// "Pause" parameter reads the value wanted: the milliseconds it took, or -1 past
    /// HungMilliseconds.
    double ClickPause(juce::AudioProcessorEditor& editor, juce::AudioPluginInstance& instance, float wanted) {
        auto* pause = parameter(instance, "Pause");
        if (pause == nullptr || !tessolvik::test::Click(NativeWindow(editor), PauseX, PauseY))
            return -1.0;
        const auto start = std::chrono::steady_clock::now();
        if (!PumpUntil([&] { return pause->getValue() == wanted; }))
            return -1.0;
        return MillisecondsSince(start);
    }

    static std::string Waited(double milliseconds) {
        return milliseconds < 0.0 ? "no change within " + Fixed(HungMilliseconds, 0) + " ms"
                                  : Fixed(milliseconds) + " ms";
    }

    /// How long a click may take to show before it counts as lost: far longer than any machine
    /// needs, so that only a click that never lands fails.
    static constexpr double ClickLimitMilliseconds = 10000.0;

    /// Several editors open, and PAUSE clicked in them with the X server's own pointer, moved
    /// there from another editor's window and pressed at once, as a quick hand does: the server
    /// then sends the crossing, motion and button events a user's click brings, which ClickPause's
    /// events, sent to the window alone, do not. Every click must take effect.
    void checkPointerClicks() {
        const std::string name = "several editors: PAUSE clicked with the pointer";
        if (!HasDisplay() || !tessolvik::test::HasRealPointer()) {
            _checks.info(name, "skipped: no display, or the display moves no pointer for programs (XTEST)");
            return;
        }
        constexpr int Editors = 4;
        constexpr int Clicks = 24;
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        std::vector<OpenedWindow> windows;
        for (int k = 0; k < Editors; ++k) {
            auto instance = create();
            if (instance == nullptr)
                return;
            instance->prepareToPlay(48000.0, 256);
            // In the screen's lower half, each a little lower and further right than the one
            // before, so that every PAUSE shows; other test programs open their windows at the
            // top left.
            windows.push_back(OpenWindow(*instance, 20 + 110 * k, 480 + 40 * k));
            instances.push_back(std::move(instance));
            if (windows.back().editor == nullptr) {
                _checks.check(false, name, "no editor");
                return;
            }
        }
        const auto rested = tessolvik::test::PointerPosition();
        std::uniform_int_distribution<int> pick(0, Editors - 1);
        const auto other = [&](int than) {
            int k = pick(_random);
            while (k == than)
                k = pick(_random);
            return k;
        };
        int target = -1;
        double slowest = 0.0;
        std::string failure;
        for (int click = 1; click <= Clicks && failure.empty(); ++click) {
            target = other(target);
            const int from = other(target);
            const std::string which = "click " + std::to_string(click) + ", in editor " +
                                      std::to_string(target + 1) + " from editor " + std::to_string(from + 1);
            const auto window = NativeWindow(*windows[static_cast<std::size_t>(target)].editor);
            tessolvik::test::ScreenPoint away;
            tessolvik::test::ScreenPoint pause;
            auto* parameterOfPause = parameter(*instances[static_cast<std::size_t>(target)], "Pause");
            if (parameterOfPause == nullptr ||
                !tessolvik::test::ScreenPointOf(NativeWindow(*windows[static_cast<std::size_t>(from)].editor),
                                                50, 20, away) ||
                !tessolvik::test::ScreenPointOf(window, PauseX, PauseY, pause)) {
                failure = which + ": no \"Pause\" or no window";
                break;
            }
            // The pointer rests in the other editor first, as a hand on its way does.
            tessolvik::test::MovePointer(away);
            Pump(200);
            if (tessolvik::test::WindowAt(pause) != tessolvik::test::DeepestWindow(window)) {
                failure = which + ": another window covers PAUSE";
                break;
            }
            const float before = parameterOfPause->getValue();
            // The hand clicks while the message loop runs, as it does under a host.
            const auto clicked = std::chrono::steady_clock::now();
            std::thread hand([pause] { tessolvik::test::ClickPointerAt(pause); });
            while (parameterOfPause->getValue() == before &&
                   MillisecondsSince(clicked) < ClickLimitMilliseconds)
                Pump(5);
            hand.join();
            if (parameterOfPause->getValue() == before)
                failure =
                    which + ": \"Pause\" did not change within " + Fixed(ClickLimitMilliseconds, 0) + " ms";
            else
                slowest = std::max(slowest, MillisecondsSince(clicked));
        }
        tessolvik::test::MovePointer(rested);
        windows.clear();
        Pump(100);
        _checks.check(failure.empty(), name,
                      failure.empty() ? std::to_string(Clicks) + " clicks in " + std::to_string(Editors) +
                                            " editors, the pointer coming from another editor's window each "
                                            "time: all took effect (the slowest after " +
                                            Fixed(slowest) + " ms)"
                                      : failure);
    }

    void checkWindowPicture() {
        if (!HasDisplay() || _pictures == juce::File()) {
            _checks.info("window picture", "skipped: no display or no picture folder");
            return;
        }
        auto p = create();
        if (p == nullptr)
            return;
        p->prepareToPlay(48000.0, 256);
        MidiFeed feed(*p);
        auto opened = OpenWindow(*p, 0, 0);
        if (opened.editor == nullptr) {
            _checks.check(false, "window picture", "no editor");
            return;
        }
        Pump(1000);
        // Other test programs may share the display: what the screen shows of a covered window
        // is theirs, so the window comes to the front and repaints before it is read.
        opened.editor->toFront(false);
        Pump(200);
        // Uncovered, the window shows black until its repaint is served, and a loaded machine
        // feeds and draws fewer notes in a second: read again until the window shows the notes
        // the check asks for, for at most a minute, which only a window that stopped drawing
        // takes.
        const auto enoughNotes = [](const tessolvik::test::Pixels& shown) {
            return HasContent(shown) && WhiteRunsOf(shown, 40).upTo >= 50;
        };
        auto pixels = tessolvik::test::ReadWindow(NativeWindow(*opened.editor));
        const auto reading = std::chrono::steady_clock::now();
        while (!enoughNotes(pixels) && MillisecondsSince(reading) < 60000.0) {
            opened.editor->toFront(false);
            Pump(50);
            pixels = tessolvik::test::ReadWindow(NativeWindow(*opened.editor));
        }
        const int blocks = feed.stop();
        opened.editor.reset();
        Pump(100);
        const auto file = _pictures.getChildFile("host_window_midi.png");
        bool written = false;
        if (!pixels.rgb.empty() && _pictures.createDirectory()) {
            juce::Image image(juce::Image::RGB, pixels.width, pixels.height, false);
            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x) {
                    const auto rgb = pixels.rgb[static_cast<std::size_t>(y * pixels.width + x)];
                    image.setPixelAt(x, y, juce::Colour(0xFF000000u | rgb));
                }
            file.deleteFile();
            juce::FileOutputStream out(file);
            juce::PNGImageFormat png;
            written = out.openedOk() && png.writeImageToStream(image, out);
        }
        _checks.check(written && HasContent(pixels), "window picture",
                      Size(pixels.width, pixels.height) + " with MIDI flowing (" + std::to_string(blocks) +
                          " blocks) saved to " + file.getFullPathName().toStdString());
        // Each note lasts three blocks, a few points at any zoom the picture is taken at; a note
        // left held draws on to the newest time, a white bar as wide as the capture so far.
        const auto runs = WhiteRunsOf(pixels, 40);
        _checks.check(runs.upTo >= 50 && runs.longer == 0, "window picture: notes end",
                      std::to_string(runs.upTo) + " white runs up to 40 points long in the piano roll, " +
                          std::to_string(runs.longer) + " longer");
    }

    /// Some hosts call removed() on a view when its window closes and keep the view for the next
    /// opening. The plug-in's messages, served by the view's run loop while it was attached,
    /// must then be served by the plug-in's own thread: a state restored meanwhile loads.
    void checkViewRemovedButKept() {
        const std::string name = "a view removed but kept: a state restored meanwhile loads";
        if (!HasDisplay()) {
            _checks.info(name, "skipped: no display");
            return;
        }
        auto instance = create();
        if (instance == nullptr)
            return;
        instance->prepareToPlay(48000.0, 512);
        struct ComponentOf : juce::ExtensionsVisitor {
            Steinberg::Vst::IComponent* component = nullptr;
            void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
        } visitor;
        instance->getExtensions(visitor);
        auto* component = visitor.component;
        const auto module = _bundle.getChildFile("Contents/x86_64-linux")
                                .getChildFile(_bundle.getFileNameWithoutExtension() + ".so");
        // Loaded already by the instance: this only finds it.
        void* library = dlopen(module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
        using GetFactory = Steinberg::IPluginFactory*(PLUGIN_API*)();
        auto* getFactory =
            library != nullptr ? reinterpret_cast<GetFactory>(dlsym(library, "GetPluginFactory")) : nullptr;
        Steinberg::TUID controllerClass{};
        if (component == nullptr || getFactory == nullptr ||
            component->getControllerClassId(controllerClass) != Steinberg::kResultTrue) {
            _checks.check(false, name, "no component, module factory or controller class");
            if (library != nullptr)
                dlclose(library);
            return;
        }
        std::string failure;
        {
            Released<Steinberg::IPluginFactory> factory{getFactory()};
            // A controller of this host's own, joined to the instance's component, whose view
            // this host then owns.
            Released<Steinberg::Vst::IEditController> controller;
            Released<Steinberg::Vst::IConnectionPoint> controllerPoint;
            Released<Steinberg::Vst::IConnectionPoint> componentPoint;
            Released<Steinberg::IPlugView> view;
            factory->createInstance(controllerClass, Steinberg::Vst::IEditController::iid,
                                    reinterpret_cast<void**>(&controller.object));
            if (controller) {
                controller->initialize(nullptr);
                controller->queryInterface(Steinberg::Vst::IConnectionPoint::iid,
                                           reinterpret_cast<void**>(&controllerPoint.object));
                component->queryInterface(Steinberg::Vst::IConnectionPoint::iid,
                                          reinterpret_cast<void**>(&componentPoint.object));
                if (controllerPoint && componentPoint)
                    controllerPoint->connect(componentPoint.object);
                view.object = controller->createView(Steinberg::Vst::ViewType::kEditor);
            }
            Frame frame;
            juce::Component window;
            window.setSize(932, 430);
            window.setTopLeftPosition(0, 0);
            window.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
            window.setVisible(true);
            if (!view) {
                failure = "no view from a controller of the instance's own class";
            } else if (view->setFrame(&frame) != Steinberg::kResultTrue ||
                       view->attached(reinterpret_cast<void*>(NativeWindow(window)),
                                      Steinberg::kPlatformTypeX11EmbedWindowID) != Steinberg::kResultTrue) {
                failure = "the view did not attach to this host's window";
            } else {
                Pump(300);
                view->removed();
                window.setVisible(false);
                // The view stays: the plug-in's messages have no host run loop now. The state
                // passes no notes on once loaded; until then, notes pass as before.
                juce::MemoryBlock state;
                instance->getStateInformation(state);
                nlohmann::json document = DocumentOf(ComponentState(state));
                document["project"]["displayData"]["setup"]["showNotes"] = false;
                const std::string text = document.dump();
                const auto data = HostState(juce::MemoryBlock(text.data(), text.size()));
                instance->setStateInformation(data.getData(), static_cast<int>(data.getSize()));
                const Event note{5, {0x90, 60, 100}};
                bool silent = false;
                const bool loaded = PumpUntil([&] { return block(*instance, {note}, 512, silent).empty(); });
                if (!loaded)
                    failure = "notes still pass " + Fixed(HungMilliseconds, 0) +
                              " ms after the state that hides them was restored: it never loaded";
                view->setFrame(nullptr);
            }
            view = {};
            if (controllerPoint && componentPoint)
                controllerPoint->disconnect(componentPoint.object);
            if (controller)
                controller->terminate();
        }
        dlclose(library);
        Pump(100);
        _checks.check(failure.empty(), name,
                      failure.empty() ? "a view attached with this host's run loop, removed and kept; the "
                                        "state restored then loaded (notes no longer pass)"
                                      : failure);
    }

    juce::File _bundle;
    std::mt19937 _random;
    juce::File _pictures;
    std::uniform_real_distribution<float> _noise{-1.0f, 1.0f};
    juce::VST3PluginFormat _format;
    juce::PluginDescription _description;
    std::unique_ptr<juce::AudioPluginInstance> _instance;
    juce::MemoryBlock _savedState;
    Checks _checks;
};

/// The bundle folder: the path given, or the .vst3 folder that holds it.
juce::File BundleOf(const juce::File& given) {
    for (auto f = given; f != f.getParentDirectory(); f = f.getParentDirectory())
        if (f.hasFileExtension(".vst3") && f.isDirectory())
            return f;
    return given;
}

} // namespace

int main(int argc, char** argv) {
    unsigned seed = 20261214;
    std::string path;
    std::string pictures;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seed" && i + 1 < argc)
            seed = static_cast<unsigned>(std::stoul(argv[++i]));
        else if (arg == "--pictures" && i + 1 < argc)
            pictures = argv[++i];
        else
            path = arg;
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: %s [--seed N] <tessolvik.vst3>\n", argv[0]);
        return 2;
    }
    std::printf("seed %u\n", seed);
    tessolvik::test::InstallQuietXErrorHandler();
    juce::ScopedJuceInitialiser_GUI gui;
    int result = 0;
    {
        const auto here = juce::File::getCurrentWorkingDirectory();
        Host host(BundleOf(here.getChildFile(path)), seed,
                  pictures.empty() ? juce::File() : here.getChildFile(pictures));
        result = host.run();
    }
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
