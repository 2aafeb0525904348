#include "midi/MIDIFileIO.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace sp {

namespace {

/// The largest tick written: every delta then fits the four bytes a file allows.
constexpr std::int64_t maxTick = 0x0FFFFFFF;
constexpr std::uint32_t maxMicrosecondsPerQuarter = 0xFFFFFF;
/// Sample rate of the times the reader produces (the default time setup's).
constexpr std::int64_t readSampleRate = 44100;
/// A file's tempo until its first tempo event: 120 beats per minute.
constexpr std::int64_t defaultMicrosecondsPerQuarter = 500000;

/// The time setup's values as a file carries them. A value the file cannot carry, or
/// one that makes no sense, is replaced by the default time setup's, so no tick
/// divides by zero and every header field is valid.
struct FileTimeBase {
    double sampleRate = 44100.0;
    double bpm = 120.0;
    int ticksPerQuarter = 960;
    int numerator = 4;
    int microsecondsPerQuarter = 500000;
};

FileTimeBase MakeFileTimeBase(const TimeSetup& setup) {
    FileTimeBase base;
    if (setup.sampleRate > 0)
        base.sampleRate = static_cast<double>(setup.sampleRate);
    if (std::isfinite(setup.bpm) && setup.bpm > 0.0f) {
        // The tempo event holds 1 to 0xFFFFFF microseconds per quarter note; ticks are
        // counted at the tempo the file states.
        const double slowest = 60.0e6 / maxMicrosecondsPerQuarter;
        base.bpm = std::clamp(static_cast<double>(setup.bpm), slowest, 60.0e6);
    }
    base.microsecondsPerQuarter = static_cast<int>(
        std::clamp(std::lround(60.0e6 / base.bpm), 1L, static_cast<long>(maxMicrosecondsPerQuarter)));
    // Bit 15 of the division would mean SMPTE frames.
    if (setup.defaultTicksPerBeat > 0 && setup.defaultTicksPerBeat <= 0x7FFF)
        base.ticksPerQuarter = setup.defaultTicksPerBeat;
    if (setup.defaultBeatsPerMeasure > 0 && setup.defaultBeatsPerMeasure <= 0xFF)
        base.numerator = setup.defaultBeatsPerMeasure;
    return base;
}

std::int64_t ClampTick(double tick) {
    if (!(tick > 0.0))
        return 0;
    return static_cast<std::int64_t>(std::min(std::floor(tick), static_cast<double>(maxTick)));
}

/// floor(seconds * bpm / 60 * ticksPerQuarter), formed as one quotient so that exact
/// positions stay exact. A time before 0 (or none) lies at tick 0.
std::int64_t TickOfSample(const TimeValueSampleIndex& time, const FileTimeBase& base) {
    const double numerator = static_cast<double>(time.sampleIndex) * base.ticksPerQuarter * base.bpm;
    return ClampTick(numerator / (60.0 * base.sampleRate));
}

/// A length that is not a positive number ends the tracks at the last event.
std::int64_t TickOfSeconds(const TimeValueSeconds& length, const FileTimeBase& base) {
    if (!std::isfinite(length.seconds))
        return 0;
    return ClampTick(static_cast<double>(length.seconds) * base.ticksPerQuarter * base.bpm / 60.0);
}

/// Whether the bytes are one complete MIDI message. Anything else would change how a
/// reader parses the rest of the track: a lone FF (system reset) reads as a meta
/// event, a lone F7 as an escape whose length is the next event's delta, a leading
/// data byte as running status, a short message takes the next event's bytes.
bool IsCompleteMessage(const MIDIRawData& bytes) {
    if (bytes.empty())
        return false;
    const std::uint8_t status = bytes.front();
    if (status < 0x80 || status == 0xFF || status == 0xF7)
        return false;
    const auto isData = [](std::uint8_t b) { return b < 0x80; };
    if (status == 0xF0)
        return bytes.size() >= 2 && bytes.back() == 0xF7 &&
               std::all_of(bytes.begin() + 1, bytes.end() - 1, isData);
    std::size_t size = 1;
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0) || status == 0xF2)
        size = 3;
    else if (status < 0xE0 || status == 0xF1 || status == 0xF3)
        size = 2;
    return bytes.size() == size && std::all_of(bytes.begin() + 1, bytes.end(), isData);
}

/// Counts the notes sounding per channel and pitch, so that none is left hanging.
class SoundingNotes {
public:
    void track(const MIDIRawData& bytes) {
        const std::uint8_t kind = bytes[0] & 0xF0;
        if (kind != 0x80 && kind != 0x90)
            return;
        int& count = _counts[bytes[0] & 0x0F][bytes[1]];
        if (kind == 0x90 && bytes[2] > 0)
            ++count;
        else if (count > 0)
            --count;
    }

