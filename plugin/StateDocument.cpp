#include "plugin/StateDocument.h"

#include "midi/CaptureCircle.h"
#include "midi/StreamConvert.h"
#include "midi/StreamIO.h"
#include "plugin/CaptureCBOR.h"
#include "plugin/HostParameters.h"
#include "plugin/StateText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessolvik::StateDocument {

namespace {

using json = nlohmann::json;
using StateText::AppendFloat;
using StateText::AppendInteger;
using StateText::AppendString;
using StateText::AppendUnsigned;

// ---- What a value may hold. The reader refuses anything else; the writer puts the default in
// its place, so that what one writes the other reads whole.

struct FloatRule {
    float fallback;
    float low;
    float high;
    bool lowOpen;

    bool accepts(float x) const { return std::isfinite(x) && (lowOpen ? x > low : x >= low) && x <= high; }
    float saved(float x) const { return accepts(x) ? x : fallback; }
};

constexpr float FloatMax = std::numeric_limits<float>::max();
constexpr FloatRule Tempo{120.0f, 0.0f, FloatMax, true};
constexpr FloatRule BeatsPerFraction{4.0f, 0.0f, FloatMax, true};
constexpr FloatRule Fraction{0.0f, 0.0f, 1.0f, false};

struct WholeRule {
    std::uint64_t fallback;
    std::uint64_t low;
    std::uint64_t high;

    bool accepts(std::uint64_t x) const { return x >= low && x <= high; }
    std::uint64_t saved(std::uint64_t x) const { return accepts(x) ? x : fallback; }
};

constexpr std::uint64_t AnyWhole = std::numeric_limits<std::uint64_t>::max();
constexpr WholeRule Unbounded{0, 0, AnyWhole};
constexpr WholeRule Edo{12, 0, AnyWhole};
constexpr WholeRule MinNoteCount{25, 1, 128};
constexpr WholeRule MaxNoteCount{127, 1, 128};
constexpr WholeRule MinPitchOffset{0, 0, 127};
constexpr WholeRule Subdivision{2, 0, 7};
constexpr WholeRule BaseGridDivision{0, 0, 255};
constexpr WholeRule BaseGridSubdivision{10, 1, 255};
constexpr WholeRule BeatsPerMeasure{4, 1, 0xFFFF};
constexpr WholeRule TicksPerBeat{960, 1, 0xFFFF};
// Every capture length gives a circle below 2^31 samples.
constexpr WholeRule SampleRate{44100, 1, 0x7FFFFFFF / 600};

/// The stored elements a list keeps: as many as the selected index can reach. Each holds a
/// capture whose storage costs far more than its text, so a longer list, or one grown by
/// loading the same document again and again, would let a small text take a host's memory;
/// the items beyond are passed over.
constexpr std::size_t MaxStoredElements = 128;

/// The capture lengths; any other reads and writes as the first.
constexpr std::array<std::uint64_t, 3> CaptureLengths{10, 60, 600};

std::uint64_t captureLength(double seconds) {
    for (const std::uint64_t length : CaptureLengths)
        if (seconds == static_cast<double>(length))
            return length;
    return CaptureLengths[0];
}

// ---- Enumeration names: a value without a name writes as the first; a text that matches none
// (or no text at all) reads as the first value.

template <typename Enum, std::size_t Count>
struct Names {
    std::array<const char*, Count> names;

