#include "plugin/MIDILog.h"

#include "midi/MIDIGenerator.h"
#include "midi/TextRendering.h"
#include "midi/TimeConversions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tessolvik {

using namespace sp;
using namespace sp::MIDI;

namespace {

/// Truncated toward zero; not a number gives 0, and the far ends saturate.
std::int32_t truncatedSample(float samples) {
    if (std::isnan(samples))
        return 0;
    if (samples >= 2147483520.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (samples <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(samples);
}

bool inRange(const TimeValueSampleIndex& time, const SampleRange& range) {
    return time.sampleIndex >= range.start && time.sampleIndex < range.end;
}

/// Replaces out with the elements in the range that pass, in order.
template <typename Elements, typename Passes>
void selectInto(const Elements& elements, const SampleRange& range, Elements& out, Passes passes) {
    out.clear();
    for (const auto& element : elements)
        if (inRange(element.time, range) && passes(element))
            out.push_back(element);
}

/// Upper-cases the eight characters at c: a byte's high bit marks a lower-case letter (at
/// least 'a', at most 'z', high bit clear), and the mark shifted down to 0x20 flips the
/// letter's case; no sum carries into the next byte.
void upperCaseWord(char* c) {
    constexpr std::uint64_t high = 0x8080808080808080ull;
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    std::uint64_t word;
    std::memcpy(&word, c, 8);
    const std::uint64_t low = word & ~high;
    const std::uint64_t atLeastA = low + ones * (0x80 - 'a');
    const std::uint64_t aboveZ = low + ones * (0x80 - 'z' - 1);
    const std::uint64_t letters = atLeastA & ~aboveZ & ~word & high;
    word ^= letters >> 2;
    std::memcpy(c, &word, 8);
}

/// Upper-cases the sixteen characters at c, each lane on its own.
void upperCaseLanes(char* c) {
    using Lanes = unsigned char __attribute__((vector_size(16)));
    Lanes lanes;
    std::memcpy(&lanes, c, 16);
    const Lanes letters = reinterpret_cast<Lanes>(static_cast<Lanes>(lanes - 'a') < 26);
    lanes -= letters & 0x20;
    std::memcpy(c, &lanes, 16);
}

/// Upper-cases what was appended from the given position on, as the C library's
/// upper-case conversion does in the "C" locale, whatever the process locale: only 'a' to
/// 'z' change. Sixteen or eight characters at a time; upper-casing twice changes nothing,
/// so a tail goes in the piece that ends with the text.
void upperCaseFrom(TextBuffer& text, std::size_t from) {
    char* c = text.data() + from;
    char* const end = text.data() + text.size();
    if (end - c >= 16) {
        for (; end - c > 16; c += 16)
            upperCaseLanes(c);
        upperCaseLanes(end - 16);
    } else if (end - c >= 8) {
        upperCaseWord(c);
        upperCaseWord(end - 8);
    } else {
        for (; c != end; ++c)
            if (static_cast<unsigned char>(*c - 'a') < 26)
                *c = static_cast<char>(*c - ('a' - 'A'));
    }
}

/// Where a note or controller message keeps its last value among its bytes, or -1. Both texts
/// of such a message end in that value (in decimal, or as its last byte in hex), so a log keeps
/// the texts of the same messages with the value 0: a few hundred rather than one for every
/// velocity of every pitch.
int lastValueAt(const DiscreteMessageVariant& message) {
    switch (message.tag) {
    case MIDITypeIDOf<NoteOn>:
        return offsetof(NoteOn, velocity);
    case MIDITypeIDOf<NoteOff>:
        // A note-off without velocity is sent as a note-on of velocity 0, whatever it holds.
        return message.get<NoteOff>().noVelocity == 0 ? static_cast<int>(offsetof(NoteOff, velocity)) : -1;
    case MIDITypeIDOf<ControlChange>:
        return offsetof(ControlChange, value);
    case MIDITypeIDOf<PolyAftertouch>:
        return offsetof(PolyAftertouch, value);
    default:
        return -1;
    }
}

/// A message's bytes, the key of its kept text.
std::uint32_t bytesOf(const DiscreteMessageVariant& message) {
    static_assert(sizeof message.storage == sizeof(std::uint32_t), "a message's bytes make the key");
    std::uint32_t bytes;
    std::memcpy(&bytes, message.storage, sizeof bytes);
    return bytes;
}

/// Hands each element of the conversion to take.
template <typename Take>
class SinkOf final : public StreamConvert::DiscreteSink {
public:
    explicit SinkOf(Take& take) : _take(take) {}
    void take(const DiscreteElement& element) override { _take(element); }

private:
    Take& _take;
};

/// The discrete form of the selected live stream, each element handed to take; returns how
/// many elements the selected live stream holds.
template <typename Take>
std::size_t convertSelection(const LiveStreamTuple& stream, const FilterData& filter,
                             const SampleRange& range, StreamConvert::Workspace& workspace, Take take) {
    SinkOf<Take> sink(take);
    return StreamConvert::ToDiscrete(stream, TimeValueSampleIndex{range.start},
                                     TimeValueSampleIndex{range.end}, filter, sink, workspace);
}

template <typename Message>
void appendUpperCase(TextBuffer& text, const Message& message) {
    const std::size_t from = text.size();
    AppendValueString(text, message);
    upperCaseFrom(text, from);
}

} // namespace

SampleRange SelectedSampleRange(std::int32_t lengthInSamples, float zoomHorizontal, float fractionStart,
                                float fractionEnd) {
    const float length = static_cast<float>(lengthInSamples);
    const float hidden = (1.0f - zoomHorizontal) * length;
    return {truncatedSample(fractionStart * length * zoomHorizontal + hidden),
            truncatedSample(fractionEnd * length * zoomHorizontal + hidden)};
}

float TempoOrDefault(float bpm) {
    return std::isfinite(bpm) && bpm > 0.0f ? bpm : 120.0f;
}

const MIDILogText& MIDILogBuilder::build(const ElementBuffer::TimeOrderedCopy& capture,
                                         const MIDILogSetup& setup) {
    // The text of the last build lends its storage to this one's.
    _text.takeStorageOf(_result.text);
    _result.elementCount = 0;
    const auto form = static_cast<LogForm>(setup.displayMode);
    if (form != LogForm::Event && form != LogForm::Message && form != LogForm::Hex) {
        _result.kind = MIDILogText::Kind::Nothing;
        return _result;
    }
    _result.kind = MIDILogText::Kind::Placeholder;
    if (!setup.selectionMode)
        return _result;

    const SampleRange range = SelectedSampleRange(capture.lengthInSamples, setup.zoomHorizontal,
                                                  setup.selectionFractionStart, setup.selectionFractionEnd);
    _timeSetup = setup.timeSetup;
    _timeSetup.bpm = TempoOrDefault(setup.tempo);
    _musicTime = setup.musicTime;
    _selectOther(capture.other, setup.filter, range);
    // The event form prints straight from the capture; the others from the discrete form of
    // the selected live stream, each line written as the conversion hands its element over.
    std::size_t channelCount = 0;
    switch (form) {
    case LogForm::Event:
        channelCount = _appendEventLines(capture.stream, setup.filter, range);
        break;
    case LogForm::Message:
        channelCount = _appendMessageLines(capture.stream, setup.filter, range);
        break;
    case LogForm::Hex:
        channelCount = _appendHexLines(capture.stream, setup.filter, range);
        break;
    }
    _result.elementCount =
        channelCount + _selected.systemCommon.size() + _selected.realtime.size() + _selected.rawSysEx.size();
    if (_result.elementCount == 0)
        return _result;

    _result.kind = MIDILogText::Kind::Lines;
    if (form != LogForm::Hex) {
        const char* separator = form == LogForm::Event ? " " : " : ";
        _appendOtherLines(_selected.systemCommon, separator);
        _appendOtherLines(_selected.realtime, separator);
        _appendOtherLines(_selected.rawSysEx, separator);
    }
    _text.moveTo(_result.text);
    return _result;
}

void MIDILogBuilder::_selectOther(const NonChannelMessageTuple& other, const FilterData& filter,
                                  const SampleRange& range) {
    const auto whole = [](bool passes) { return [passes](const auto&) { return passes; }; };
    selectInto(other.systemCommon, range, _selected.systemCommon, whole(filter.systemCommon));
    selectInto(other.realtime, range, _selected.realtime, whole(filter.realtime));
    selectInto(other.rawSysEx, range, _selected.rawSysEx, whole(filter.sysEx));
}

void MIDILogBuilder::_appendTime(std::int32_t samples) {
    if (_musicTime)
        AppendValueString(_text, ToMusicPulse(TimeValueSampleIndex{samples}, _timeSetup));
    else
        AppendValueString(_text, ToSeconds(TimeValueSampleIndex{samples}, _timeSetup));
}

std::size_t MIDILogBuilder::_appendEventLines(const LiveStreamTuple& stream, const FilterData& filter,
                                              const SampleRange& range) {
    // The live stream of the capture is its filtered stream with a note-on put in at the
    // start of every whole note and for every note still sounding. Note-ons are counted,
    // not printed, and nothing else moves when they are put in, so the lines come
    // straight from the filtered stream.
    TextBuffer& text = _text;
    std::size_t count = 0;
    for (const MixedElement& element : stream.filteredStream) {
        if (!inRange(element.time, range) || !PassesFilter(filter, element.message))
            continue;
        ++count;
        if (element.message.holds<FullNote>())
            ++count;
        if (element.message.holds<NoteOn>())
            continue;
        _appendTime(element.time.sampleIndex);
        text += ' ';
        appendUpperCase(text, element.message);
        if (element.length != -1) {
            text += " [LEN: ";
            _appendTime(element.length);
            text += ']';
        }
        text += '\n';
    }
    for (const NoteOnElement& noteOn : stream.activeNotes)
        if (inRange(noteOn.time, range) && filter.notes && filter.passesChannel(noteOn.message.channel))
            ++count;
    return count;
}

std::size_t MIDILogBuilder::_appendMessageLines(const LiveStreamTuple& stream, const FilterData& filter,
                                                const SampleRange& range) {
    TextBuffer& text = _text;
    return convertSelection(stream, filter, range, _workspace, [&](const DiscreteElement& element) {
        _appendTime(element.time.sampleIndex);
        text += " : ";
        _appendMessage(element.message);
        text += '\n';
    });
}

void MIDILogBuilder::_appendMessage(const DiscreteMessageVariant& message) {
    const std::uint32_t bytes = bytesOf(message);
    const int at = lastValueAt(message);
    if (at < 0) {
        _appendCached(_messageTexts, message.tag, bytes, [&] { appendUpperCase(_text, message); });
        return;
    }
    // The text ends in the value as a number, "0" in the kept one.
    const unsigned shift = 8u * static_cast<unsigned>(at);
    const auto value = static_cast<std::uint8_t>(bytes >> shift);
    _appendCached(_messageTexts, message.tag, bytes & ~(0xFFu << shift), [&] {
        DiscreteMessageVariant head = message;
        head.storage[at] = 0;
        appendUpperCase(_text, head);
    });
    char* to = _text.room(3) - 1;
    std::size_t digits = 0;
    if (value >= 100)
        to[digits++] = static_cast<char>('0' + value / 100);
    if (value >= 10)
        to[digits++] = static_cast<char>('0' + value / 10 % 10);
    to[digits++] = static_cast<char>('0' + value % 10);
    _text.commit(digits - 1);
}

void MIDILogBuilder::_appendHex(const DiscreteMessageVariant& message, MIDIGenerator& generator) {
    const std::uint32_t bytes = bytesOf(message);
    const int at = lastValueAt(message);
    if (at < 0) {
        _appendCached(_hexTexts, message.tag, bytes, [&] { generator.receiveDiscreteMessage(message); });
        return;
    }
    // The line ends in the last byte and the line feed, "00\n" in the kept one; a message
    // the generator writes nothing for writes nothing whatever its value.
    const unsigned shift = 8u * static_cast<unsigned>(at);
    const auto value = static_cast<std::uint8_t>(bytes >> shift);
    const std::size_t from = _text.size();
    _appendCached(_hexTexts, message.tag, bytes & ~(0xFFu << shift), [&] {
        DiscreteMessageVariant head = message;
        head.storage[at] = 0;
        generator.receiveDiscreteMessage(head);
    });
    if (_text.size() == from)
        return;
    static constexpr char digits[] = "0123456789ABCDEF";
    char* end = _text.data() + _text.size();
    end[-3] = digits[(value & 0x7F) >> 4];
    end[-2] = digits[value & 0x0F];
}

template <typename Write>
void MIDILogBuilder::_appendCached(std::vector<MessageText>& texts, MIDITypeID kind, std::uint32_t bytes,
                                   Write write) {
    constexpr std::size_t slots = 4096;
    if (kind == 0) {
        write();
        return;
    }
    if (texts.empty())
        texts.resize(slots);
    // The top bits of the product depend on every bit of the key: taken from the middle they
    // let messages that differ only in a pitch fall on one slot.
    const std::uint64_t key = (static_cast<std::uint64_t>(kind) << 32) ^ bytes;
    static_assert(slots == 4096, "the slot is the top 12 bits");
    MessageText& slot = texts[(key * 0x9E3779B97F4A7C15ull) >> 52];
    if (slot.kind == kind && slot.bytes == bytes) {
        _text.append(slot.text, slot.size);
        return;
    }
    const std::size_t from = _text.size();
    write();
    const std::size_t size = _text.size() - from;
    if (size <= sizeof slot.text) {
        slot.kind = kind;
        slot.bytes = bytes;
        slot.size = static_cast<std::uint8_t>(size);
        TextBuffer::CopyPiece(slot.text, _text.data() + from, size);
    }
}

template <typename Elements>
void MIDILogBuilder::_appendOtherLines(const Elements& elements, const char* separator) {
    TextBuffer& text = _text;
    for (const auto& element : elements) {
        _appendTime(element.time.sampleIndex);
        text += separator;
        appendUpperCase(text, element.message);
        text += '\n';
    }
}

/// What follows the time on the line of each message the generator writes: " : ", its
/// bytes in hex and the line's end, each byte written as it comes. The bytes of a message
/// never make a raw element, which would cost a copy of every message and a byte buffer
/// each.
class MIDILogBuilder::HexLineWriter final : public IMIDIGeneratorDelegate {
public:
    explicit HexLineWriter(TextBuffer& text) : _text(text) {}

    void receiveByte(const unsigned char& byte) override {
        static constexpr char digits[] = "0123456789ABCDEF";
        // " :" opens the bytes; every byte then comes with the space ahead of it.
        if (_bytes++ == 0)
            _text.append(" :", 2);
        char* to = _text.room(3);
        to[0] = ' ';
        to[1] = digits[byte >> 4];
        to[2] = digits[byte & 0x0F];
        _text.commit(3);
    }

    void receiveByteFlush() override {
        if (_bytes == 0)
            _text.append(" : ", 3);
        _text += '\n';
        _bytes = 0;
    }

private:
    TextBuffer& _text;
    std::size_t _bytes = 0;
};

std::size_t MIDILogBuilder::_appendHexLines(const LiveStreamTuple& stream, const FilterData& filter,
                                            const SampleRange& range) {
    // The channel messages in time order, then the system common, realtime and SysEx
    // messages, each group in its own order. A message writes one line or, when the
    // generator writes nothing for it, none: its time goes again.
    HexLineWriter writer(_text);
    MIDIGenerator generator;
    generator.setDelegate(writer);
    const auto line = [&](std::int32_t samples, const auto& write) {
        const std::size_t start = _text.size();
        _appendTime(samples);
        const std::size_t afterTime = _text.size();
        write();
        if (_text.size() == afterTime)
            _text.truncate(start);
    };
    const std::size_t channelCount =
        convertSelection(stream, filter, range, _workspace, [&](const DiscreteElement& element) {
            line(element.time.sampleIndex, [&] { _appendHex(element.message, generator); });
        });
    for (const SystemCommonElement& element : _selected.systemCommon)
        line(element.time.sampleIndex, [&] { generator.receiveSystemCommonMessage(element.message); });
    for (const RealtimeElement& element : _selected.realtime)
        line(element.time.sampleIndex, [&] { generator.receiveRealtimeMessage(element.message); });
    for (const RawSysExElement& element : _selected.rawSysEx)
        line(element.time.sampleIndex, [&] { generator.receiveRawSysExMessage(element.message); });
    return channelCount;
}

} // namespace tessolvik
