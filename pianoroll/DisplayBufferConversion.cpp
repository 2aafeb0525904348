/*
 * Fills a piano-roll display buffer from a captured MIDI stream for one sample-index range. A
 * RangeMapper built once per call decides which times fall in the range and turns times and
 * lengths into fractions of it. The public function clears the buffer and adds marker positions
 * for non-channel messages, then notes still sounding, then filtered channel messages, each
 * through helpers that place notes or append values to named lanes. The mapper keeps a reference
 * to the caller's TimeSetup, so it must not outlive the call.
 */
#include "pianoroll/DisplayBufferConversion.h"

#include "midi/TimeConversions.h"

#include <cstdint>
#include <cstdio>

namespace sp {

namespace {

using Buffer = PianoRollDisplayBuffer;

/// Where times fall in one range: offsets from its start are taken modulo 2^32, so the
/// test and the fraction stay right where the clock wraps.
class RangeMapper {
public:
    RangeMapper(const TimeRangeSampleIndex& range, const TimeSetup& setup) : _range(range), _setup(setup) {}

    bool contains(const TimeValueSampleIndex& t) const {
        // A range of zero or negative length contains nothing. With start 2147483600 and a time
        // that wrapped to -2147483600, the unsigned difference is 96, so that time lies inside a
        // range of length 100.
        return _range.length > 0 && offset(t) < static_cast<std::uint32_t>(_range.length);
    }
    /// For a time in the range.
    float position(const TimeValueSampleIndex& t) const {
        // The wrapped offset fits in int32 because it is below the positive length, and it is
        // measured against a range starting at 0, so the fraction does not depend on where the
        // clock wrapped.
        return TimeToFloatWithRangeClipped({static_cast<std::int32_t>(offset(t))}, {0, _range.length},
                                           _setup);
    }
    float share(std::int32_t length) const { return LengthToFloatWithRangeClipped({length}, _range, _setup); }

private:
    std::uint32_t offset(const TimeValueSampleIndex& t) const {
        return static_cast<std::uint32_t>(t.sampleIndex) - static_cast<std::uint32_t>(_range.start);
    }