    /// A note-off (velocity 0) for every note still sounding, channels and pitches in
    /// ascending order.
    void endAll(juce::MidiMessageSequence& track, double tick) const {
        for (int channel = 0; channel < 16; ++channel)
            for (int pitch = 0; pitch < 128; ++pitch)
                for (int i = 0; i < _counts[channel][pitch]; ++i)
                    track.addEvent(juce::MidiMessage(0x80 | channel, pitch, 0, tick));
    }

private:
    std::array<std::array<int, 128>, 16> _counts{};
};

juce::MidiMessage TimeSignatureEvent(int numerator) {
    // Denominator 4 (as a power of two), 24 MIDI clocks per click, 8 32nd notes per
    // quarter note.
    const std::uint8_t bytes[] = {0xFF, 0x58, 0x04, static_cast<std::uint8_t>(numerator), 2, 24, 8};
    return juce::MidiMessage(bytes, static_cast<int>(sizeof(bytes)), 0.0);
}

juce::MidiMessage EndOfTrackEvent(double tick) {
    juce::MidiMessage message = juce::MidiMessage::endOfTrack();
    message.setTimeStamp(tick);
    return message;
}

juce::File FileAt(const std::string& path) {
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
}

/// Writes into a hidden file beside the target and moves it into place, so that no
/// partial file is ever left at the path.
bool WriteFileReplacing(const std::string& path, const void* data, std::size_t size) {
    if (path.empty())
        return false;
    const juce::File target = FileAt(path);
    if (target.isDirectory())
        return false;
    // Removes the hidden file unless it has been moved into place.
    const juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    {
        // Unbuffered, so that a short write (a full disk) shows in write's result.
        juce::FileOutputStream out(temporary.getFile(), 0);
        if (!out.openedOk() || !out.write(data, size))
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

/// Ticks to sample times through a file's division and tempo map.
class TickConverter {
public:
    /// False when the division means nothing.
    bool setUp(const juce::MidiFile& file) {
        const int division = static_cast<std::uint16_t>(file.getTimeFormat());
        if ((division & 0x8000) == 0) {
            _ticksPerQuarter = division;
            collectTempoMap(file);
            return _ticksPerQuarter > 0;
        }
        // SMPTE: frames per second in the high byte (negated), ticks per frame below;
        // 29 stands for 30 drop-frame, 30000 / 1001 frames per second.
        const int framesPerSecond = -static_cast<std::int8_t>(division >> 8);
        const int ticksPerFrame = division & 0xFF;
        if (framesPerSecond <= 0 || ticksPerFrame == 0)
            return false;
        _smpteNumerator = framesPerSecond == 29 ? 1001 : 1;
        _smpteDenominator = framesPerSecond == 29 ? std::int64_t{30000} * ticksPerFrame
                                                  : std::int64_t{framesPerSecond} * ticksPerFrame;
        return true;
    }

    TimeValueSampleIndex toSampleIndex(double tickTime) const {
        const std::int64_t tick = static_cast<std::int64_t>(std::clamp(tickTime, 0.0, 1.0e15));
        if (_ticksPerQuarter == 0)
            return saturate(
                Quotient(static_cast<Wide>(tick) * readSampleRate * _smpteNumerator, _smpteDenominator));
        // Sum of ticks times microseconds per quarter over the tempo segments, kept
        // exact so that a position on a beat lands on its sample.
        Wide microTicks = 0;
        std::int64_t last = 0;
        std::int64_t tempo = defaultMicrosecondsPerQuarter;
        for (const TempoChange& change : _tempoMap) {
            if (change.tick >= tick)
                break;
            microTicks += static_cast<Wide>(change.tick - last) * tempo;
            last = change.tick;
            tempo = change.microsecondsPerQuarter;
        }
        microTicks += static_cast<Wide>(tick - last) * tempo;
        return saturate(Quotient(microTicks * readSampleRate, static_cast<Wide>(_ticksPerQuarter) * 1000000));
    }

private:
    // Ticks times microseconds times the sample rate pass 64 bits within hours.
    using Wide = __int128;

    struct TempoChange {
        std::int64_t tick;
        std::int64_t microsecondsPerQuarter;
    };

    static Wide Quotient(Wide numerator, Wide denominator) { return numerator / denominator; }

    static TimeValueSampleIndex saturate(Wide samples) {
        return {static_cast<std::int32_t>(std::min<Wide>(samples, std::numeric_limits<std::int32_t>::max()))};
    }

    /// Tempo events of every track by tick; at one tick the last one read holds.
    void collectTempoMap(const juce::MidiFile& file) {
        for (int t = 0; t < file.getNumTracks(); ++t) {
            const juce::MidiMessageSequence& track = *file.getTrack(t);
            for (int i = 0; i < track.getNumEvents(); ++i) {
                const juce::MidiMessage& message = track.getEventPointer(i)->message;
                if (!message.isTempoMetaEvent() || message.getMetaEventLength() < 3)
                    continue;
                const std::uint8_t* d = message.getMetaEventData();
                const std::int64_t tick =
                    static_cast<std::int64_t>(std::clamp(message.getTimeStamp(), 0.0, 1.0e15));
                _tempoMap.push_back({tick, (std::int64_t{d[0]} << 16) | (std::int64_t{d[1]} << 8) | d[2]});
            }
        }
        std::stable_sort(_tempoMap.begin(), _tempoMap.end(),
                         [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    }

    int _ticksPerQuarter = 0;
    std::int64_t _smpteNumerator = 1;
    std::int64_t _smpteDenominator = 1;
    std::vector<TempoChange> _tempoMap;
};

} // namespace

std::int32_t MIDIFileIO::WriteStreamToFile(const std::vector<MIDI::RawDataElement>& raw,
                                           const std::string& path, const TimeValueSeconds& length,
                                           const TimeSetup& timeSetup) {
    const FileTimeBase base = MakeFileTimeBase(timeSetup);

    struct Event {
        std::int64_t tick;
        const MIDIRawData* bytes;
    };
    std::vector<Event> events;
    events.reserve(raw.size());
    for (const MIDI::RawDataElement& element : raw)
        if (IsCompleteMessage(element.rawData))
            events.push_back({TickOfSample(element.time, base), &element.rawData});
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.tick < b.tick; });

    const std::int64_t lastEventTick = events.empty() ? 0 : events.back().tick;
    const double endTick = static_cast<double>(std::max(TickOfSeconds(length, base), lastEventTick));

    juce::MidiMessageSequence track1;
    track1.addEvent(juce::MidiMessage::tempoMetaEvent(base.microsecondsPerQuarter));
    track1.addEvent(TimeSignatureEvent(base.numerator));
    SoundingNotes sounding;
    for (const Event& event : events) {
        track1.addEvent(juce::MidiMessage(event.bytes->data(), static_cast<int>(event.bytes->size()),
                                          static_cast<double>(event.tick)));
        sounding.track(*event.bytes);
    }
    sounding.endAll(track1, endTick);
    track1.addEvent(EndOfTrackEvent(endTick));

    juce::MidiMessageSequence track0;
    track0.addEvent(EndOfTrackEvent(endTick));

    juce::MidiFile file;
    file.setTicksPerQuarterNote(base.ticksPerQuarter);
    file.addTrack(track0);
    file.addTrack(track1);

    juce::MemoryOutputStream bytes;
    if (!file.writeTo(bytes, 1))
        return resultFailed;
    return WriteFileReplacing(path, bytes.getData(), bytes.getDataSize()) ? resultOK : resultFailed;
}

std::int32_t MIDIFileIO::WriteStreamToFile(const MIDI::LiveStream& stream, const std::string& path,
                                           const TimeValueSeconds& length, const TimeSetup& timeSetup) {
    return WriteStreamToFile(_streamIO.convertOutputStream(stream), path, length, timeSetup);
}

std::int32_t MIDIFileIO::WriteStreamToFile(const MIDI::AllMessageTuple& tuple, const std::string& path,
                                           const TimeValueSeconds& length, const TimeSetup& timeSetup) {
    return WriteStreamToFile(_streamIO.convertAllOutputStream(tuple), path, length, timeSetup);
}

std::int32_t MIDIFileIO::ReadStreamFromFile(std::vector<MIDI::RawDataElement>& raw, const std::string& path) {
    if (path.empty())
        return resultFailed;
    juce::FileInputStream in(FileAt(path));
    juce::MidiFile file;
    if (!in.openedOk() || !file.readFrom(in, false))
        return resultFailed;
    if (file.getNumTracks() < 1)
        return resultNoTrack;
    TickConverter ticks;
    if (!ticks.setUp(file))
        return resultFailed;

    std::vector<MIDI::RawDataElement> result;
    for (int t = 0; t < file.getNumTracks(); ++t) {
        const juce::MidiMessageSequence& track = *file.getTrack(t);
        for (int i = 0; i < track.getNumEvents(); ++i) {
            const juce::MidiMessage& message = track.getEventPointer(i)->message;
            const std::uint8_t* data = message.getRawData();
            const int size = message.getRawDataSize();
            if (size < 2 || data[0] == 0xFF)
                continue;
            MIDI::RawDataElement element;
            element.rawData.assign(data, data + size);
            element.time = ticks.toSampleIndex(message.getTimeStamp());
            element.port = 0;
            result.push_back(std::move(element));
        }
    }
    raw = std::move(result);
    return resultOK;
}

std::int32_t MIDIFileIO::ReadStreamFromFile(MIDI::LiveStream& stream, const std::string& path) {
    std::vector<MIDI::RawDataElement> raw;
    const std::int32_t result = ReadStreamFromFile(raw, path);
    stream = _streamIO.convertInputStream(raw);
    return result;
}

std::int32_t MIDIFileIO::ReadStreamFromFile(MIDI::AllMessageTuple& tuple, const std::string& path) {
    std::vector<MIDI::RawDataElement> raw;
    const std::int32_t result = ReadStreamFromFile(raw, path);
    tuple = _streamIO.convertAllInputStream(raw);
    return result;
}

} // namespace sp