    const char* of(Enum value) const {
        const auto index = static_cast<std::size_t>(value);
        return index < Count ? names[index] : names[0];
    }
    Enum from(const json& value) const {
        if (value.is_string())
            for (std::size_t i = 0; i < Count; ++i)
                if (value.get_ref<const std::string&>() == names[i])
                    return static_cast<Enum>(i);
        return static_cast<Enum>(0);
    }
};

constexpr Names<sp::GridSetup::Mode, 2> ModeNames{{"Seconds", "MusicTime"}};
constexpr Names<sp::GridSetup::TransportMode, 3> TransportModeNames{{"Local", "Shared", "Host"}};
constexpr Names<sp::SMPTEFrameRateEnum, 5> SMPTERateNames{{"None", "FPS24", "FPS25", "FPS29_97", "FPS30"}};

// ---- Reading.

[[noreturn]] void fail(const std::string& what) {
    throw StateText::Error("state: " + what);
}

const json& at(const json& object, const char* key) {
    if (!object.is_object())
        fail(std::string("an object was expected for \"") + key + "\"");
    const auto found = object.find(key);
    if (found == object.end())
        fail(std::string("\"") + key + "\" is missing");
    return *found;
}

bool readBool(const json& object, const char* key) {
    const json& value = at(object, key);
    if (!value.is_boolean())
        fail(std::string("\"") + key + "\" must be true or false");
    return value.get<bool>();
}

std::string readString(const json& object, const char* key) {
    const json& value = at(object, key);
    if (!value.is_string())
        fail(std::string("\"") + key + "\" must be a string");
    return value.get<std::string>();
}

/// A whole number as a sign and a magnitude; an integral float counts as one, a boolean as 0
/// or 1. Fractions, values beyond 64 bits and other types are refused.
struct Whole {
    bool negative = false;
    std::uint64_t magnitude = 0;
};

Whole wholeOf(const json& value, const char* key) {
    if (value.is_number_unsigned())
        return {false, value.get<std::uint64_t>()};
    if (value.is_number_integer()) {
        const std::int64_t x = value.get<std::int64_t>();
        if (x >= 0)
            return {false, static_cast<std::uint64_t>(x)};
        return {true, static_cast<std::uint64_t>(-(x + 1)) + 1};
    }
    if (value.is_boolean())
        return {false, value.get<bool>() ? 1u : 0u};
    if (value.is_number_float()) {
        const double x = value.get<double>();
        const double magnitude = std::fabs(x);
        if (std::isfinite(x) && std::trunc(x) == x && magnitude < 18446744073709551616.0)
            return {x < 0, static_cast<std::uint64_t>(magnitude)};
        fail(std::string("\"") + key + "\" must be a whole number");
    }
    fail(std::string("\"") + key + "\" must be a number");
}

std::uint64_t readUnsigned(const json& object, const char* key, const WholeRule& rule) {
    const Whole whole = wholeOf(at(object, key), key);
    if ((whole.negative && whole.magnitude != 0) || !rule.accepts(whole.magnitude))
        fail(std::string("\"") + key + "\" is out of range");
    return whole.magnitude;
}

std::int64_t readSigned(const json& object, const char* key, std::int64_t low, std::int64_t high) {
    const Whole whole = wholeOf(at(object, key), key);
    constexpr std::uint64_t limit = std::uint64_t{1} << 63;
    if (whole.magnitude > (whole.negative ? limit : limit - 1))
        fail(std::string("\"") + key + "\" is out of range");
    const std::int64_t x = whole.negative ? -static_cast<std::int64_t>(whole.magnitude - 1) - 1
                                          : static_cast<std::int64_t>(whole.magnitude);
    if (x < low || x > high)
        fail(std::string("\"") + key + "\" is out of range");
    return x;
}

/// Any number (or boolean) as a double.
double readReal(const json& object, const char* key) {
    const json& value = at(object, key);
    if (value.is_number_unsigned())
        return static_cast<double>(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return static_cast<double>(value.get<std::int64_t>());
    if (value.is_number_float())
        return value.get<double>();
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    fail(std::string("\"") + key + "\" must be a number");
}

float readFloat(const json& object, const char* key, const FloatRule& rule) {
    const double x = readReal(object, key);
    // Beyond the float range the conversion itself would be undefined.
    if (!(std::fabs(x) <= static_cast<double>(FloatMax)) || !rule.accepts(static_cast<float>(x)))
        fail(std::string("\"") + key + "\" is out of range");
    return static_cast<float>(x);
}

/// The item rule of the document: the items of an array, the member values of an object,
/// none for null, else the value itself.
template <typename Each>
void forEachItem(const json& value, Each each) {
    if (value.is_array() || value.is_object()) {
        for (const json& item : value)
            each(item);
    } else if (!value.is_null()) {
        each(value);
    }
}

// ---- The capture.

/// One capture read whole before any of it is applied.
struct Capture {
    sp::TimeSetup timeSetup;
    float lengthSeconds = 10.0f;
    std::int32_t recordPosition = 0;
    sp::MIDI::FilteredStream stream;
};

/// The bytes of an array of byte values, read in place when the parser already gathered them.
const std::vector<std::uint8_t>& readBytes(const json& object, const char* key,
                                           std::vector<std::uint8_t>& storage) {
    const json& value = at(object, key);
    if (value.is_binary())
        return value.get_binary();
    if (!value.is_array())
        fail(std::string("\"") + key + "\" must be an array");
    storage.reserve(value.size());
    for (const json& item : value) {
        const Whole whole = wholeOf(item, key);
        if (whole.negative || whole.magnitude > 255)
            fail(std::string("\"") + key + "\" holds a value that is no byte");
        storage.push_back(static_cast<std::uint8_t>(whole.magnitude));
    }
    return storage;
}

sp::TimeSetup readTimeSetup(const json& object) {
    sp::TimeSetup setup;
    setup.sampleRate = readUnsigned(object, "sampleRate", SampleRate);
    setup.bpm = readFloat(object, "bpm", Tempo);
    setup.beatsPerFraction = readFloat(object, "beatsPerFraction", BeatsPerFraction);
    setup.defaultBeatsPerMeasure =
        static_cast<std::uint16_t>(readUnsigned(object, "defaultBeatsPerMeasure", BeatsPerMeasure));
    setup.defaultTicksPerBeat =
        static_cast<std::uint16_t>(readUnsigned(object, "defaultTicksPerBeat", TicksPerBeat));
    setup.defaultSMPTERate = SMPTERateNames.from(at(object, "defaultSMPTERate"));
    return setup;
}

/// The channel message the bytes hold when they are exactly one, status and data bytes and
/// nothing else, as the parser reads it.
std::optional<sp::DiscreteMessageVariant> WholeChannelMessage(const sp::MIDIRawData& bytes) {
    const std::size_t count = bytes.size();
    if (count < 2 || count > 3)
        return std::nullopt;
    const std::uint8_t status = bytes[0];
    if (status < 0x80u || status >= 0xF0u)
        return std::nullopt;
    const bool twoBytes = (status & 0xE0u) == 0xC0u; // program change, channel pressure
    if (count != (twoBytes ? 2u : 3u) || ((bytes[1] | bytes[count - 1]) & 0x80u) != 0)
        return std::nullopt;
    const auto channel = static_cast<std::uint8_t>((status & 0x0Fu) + 1u);
    const std::uint8_t first = bytes[1];
    const std::uint8_t last = bytes[count - 1];
    using sp::DiscreteMessageVariant;
    switch (status & 0xF0u) {
    case 0x80u:
        return DiscreteMessageVariant::Of(sp::NoteOff(channel, first, last));
    case 0x90u:
        return DiscreteMessageVariant::Of(sp::NoteOn(channel, first, last));
    case 0xA0u:
        return DiscreteMessageVariant::Of(sp::PolyAftertouch(channel, first, last));
    case 0xB0u:
        return DiscreteMessageVariant::Of(sp::ControlChange(channel, first, last));
    case 0xC0u:
        return DiscreteMessageVariant::Of(sp::ProgramChange(channel, first));
    case 0xD0u:
        return DiscreteMessageVariant::Of(sp::AfterTouch(channel, first));
    default:
        return DiscreteMessageVariant::Of(
            sp::PitchBend(channel, static_cast<std::uint16_t>(first + (last << 7))));
    }
}

/// conversion: the time setup the buffer converts with, which the circle is counted in.
Capture readCapture(const json& object, const sp::TimeSetup& conversion) {
    Capture capture;
    const json& parameters = at(object, "par");
    capture.timeSetup = readTimeSetup(at(parameters, "timeSetup"));
    capture.lengthSeconds = static_cast<float>(captureLength(readReal(parameters, "lengthSeconds")));
    // Positions count in the document's circle; one loaded while the host runs at another
    // rate keeps them, so the circle the buffer will use counts too.
    const sp::TimeValueSeconds length{capture.lengthSeconds};
    const std::int64_t circle = std::max(sp::CaptureCircle::LengthInSamples(length, capture.timeSetup),
                                         sp::CaptureCircle::LengthInSamples(length, conversion));
    capture.recordPosition =
        static_cast<std::int32_t>(readSigned(at(parameters, "recordPosition"), "sampleIndex", 0, circle));

    std::vector<std::uint8_t> storage;
    const std::vector<std::uint8_t>& bytes = readBytes(object, "rawDataStream", storage);
    // Each element is parsed as it is decoded, so no list of them is made; the notes are
    // paired once all are in.
    struct Parse : CaptureCBOR::ElementSink {
        sp::StreamIO io;
        sp::StreamIO::DiscreteStream discrete;
        std::size_t most = 0;
        std::int32_t last = 0;
        void expect(std::size_t count) override { discrete.reserve(std::min(count, most)); }
        void take(const sp::MIDI::RawDataElement& element) override {
            if (element.time.sampleIndex < last)
                fail("the captured MIDI is not in time order");
            last = element.time.sampleIndex;
            sp::MessageConverter& converter = io.getConverter();
            // Nearly every element is one whole channel message. From an idle parser it gives
            // that message and leaves the parser idle; anything else, or a message begun in an
            // earlier element, goes through the parser.
            if (converter.getParserState() == sp::MIDIParserFAState::IdleState) {
                if (const auto message = WholeChannelMessage(element.rawData)) {
                    discrete.push_back({*message, element.time, element.port});
                    return;
                }
            }
            converter.pushRawElement(element);
            if (!converter.discreteStream().empty()) {
                discrete.insert(discrete.end(), converter.discreteStream().begin(),
                                converter.discreteStream().end());
                converter.clearDiscreteStream();
            }
        }
    } parse;
    // Room for as many channel messages as elements, no more than written elements could fill.
    parse.most = bytes.size() / CaptureCBOR::ElementLeastBytes;
    CaptureCBOR::Decode(bytes.data(), bytes.size(), parse);
    capture.stream =
        sp::StreamConvert::ToFiltered(sp::StreamConvert::FromDiscrete(parse.discrete, parse.io.getMapper()));
    for (const sp::MIDI::MixedElement& element : capture.stream)
        if (element.time.sampleIndex < 0 || element.time.sampleIndex >= circle)
            fail("a captured message lies outside the capture");
    const auto before = [](const sp::MIDI::MixedElement& a, const sp::MIDI::MixedElement& b) {
        return a.time.sampleIndex < b.time.sampleIndex;
    };
    if (!std::is_sorted(capture.stream.begin(), capture.stream.end(), before))
        fail("the captured MIDI is not in time order");
    return capture;
}

// Under the buffer's mutex, so the recording sees the old capture or the new one whole; the
// audio thread only tries that mutex and keeps its blocks for later while it is held. Setting
// the position makes the recording's pairing forget the notes still sounding. The stream was
// paired as it was read and goes in as it is, with no note sounding: pairing it again would
// give it back unchanged. Only the capture recorded into gets storage made ahead, once the
// mutex is let go.
void applyCapture(sp::ElementBuffer& buffer, Capture& capture, sp::ElementBuffer::Use use) {
    sp::MIDI::LiveStreamTuple tuple;
    tuple.filteredStream = std::move(capture.stream);
    {
        const sp::ElementBuffer::Hold lock = buffer.hold();
        buffer.par.timeSetup = capture.timeSetup;
        buffer.par.lengthSeconds = sp::TimeValueSeconds{capture.lengthSeconds};
        buffer.reset(sp::TimeValueSampleIndex{capture.recordPosition});
        buffer.setLiveStreamTuple(tuple, sp::ElementBuffer::Use::kept);
    }
    if (use == sp::ElementBuffer::Use::recorded)
        buffer.topUpStorage();
}

// ---- Where the values read go. One walk reads the document in its order and hands each value
// to a sink as it goes: Applying puts it into the model and fires the actions; Forecasting
// stores nothing and fires nothing but keeps the flags it is given, so that it stops where a
// load stops and knows what that load would leave.

class Applying {
public:
    explicit Applying(Model::Project& project) : _project(project) {}

    template <typename Place, typename Field>
    void set(Place& place, Field&& field) {
        place = std::forward<Field>(field);
    }
    template <typename T, typename Field>
    void store(std::atomic<T>& place, Field field) {
        place.store(field);
    }
    void fire(sp::Action& action) { action(); }
    std::size_t storedCount() const { return _project.storedElements.size(); }
    Model::StoredElement& appendStored() { return _project.storedElements.emplace_back(); }
    void apply(sp::ElementBuffer& buffer, Capture& capture, sp::ElementBuffer::Use use) {
        applyCapture(buffer, capture, use);
    }

private:
    Model::Project& _project;
};

class Forecasting {
public:
    explicit Forecasting(const Model::Project& project) : _storedCount(project.storedElements.size()) {}

    template <typename Place, typename Field>
    void set(Place&, Field&&) {}
    template <typename T, typename Field>
    void store(std::atomic<T>& place, Field field) {
        if constexpr (std::is_same_v<T, bool>)
            _flags[&place] = field;
    }
    void fire(sp::Action&) {}
    std::size_t storedCount() const { return _storedCount; }
    Model::StoredElement& appendStored() {
        ++_storedCount;
        if (!_appended)
            _appended.emplace();
        return *_appended;
    }
    void apply(sp::ElementBuffer&, Capture&, sp::ElementBuffer::Use) {}

    /// The flag as the load would leave it.
    bool after(const std::atomic<bool>& flag) const {
        const auto found = _flags.find(&flag);
        return found != _flags.end() ? found->second : flag.load();
    }

private:
    std::size_t _storedCount;
    /// Stands for every element the load appends: one made anew, as each of those is, and
    /// never written.
    std::optional<Model::StoredElement> _appended;
    std::map<const std::atomic<bool>*, bool> _flags;
};

template <typename Sink, typename Value, typename Field>
void assign(Sink& sink, Value& target, Field&& field) {
    sink.set(target.value, std::forward<Field>(field));
    sink.fire(target.action);
}

template <typename Sink>
void assignFlag(Sink& sink, sp::AtomicBoolValue& target, bool field) {
    sink.store(target.value, field);
    sink.fire(target.action);
}

/// Under the buffer's mutex: a forecast runs on the host's thread, which may prepare a new rate.
sp::TimeSetup conversionOf(const sp::ElementBuffer& buffer) {
    const sp::ElementBuffer::Hold lock = buffer.hold();
    return buffer.conversionTimeSetup;
}

/// use: recorded for the current element, kept for a stored one. selectionMode: the display's
/// view of the element's select switch, for the current element.
template <typename Sink>
void readStoredElement(Sink& sink, const json& object, Model::StoredElement& element,
                       sp::ElementBuffer::Use use, std::atomic<bool>* selectionMode = nullptr) {
    Capture capture = readCapture(at(object, "elementBuffer"), conversionOf(element.elementBuffer));
    sink.apply(element.elementBuffer, capture, use);
    assignFlag(sink, element.paused, readBool(object, "paused"));
    const bool selecting = readBool(object, "selectEnabled");
    sink.store(element.selectEnabled.value, selecting);
    if (selectionMode != nullptr)
        sink.store(*selectionMode, selecting);
    sink.fire(element.selectEnabled.action);
}

// ---- The display and grid setups. Each field is stored as soon as it is read; when a fault
// stops the reader after it stored something, the setup's actions still fire, so that its
// observers follow what was stored.

template <typename Sink>
void readDisplaySetup(Sink& sink, const json& object, sp::PianoRollData::Setup& setup, bool& stored) {
    sink.store(setup.edo, readUnsigned(object, "edo", Edo));
    stored = true;
    const std::pair<const char*, std::atomic<bool>*> flags[] = {
        {"showMPE", &setup.showMPE},       {"showNotes", &setup.showNotes}, {"showCC", &setup.showCC},
        {"showPolyAT", &setup.showPolyAT}, {"showPC", &setup.showPC},       {"showAT", &setup.showAT},
        {"showPB", &setup.showPB},         {"showSC", &setup.showSC},       {"showRT", &setup.showRT},
        {"showSX", &setup.showSX}};
    for (const auto& [key, flag] : flags)
        sink.store(*flag, readBool(object, key));
    // All sixteen are checked before any is stored.
    const json& channels = at(object, "showChannel");
    if (!channels.is_array() || channels.size() < setup.showChannel.size())
        fail("\"showChannel\" must be an array of 16 flags");
    for (std::size_t i = 0; i < setup.showChannel.size(); ++i)
        if (!channels[i].is_boolean())
            fail("\"showChannel\" must be an array of 16 flags");
    for (std::size_t i = 0; i < setup.showChannel.size(); ++i)
        sink.store(setup.showChannel[i], channels[i].get<bool>());
    sink.store(setup.minNoteCount, readUnsigned(object, "minNoteCount", MinNoteCount));
    sink.store(setup.maxNoteCount, readUnsigned(object, "maxNoteCount", MaxNoteCount));
    sink.store(setup.minPitchOffset, readUnsigned(object, "minPitchOffset", MinPitchOffset));
    sink.set(setup.zoomVertical, readFloat(object, "zoomVertical", Fraction));
    sink.set(setup.scrollVertical, readFloat(object, "scrollVertical", Fraction));
    sink.store(setup.selectionFractionStart, readFloat(object, "selectionFractionStart", Fraction));
    sink.store(setup.selectionFractionEnd, readFloat(object, "selectionFractionEnd", Fraction));
    // The selection mode is the current capture's select switch, stored with that switch: a load
    // that stops between the two leaves them agreeing, so its save loads back the same.
    readBool(object, "selectionMode");
    if (object.contains("colorMode"))
        sink.store(setup.colorMode, readBool(object, "colorMode"));
}

template <typename Sink>
void readGridSetup(Sink& sink, const json& object, sp::GridSetup& grid, bool& stored) {
    sink.store(grid.tempo, readFloat(object, "tempo", Tempo));
    stored = true;
    sink.store(grid.localTempo, readFloat(object, "localTempo", Tempo));
    sink.store(grid.subdivision, static_cast<std::uint8_t>(readUnsigned(object, "subdivision", Subdivision)));
    sink.store(grid.triplet, readBool(object, "triplet"));
    sink.store(grid.baseGridDivision,
               static_cast<std::uint8_t>(readUnsigned(object, "baseGridDivision", BaseGridDivision)));
    sink.store(grid.baseGridSubdivision,
               static_cast<std::uint8_t>(readUnsigned(object, "baseGridSubdivision", BaseGridSubdivision)));
    sink.store(grid.mode, ModeNames.from(at(object, "mode")));
    sink.store(grid.transportMode, TransportModeNames.from(at(object, "transportMode")));
    const std::pair<const char*, sp::AtomicBoolValue*> flags[] = {{"snapGrid", &grid.snapGrid},
                                                                  {"snapObjects", &grid.snapObjects},
                                                                  {"hostSync", &grid.hostSync},
                                                                  {"hostTempo", &grid.hostTempo}};
    for (const auto& [key, flag] : flags)
        assignFlag(sink, *flag, readBool(object, key));
}

template <typename Sink>
void fireGridActions(Sink& sink, sp::GridSetup& grid) {
    sink.fire(grid.gridChanged);
    sink.fire(grid.modeChanged);
    sink.fire(grid.setupChanged);
}

/// Runs read; when it fails after storing something, fire runs before the fault goes on.
template <typename Read, typename Fire>
void readThenFire(Read read, Fire fire) {
    bool stored = false;
    try {
        read(stored);
    } catch (...) {
        if (stored)
            fire();
        throw;
    }
    fire();
}

/// The document in its fixed order, each value handed to the sink as soon as it is read; the
/// first fault leaves by an exception.
template <typename Sink>
void walk(DataModel& model, const json& document, Sink& sink) {
    const json& setupObject = at(document, "setup");
    const json& io = at(setupObject, "standaloneOutput");
    sp::IOSetup& names = model.setup.standaloneOutput;
    assign(sink, names.midiInput, readString(io, "midiInput"));
    assign(sink, names.midiOutput, readString(io, "midiOutput"));
    assign(sink, names.audioInput, readString(io, "audioInput"));
    assign(sink, names.audioOutput, readString(io, "audioOutput"));
    assign(sink, names.requestedSampleRate, readUnsigned(io, "requestedSampleRate", Unbounded));
    assign(sink, names.requestedBufferSize, readUnsigned(io, "requestedBufferSize", Unbounded));
    assign(sink, model.setup.bufferSizeSeconds, captureLength(readReal(setupObject, "bufferSizeSeconds")));
    assign(sink, model.setup.resizeNotes, readBool(setupObject, "resizeNotes"));
    assign(sink, model.setup.displaySetup, readBool(setupObject, "displaySetup"));

    Model::Project& project = model.project;
    const json& projectObject = at(document, "project");
    forEachItem(at(projectObject, "storedElements"), [&](const json& item) {
        if (sink.storedCount() >= MaxStoredElements)
            return;
        readStoredElement(sink, item, sink.appendStored(), sp::ElementBuffer::Use::kept);
    });
    const auto lastIndex = static_cast<std::int64_t>(std::min<std::size_t>(sink.storedCount(), 128)) - 1;
    sink.set(project.selectedElement,
             static_cast<std::int8_t>(readSigned(projectObject, "selectedElement", -1, lastIndex)));

    Model::StoredElement& current = project.currentElement;
    readThenFire(
        [&](bool& stored) {
            readDisplaySetup(sink, at(at(projectObject, "displayData"), "setup"), project.displayData.setup,
                             stored);
        },
        [&] { sink.fire(current.displayChanged); });
    readStoredElement(sink, at(projectObject, "currentElement"), current, sp::ElementBuffer::Use::recorded,
                      &project.displayData.setup.selectionMode);
    sp::GridSetup& grid = project.gridSetup;
    readThenFire([&](bool& stored) { readGridSetup(sink, at(projectObject, "gridSetup"), grid, stored); },
                 [&] { fireGridActions(sink, grid); });

    assign(sink, model.displaySetup, readBool(document, "displaySetup"));
    assign(sink, model.displayPlus, readBool(document, "displayPlus"));
}

// ---- Writing. Keys go in ascending byte order, as the text form requires.

class Writer {
public:
    std::string& out;

    void key(const char* name, bool first = false) {
        if (!first)
            out += ',';
        out += '"';
        out += name;
        out += "\":";
    }
    void boolean(const char* name, bool value, bool first = false) {
        key(name, first);
        out += value ? "true" : "false";
    }
    void whole(const char* name, std::uint64_t value, bool first = false) {
        key(name, first);
        AppendUnsigned(out, value);
    }
    void signedWhole(const char* name, std::int64_t value, bool first = false) {
        key(name, first);
        AppendInteger(out, value);
    }
    void real(const char* name, float value, bool first = false) {
        key(name, first);
        AppendFloat(out, value);
    }
    void text(const char* name, const std::string& value, bool first = false) {
        key(name, first);
        AppendString(out, value);
    }
};

/// Leaves out each release the capture holds without its note (its note-on was never seen)
/// that lies where a note of its key sounds, from the note's start to its end: the reader
/// ends the earliest open note of a key at every note-off, so such a release would end that
/// note and move the end of every later note of the key to the one before, the last one
/// left over, perhaps beyond the circle. A release elsewhere reads back as it is written.
/// The stream is in time order.
void leaveOutReleasesInsideNotes(sp::MIDI::FilteredStream& stream) {
    if (std::none_of(stream.begin(), stream.end(),
                     [](const sp::MIDI::MixedElement& e) { return e.message.holds<sp::NoteOff>(); }))
        return;
    // Per key (port, channel, pitch), the latest end of the notes started so far.
    std::map<std::uint64_t, std::int64_t> soundsUntil;
    const auto key = [](std::uint32_t port, std::uint8_t channel, std::uint8_t pitch) {
        return (static_cast<std::uint64_t>(port) << 16) | (static_cast<std::uint64_t>(channel) << 8) | pitch;
    };
    std::size_t kept = 0;
    for (std::size_t first = 0; first < stream.size();) {
        // The notes of one time start before its releases are judged, whatever order the
        // writer gives them within the sample.
        const std::int32_t t = stream[first].time.sampleIndex;
        std::size_t last = first;
        for (; last < stream.size() && stream[last].time.sampleIndex == t; ++last) {
            const sp::MIDI::MixedElement& e = stream[last];
            if (!e.message.holds<sp::FullNote>())
                continue;
            const sp::FullNote note = e.message.get<sp::FullNote>();
            std::int64_t& until =
                soundsUntil.try_emplace(key(e.port, note.channel, note.pitch), t).first->second;
            until = std::max<std::int64_t>(until, static_cast<std::int64_t>(t) + std::max(e.length, 0));
        }
        for (std::size_t i = first; i < last; ++i) {
            const sp::MIDI::MixedElement& e = stream[i];
            if (e.message.holds<sp::NoteOff>()) {
                const sp::NoteOff off = e.message.get<sp::NoteOff>();
                const auto found = soundsUntil.find(key(e.port, off.channel, off.pitch));
                if (found != soundsUntil.end() && found->second >= t)
                    continue;
            }
            stream[kept++] = stream[i];
        }
        first = last;
    }
    stream.resize(kept);
}

/// The stored tuple's filtered stream in circle positions, as recorded: the one part of the
/// capture that the document holds, so the one part copied. Position, length and stream are
/// read under one hold of the buffer's mutex. Times a capture of another length left outside
/// the circle are brought into it, and only then is the copy sorted.
void appendCapture(Writer& w, const sp::ElementBuffer& buffer) {
    std::int32_t position = 0;
    std::int64_t length = 0;
    sp::ElementBufferParameters parameters;
    sp::MIDI::FilteredStream stream;
    {
        const sp::ElementBuffer::Hold lock = buffer.hold();
        position = buffer.par.getRecordPosition().sampleIndex;
        parameters = buffer.par;
        length = buffer.getLengthInSamples();
        if (length > 0)
            stream = buffer.getStreamTuple().filteredStream;
    }
    std::int64_t savedPosition = 0;
    if (length > 0) {
        savedPosition =
            position >= 0 && position <= length ? position : sp::CaptureCircle::Wrap(position, length);
        for (sp::MIDI::MixedElement& element : stream)
            element.time.sampleIndex =
                static_cast<std::int32_t>(sp::CaptureCircle::Wrap(element.time.sampleIndex, length));
        const auto before = [](const sp::MIDI::MixedElement& a, const sp::MIDI::MixedElement& b) {
            return a.time.sampleIndex < b.time.sampleIndex;
        };
        if (!std::is_sorted(stream.begin(), stream.end(), before))
            std::stable_sort(stream.begin(), stream.end(), before);
        leaveOutReleasesInsideNotes(stream);
    }
    // The raw elements go straight into the CBOR, with no list of them. The copies before it
    // are let go before the text of it is written, the largest part of the document, so that
    // it can take their memory.
    const std::vector<std::uint8_t> bytes = [&stream] {
        const sp::MIDI::LiveStream live = sp::StreamConvert::FromFiltered(stream);
        sp::MIDI::FilteredStream().swap(stream);
        // A whole note is written as two messages; most messages take 40 to 45 bytes, and the
        // encoder grows past the guess if need be.
        std::size_t messages = live.size();
        for (const sp::MIDI::MixedElement& element : live)
            messages += element.message.holds<sp::FullNote>() ? 1 : 0;
        CaptureCBOR::Encoder encoder(messages * 48);
        sp::StreamIO io;
        io.convertOutputStream(live, encoder);
        return encoder.finish();
    }();

    const sp::TimeSetup& setup = parameters.timeSetup;
    w.key("elementBuffer", true);
    w.out += '{';
    w.key("par", true);
    w.out += '{';
    w.real("lengthSeconds", static_cast<float>(captureLength(parameters.lengthSeconds.seconds)), true);
    w.key("recordPosition");
    w.out += '{';
    w.signedWhole("sampleIndex", savedPosition, true);
    w.out += '}';
    w.key("timeSetup");
    w.out += '{';
    w.real("beatsPerFraction", BeatsPerFraction.saved(setup.beatsPerFraction), true);
    w.real("bpm", Tempo.saved(setup.bpm));
    w.whole("defaultBeatsPerMeasure", BeatsPerMeasure.saved(setup.defaultBeatsPerMeasure));
    w.text("defaultSMPTERate", SMPTERateNames.of(setup.defaultSMPTERate));
    w.whole("defaultTicksPerBeat", TicksPerBeat.saved(setup.defaultTicksPerBeat));
    w.whole("sampleRate", SampleRate.saved(setup.sampleRate));
    w.out += "}}";
    w.key("rawDataStream");
    StateText::AppendByteArray(w.out, bytes);
    w.out += '}';
}

void appendStoredElement(Writer& w, const Model::StoredElement& element) {
    w.out += '{';
    appendCapture(w, element.elementBuffer);
    w.boolean("paused", element.paused.value.load());
    w.boolean("selectEnabled", element.selectEnabled.value.load());
    w.out += '}';
}

void appendDisplaySetup(Writer& w, const sp::PianoRollData::Setup& setup, bool selecting) {
    w.out += '{';
    w.boolean("colorMode", setup.colorMode.load(), true);
    w.whole("edo", setup.edo.load());
    w.whole("maxNoteCount", MaxNoteCount.saved(setup.maxNoteCount.load()));
    w.whole("minNoteCount", MinNoteCount.saved(setup.minNoteCount.load()));
    w.whole("minPitchOffset", MinPitchOffset.saved(setup.minPitchOffset.load()));
    w.real("scrollVertical", Fraction.saved(setup.scrollVertical));
    w.real("selectionFractionEnd", Fraction.saved(setup.selectionFractionEnd.load()));
    w.real("selectionFractionStart", Fraction.saved(setup.selectionFractionStart.load()));
    w.boolean("selectionMode", selecting);
    w.boolean("showAT", setup.showAT.load());
    w.boolean("showCC", setup.showCC.load());
    w.key("showChannel");
    w.out += '[';
    for (std::size_t i = 0; i < setup.showChannel.size(); ++i) {
        if (i != 0)
            w.out += ',';
        w.out += setup.showChannel[i].load() ? "true" : "false";
    }
    w.out += ']';
    w.boolean("showMPE", setup.showMPE.load());
    w.boolean("showNotes", setup.showNotes.load());
    w.boolean("showPB", setup.showPB.load());
    w.boolean("showPC", setup.showPC.load());
    w.boolean("showPolyAT", setup.showPolyAT.load());
    w.boolean("showRT", setup.showRT.load());
    w.boolean("showSC", setup.showSC.load());
    w.boolean("showSX", setup.showSX.load());
    w.real("zoomVertical", Fraction.saved(setup.zoomVertical));
    w.out += '}';
}

void appendGridSetup(Writer& w, const sp::GridSetup& grid) {
    w.out += '{';
    w.whole("baseGridDivision", grid.baseGridDivision.load(), true);
    w.whole("baseGridSubdivision", BaseGridSubdivision.saved(grid.baseGridSubdivision.load()));
    w.boolean("hostSync", grid.hostSync.value.load());
    w.boolean("hostTempo", grid.hostTempo.value.load());
    w.real("localTempo", Tempo.saved(grid.localTempo.load()));
    w.text("mode", ModeNames.of(grid.mode.load()));
    w.boolean("snapGrid", grid.snapGrid.value.load());
    w.boolean("snapObjects", grid.snapObjects.value.load());
    w.whole("subdivision", Subdivision.saved(grid.subdivision.load()));
    w.real("tempo", Tempo.saved(grid.tempo.load()));
    w.text("transportMode", TransportModeNames.of(grid.transportMode.load()));
    w.boolean("triplet", grid.triplet.load());
    w.out += '}';
}

} // namespace

std::string Save(DataModel& model) {
    std::lock_guard<std::recursive_mutex> lock(model.documentMutex);
    std::string out;
    Writer w{out};
    const Model::Project& project = model.project;
    out += '{';
    w.boolean("displayPlus", model.displayPlus.value, true);
    w.boolean("displaySetup", model.displaySetup.value);
    w.key("project");
    out += '{';
    w.key("currentElement", true);
    appendStoredElement(w, project.currentElement);
    w.key("displayData");
    out += "{\"setup\":";
    appendDisplaySetup(w, project.displayData.setup, project.currentElement.selectEnabled.value.load());
    out += '}';
    w.key("gridSetup");
    appendGridSetup(w, project.gridSetup);
    const auto count = static_cast<std::int64_t>(std::min<std::size_t>(project.storedElements.size(), 128));
    const std::int64_t selected = project.selectedElement;
    w.signedWhole("selectedElement", selected >= -1 && selected < count ? selected : -1);
    w.key("storedElements");
    out += '[';
    for (std::size_t i = 0; i < project.storedElements.size(); ++i) {
        if (i != 0)
            out += ',';
        appendStoredElement(w, project.storedElements[i]);
    }
    out += "]}";
    const Model::Setup& setup = model.setup;
    const sp::IOSetup& io = setup.standaloneOutput;
    w.key("setup");
    out += '{';
    w.whole("bufferSizeSeconds", captureLength(static_cast<double>(setup.bufferSizeSeconds.value)), true);
    w.boolean("displaySetup", setup.displaySetup.value);
    w.boolean("resizeNotes", setup.resizeNotes.value);
    w.key("standaloneOutput");
    out += '{';
    w.text("audioInput", io.audioInput.value, true);
    w.text("audioOutput", io.audioOutput.value);
    w.text("midiInput", io.midiInput.value);
    w.text("midiOutput", io.midiOutput.value);
    w.whole("requestedBufferSize", io.requestedBufferSize.value);
    w.whole("requestedSampleRate", io.requestedSampleRate.value);
    out += "}}}";
    return out;
}

void Read(DataModel& model, const std::string& text) {
    Read(model, StateText::Parse(text));
}

void Read(DataModel& model, const json& document) {
    std::lock_guard<std::recursive_mutex> lock(model.documentMutex);
    Applying sink(model.project);
    walk(model, document, sink);
}

bool Load(DataModel& model, const std::string& text) {
    try {
        Read(model, text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool Load(DataModel& model, const json& document) {
    try {
        Read(model, document);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::array<bool, HostParameterCount> HostSwitchesAfterLoad(DataModel& model, const json& document) {
    std::lock_guard<std::recursive_mutex> lock(model.documentMutex);
    Forecasting sink(model.project);
    try {
        walk(model, document, sink);
    } catch (const std::exception&) {
        // The load stops here too.
    }
    std::array<bool, HostParameterCount> switches{};
    for (const HostParameterInfo& parameter : HostParameters) {
        const std::atomic<bool>* shown = ShowFlag(model, parameter);
        switches[parameter.index] =
            sink.after(shown != nullptr ? *shown : BoundValue(model, parameter).value);
    }
    return switches;
}

} // namespace tessolvik::StateDocument