    TimeRangeSampleIndex _range;
    const TimeSetup& _setup;
};

float Of127(unsigned value) {
    return static_cast<float>(value) / 127.0f;
}

Buffer::NoteElement Note(float start, float length, std::uint8_t velocity, std::uint8_t pitch,
                         std::uint8_t channel, std::uint32_t port) {
    // Only the low byte of the port is kept: port 0x105 is stored as 5.
    return {start, length, Of127(velocity), pitch, channel, static_cast<std::uint8_t>(port & 0xFFu)};
}

void AppendValue(Buffer::ContinuousElement& lane, float position, float value, std::uint8_t channel,
                 std::uint32_t port) {
    lane.values.push_back({position, value});
    lane.channel = channel;
    lane.port = static_cast<std::uint8_t>(port & 0xFFu);
}

/// Names a lane that has no values yet (a numbered lane keeps its name across clears,
/// so it only receives the same text again), then appends the value.
void AddValue(Buffer::ContinuousElement& lane, const char* name, float position, float value,
              std::uint8_t channel, std::uint32_t port) {
    if (lane.values.empty() && lane.name != name)
        lane.name = name;
    AppendValue(lane, position, value, channel, port);
}

/// One of the 128 numbered lanes, named with its prefix and number.
void AddNumberedValue(Buffer::ContinuousElementVector& lanes, const char* prefix, std::uint8_t number,
                      float position, float value, std::uint8_t channel, std::uint32_t port) {
    // Numbers at or past LaneCount add nothing, so getElement is only asked for an existing lane.
    if (number >= Buffer::ContinuousElementVector::LaneCount)
        return;
    Buffer::ContinuousElement& lane = lanes.getElement(number);
    if (lane.values.empty()) {
        char name[16];
        // Prefix CC with number 7 gives the name CC 7; 16 bytes hold either prefix used here with
        // any number up to 127.
        std::snprintf(name, sizeof name, "%s %u", prefix, static_cast<unsigned>(number));
        AddValue(lane, name, position, value, channel, port);
    } else {
        AppendValue(lane, position, value, channel, port);
    }
}

template <typename Vector>
void AddPositions(std::vector<Buffer::OtherElement>& positions, const Vector& elements,
                  const RangeMapper& range) {
    for (const auto& element : elements)
        if (range.contains(element.time))
            positions.push_back({range.position(element.time)});
}

// Dispatches on the held message type; a message of any type not tested here adds nothing to the
// buffer.
void AddChannelElement(Buffer& buffer, const MIDI::MixedElement& element, const RangeMapper& range) {
    const float position = range.position(element.time);
    const AnyMessageVariant& message = element.message;
    if (message.holds<FullNote>()) {
        const FullNote note = message.get<FullNote>();
        const float share = range.share(element.length);
        buffer.notes.push_back(Note(position, share == 0.0f ? 0.01f : share, note.velocity, note.pitch,
                                    note.channel, element.port));
    } else if (message.holds<ControlChange>()) {
        const ControlChange cc = message.get<ControlChange>();
        AddNumberedValue(buffer.controlChange, "CC", cc.number, position, Of127(cc.value), cc.channel,
                         element.port);
    } else if (message.holds<PolyAftertouch>()) {
        const PolyAftertouch pressure = message.get<PolyAftertouch>();
        AddNumberedValue(buffer.polyPressure, "P", pressure.pitch, position, Of127(pressure.value),
                         pressure.channel, element.port);
    } else if (message.holds<AfterTouch>()) {
        const AfterTouch pressure = message.get<AfterTouch>();
        AddValue(buffer.afterTouch, "AT", position, Of127(pressure.value), pressure.channel, element.port);
    } else if (message.holds<PitchBend>()) {
        const PitchBend bend = message.get<PitchBend>();
        // Scaled by 2^-14 rather than 1/127, so a bend value of 8192 maps to 0.5.
        AddValue(buffer.pitchBend, "PB", position, static_cast<float>(bend.value) * 0x1p-14f, bend.channel,
                 element.port);
    } else if (message.holds<ProgramChange>()) {
        const ProgramChange program = message.get<ProgramChange>();
        AddValue(buffer.programChange, "PC", position, Of127(program.program), program.channel, element.port);
    }
}

} // namespace

void ConvertToPianoRollDisplayBuffer(PianoRollDisplayBuffer& buffer, const MIDI::LiveStreamTuple& stream,
                                     const TimeRangeSampleIndex& range, const TimeSetup& timeSetup,
                                     const MIDI::NonChannelMessageTuple& nonChannel) {
    const RangeMapper mapper(range, timeSetup);
    // Every output list is emptied first, so nothing from an earlier call survives into this
    // picture.
    buffer.clear();

    AddPositions(buffer.systemCommon, nonChannel.systemCommon, mapper);
    AddPositions(buffer.realtime, nonChannel.realtime, mapper);
    AddPositions(buffer.sysEx, nonChannel.rawSysEx, mapper);

    // No length is taken from a sounding note; it gets the fixed 1.1 so it reaches past the right
    // edge.
    for (const MIDI::NoteOnElement& noteOn : stream.activeNotes) {
        if (!mapper.contains(noteOn.time))
            continue;
        const NoteOn& note = noteOn.message;
        buffer.notes.push_back(
            Note(mapper.position(noteOn.time), 1.1f, note.velocity, note.pitch, note.channel, noteOn.port));
    }

    // Messages outside the range are skipped here, so AddChannelElement only asks the mapper for
    // positions of contained times.
    for (const MIDI::MixedElement& element : stream.filteredStream)
        if (mapper.contains(element.time))
            AddChannelElement(buffer, element, mapper);
}

} // namespace sp
