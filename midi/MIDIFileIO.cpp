#include "midi/MIDIFileIO.h"

#include "midi/StandardMIDIFileReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <queue>
#include <utility>

namespace sp {

namespace {

/// The largest tick written: every delta then fits the four bytes a file allows.
constexpr std::int64_t maxTick = 0x0FFFFFFF;
constexpr std::int64_t maxMicrosecondsPerQuarter = 0xFFFFFF;
/// Sample rate of the times the reader produces (the default time setup's).
constexpr std::int64_t readSampleRate = 44100;
/// A file's tempo until its first tempo event: 120 beats per minute.
constexpr std::int64_t defaultMicrosecondsPerQuarter = 500000;
/// MIDI files are small; a larger one is read only this far.
constexpr std::int64_t maxFileBytes = 200 * 1024 * 1024;

// Ticks times samples times tempo pass 64 bits; conversions between them are exact in
// 128 bits, so that a tick read and written again comes back unchanged.
using Wide = __int128;

Wide GreatestCommonDivisor(Wide a, Wide b) {
    while (b != 0) {
        a %= b;
        std::swap(a, b);
    }
    return a;
}

/// A fraction of non-negative numbers, kept in lowest terms.
struct Fraction {
    Wide num = 0;
    Wide den = 1;

    static Fraction Of(Wide num, Wide den) {
        const Wide divisor = GreatestCommonDivisor(num, den);
        return {num / divisor, den / divisor};
    }
};

/// Microseconds per quarter note of a tempo event, as the writer states a tempo.
std::int64_t MicrosecondsPerQuarter(double bpm) {
    const double stated = std::round(60.0e6 / bpm);
    return static_cast<std::int64_t>(std::clamp(stated, 1.0, static_cast<double>(maxMicrosecondsPerQuarter)));
}

/// The time setup's values as a file carries them. A value the file cannot carry, or
/// one that makes no sense, is replaced by the default time setup's, so no tick
/// divides by zero and every header field is valid.
struct FileTimeBase {
    std::uint64_t sampleRate = 44100;
    int ticksPerQuarter = 960;
    int numerator = 4;
    /// Ticks are counted at this stated tempo, not at the bpm it was rounded from, so that
    /// every reader puts them where they were captured.
    std::int64_t microsecondsPerQuarter = defaultMicrosecondsPerQuarter;
};

FileTimeBase MakeFileTimeBase(const TimeSetup& setup) {
    FileTimeBase base;
    if (setup.sampleRate > 0)
        base.sampleRate = setup.sampleRate;
    if (std::isfinite(setup.bpm) && setup.bpm > 0.0f)
        base.microsecondsPerQuarter = MicrosecondsPerQuarter(setup.bpm);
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

/// A time before 0 (or none) lies at 0.
std::int64_t SampleOf(const TimeValueSampleIndex& time) {
    return std::max<std::int64_t>(time.sampleIndex, 0);
}

/// The tick nearest to a sample at the stated tempo, in whole numbers, so that a note on the
/// host's beat stays on its tick. A reader puts tick t at the first sample at or after its
/// start, and writing that sample must give t back: a tick shorter than two samples rounds
/// up less far, and one shorter than a sample rounds down.
std::int64_t TickOfSample(std::int64_t sample, const FileTimeBase& base) {
    const Wide perTick = static_cast<Wide>(base.sampleRate) * base.microsecondsPerQuarter;
    const Wide ticksScale = static_cast<Wide>(base.ticksPerQuarter) * 1000000;
    const Wide twiceAhead = std::clamp<Wide>(2 * (perTick - ticksScale), 0, perTick);
    const Wide numerator = 2 * static_cast<Wide>(sample) * ticksScale + twiceAhead;
    const Wide denominator = 2 * perTick;
    // Most files fit in 64 bits, where the division costs a fraction of a wide one.
    constexpr Wide narrow = std::numeric_limits<std::uint64_t>::max();
    const Wide ticks = numerator <= narrow && denominator <= narrow
                           ? static_cast<Wide>(static_cast<std::uint64_t>(numerator) /
                                               static_cast<std::uint64_t>(denominator))
                           : numerator / denominator;
    return static_cast<std::int64_t>(std::min<Wide>(ticks, maxTick));
}

/// The tick nearest to a length. A length that is not a positive number ends the tracks
/// at the last event.
std::int64_t TickOfSeconds(const TimeValueSeconds& length, const FileTimeBase& base) {
    if (!std::isfinite(length.seconds))
        return 0;
    return ClampTick(std::round(static_cast<double>(length.seconds) * base.ticksPerQuarter * 1.0e6 /
                                static_cast<double>(base.microsecondsPerQuarter)));
}

/// Counts the notes sounding per channel and pitch, so that none is left hanging, and keeps
/// the tick of each key's latest note-on, so that no note ends on the tick it starts.
class SoundingNotes {
public:
    SoundingNotes() {
        for (auto& channel : _lastOnTick)
            channel.fill(-1);
    }

    /// The tick an event given at tick belongs at: a note-off on its key's latest note-on tick goes
    /// on the next one. A reader that puts note-offs ahead of note-ons within a tick (JUCE's does)
    /// would end nothing with it, and the note would sound on. Any other event stays at its tick.
    std::int64_t tickOf(const std::uint8_t* bytes, std::int64_t tick) const {
        if (!isNoteOff(bytes))
            return tick;
        const std::int64_t noteOn = _lastOnTick[bytes[0] & 0x0F][bytes[1]];
        return noteOn >= tick ? std::min(noteOn + 1, maxTick) : tick;
    }

    void track(const std::uint8_t* bytes, std::int64_t tick) {
        const std::uint8_t kind = bytes[0] & 0xF0;
        if (kind != 0x80 && kind != 0x90)
            return;
        const int channel = bytes[0] & 0x0F;
        int& notes = _counts[channel][bytes[1]];
        if (!isNoteOff(bytes)) {
            ++notes;
            _lastOnTick[channel][bytes[1]] = tick;
        } else if (notes > 0) {
            --notes;
        }
    }

    /// The first tick at or after tick where every note still sounding can end.
    std::int64_t endTickFrom(std::int64_t tick) const {
        for (int channel = 0; channel < 16; ++channel)
            for (int pitch = 0; pitch < 128; ++pitch)
                if (_counts[channel][pitch] > 0 && _lastOnTick[channel][pitch] >= tick)
                    tick = std::min(_lastOnTick[channel][pitch] + 1, maxTick);
        return tick;
    }

    /// A note-off (velocity 0) for every note still sounding, channels and pitches in
    /// ascending order.
    template <typename Track>
    void endAll(Track& track, std::int64_t tick) const {
        for (int channel = 0; channel < 16; ++channel)
            for (int pitch = 0; pitch < 128; ++pitch)
                for (int i = 0; i < _counts[channel][pitch]; ++i) {
                    const std::uint8_t noteOff[] = {static_cast<std::uint8_t>(0x80 | channel),
                                                    static_cast<std::uint8_t>(pitch), 0};
                    track.event(tick, noteOff, sizeof noteOff);
                }
    }

private:
    static bool isNoteOff(const std::uint8_t* bytes) {
        const std::uint8_t kind = bytes[0] & 0xF0;
        return kind == 0x80 || (kind == 0x90 && bytes[2] == 0);
    }

    std::array<std::array<int, 128>, 16> _counts{};
    /// -1 for a key never struck.
    std::array<std::array<std::int64_t, 128>, 16> _lastOnTick{};
};

/// The bytes of one track chunk: each event after its delta time, a channel message in
/// running status after one of the same status, a SysEx with its length after F0.
/// Events are given in tick order.
class TrackWriter {
public:
    void event(std::int64_t tick, const std::uint8_t* data, std::size_t size) {
        writeVariableLength(static_cast<std::uint32_t>(std::max<std::int64_t>(0, tick - _lastTick)));
        _lastTick = tick;
        const std::uint8_t status = data[0];
        if (status == _lastStatus && status < 0xF0 && size > 1 && _events > 0) {
            ++data;
            --size;
        } else if (status == 0xF0) {
            _bytes.push_back(status);
            ++data;
            --size;
            writeVariableLength(static_cast<std::uint32_t>(size));
        }
        // Most events are two or three bytes, which a range insert copies slowly.
        if (size <= 3) {
            for (std::size_t i = 0; i < size; ++i)
                _bytes.push_back(data[i]);
        } else {
            _bytes.insert(_bytes.end(), data, data + size);
        }
        _lastStatus = status;
        ++_events;
    }

    void meta(std::int64_t tick, std::initializer_list<std::uint8_t> bytes) {
        event(tick, bytes.begin(), bytes.size());
    }

    void appendChunkTo(std::vector<std::uint8_t>& file) const {
        appendChunkHeadTo(file);
        file.insert(file.end(), _bytes.begin(), _bytes.end());
    }

    /// The chunk's head alone, for a chunk whose bytes are written where they lie.
    void appendChunkHeadTo(std::vector<std::uint8_t>& file) const {
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        appendBigEndian(file, static_cast<std::uint32_t>(_bytes.size()), 4);
    }

    const std::vector<std::uint8_t>& bytes() const { return _bytes; }

    void reserve(std::size_t bytes) { _bytes.reserve(bytes); }

    static void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(value >> shift));
    }

private:
    void writeVariableLength(std::uint32_t value) {
        std::uint8_t groups[5];
        int count = 0;
        do {
            groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        while (count > 1)
            _bytes.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
        _bytes.push_back(groups[0]);
    }

    std::vector<std::uint8_t> _bytes;
    std::int64_t _lastTick = 0;
    std::uint8_t _lastStatus = 0;
    std::size_t _events = 0;
};

juce::File FileAt(const std::string& path) {
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
}

/// Writes into a hidden file beside the target and moves it into place, so that no
/// partial file is ever left at the path.
bool WriteFileReplacing(const std::string& path, const std::vector<std::uint8_t>& head,
                        const std::vector<std::uint8_t>& body) {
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
        if (!out.openedOk() || !out.write(head.data(), head.size()) || !out.write(body.data(), body.size()))
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

/// A sample time kept exactly: whole samples and a fraction of one.
class ExactSampleTime {
public:
    /// Moves on by so many ticks of so many samples each.
    void advance(std::int64_t ticks, const Fraction& samplesPerTick) {
        const Wide product = static_cast<Wide>(ticks) * samplesPerTick.num;
        const Wide rest = product % samplesPerTick.den;
        Wide common = 0;
        Wide part = 0;
        const Wide divisor = GreatestCommonDivisor(_part.den, samplesPerTick.den);
        if (_part.den / divisor <= maxDenominator / samplesPerTick.den) {
            common = _part.den / divisor * samplesPerTick.den;
            part = _part.num * (common / _part.den);
        } else {
            // Only a long chain of unlike tempos gets here. The fraction is rounded up
            // to a grid far below a sample that still holds every step of this rate.
            common = samplesPerTick.den;
            while (common <= maxDenominator / 2)
                common *= 2;
            part = (_part.num * common + _part.den - 1) / _part.den;
        }
        part += rest * (common / samplesPerTick.den);
        _whole = std::min(_whole + product / samplesPerTick.den + part / common, maxWhole);
        _part = Fraction::Of(part % common, common);
    }

    /// The first sample at or after the time: the writer's tick of that sample is the
    /// tick the time came from.
    TimeValueSampleIndex roundedUp() const {
        const Wide samples = _whole + (_part.num > 0 ? 1 : 0);
        return {static_cast<std::int32_t>(std::min<Wide>(samples, std::numeric_limits<std::int32_t>::max()))};
    }

private:
    static constexpr Wide maxDenominator = Wide{1} << 62;
    static constexpr Wide maxWhole = Wide{1} << 62;

    Wide _whole = 0;
    Fraction _part;
};

/// Ticks to sample times through a file's division and tempo map.
class TickConverter {
public:
    /// False when the division means nothing. The tempo map is that of the events from
    /// first up to, not including, last.
    bool setUp(const StandardMIDIFile& file, std::size_t first, std::size_t last) {
        const int division = file.division;
        if ((division & 0x8000) == 0) {
            if (division == 0)
                return false;
            collectTempoMap(file, division, first, last);
            return true;
        }
        // SMPTE: frames per second in the high byte (negated), ticks per frame below;
        // 29 stands for 30 drop-frame, 30000 / 1001 frames per second.
        const int framesPerSecond = -static_cast<std::int8_t>(division >> 8);
        const int ticksPerFrame = division & 0xFF;
        if (framesPerSecond <= 0 || ticksPerFrame == 0)
            return false;
        const Wide ticksPerSecond =
            framesPerSecond == 29 ? Wide{30000} * ticksPerFrame : Wide{framesPerSecond} * ticksPerFrame;
        _stretches.push_back(
            {0, Fraction::Of(Wide{readSampleRate} * (framesPerSecond == 29 ? 1001 : 1), ticksPerSecond), {}});
        return true;
    }

    TimeValueSampleIndex toSampleIndex(std::int64_t fileTick) const {
        const std::int64_t tick = ClampedTick(fileTick);
        // The last stretch starting at or before the tick.
        const auto after = std::upper_bound(_stretches.begin(), _stretches.end(), tick,
                                            [](std::int64_t t, const Stretch& s) { return t < s.start; });
        const Stretch& stretch = *(after - 1);
        ExactSampleTime time = stretch.time;
        time.advance(tick - stretch.start, stretch.samplesPerTick);
        return time.roundedUp();
    }

private:
    /// From its start tick on, until the next one, every tick lasts so many samples.
    struct Stretch {
        std::int64_t start;
        Fraction samplesPerTick;
        ExactSampleTime time;
    };

    static std::int64_t ClampedTick(std::int64_t tick) {
        return std::clamp<std::int64_t>(tick, 0, 1'000'000'000'000'000);
    }

    /// Tempo events by tick; at one tick the last one read holds.
    void collectTempoMap(const StandardMIDIFile& file, int ticksPerQuarter, std::size_t first,
                         std::size_t last) {
        std::vector<std::pair<std::int64_t, std::int64_t>> tempi;
        for (std::size_t i = first; i < last; ++i) {
            const StandardMIDIFile::Event& event = file.events[i];
            const std::uint8_t* d = file.bytesOf(event);
            if (event.size < 5 || d[0] != 0xFF || d[1] != 0x51)
                continue;
            tempi.emplace_back(ClampedTick(event.tick),
                               (std::int64_t{d[2]} << 16) | (std::int64_t{d[3]} << 8) | d[4]);
        }
        std::stable_sort(tempi.begin(), tempi.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });

        // The stated whole microseconds, as every other reader takes them.
        const auto samplesPerTick = [ticksPerQuarter](std::int64_t microseconds) {
            return Fraction::Of(Wide{readSampleRate} * microseconds, Wide{ticksPerQuarter} * 1000000);
        };
        _stretches.push_back({0, samplesPerTick(defaultMicrosecondsPerQuarter), {}});
        for (const auto& [tick, microseconds] : tempi) {
            const Fraction rate = samplesPerTick(microseconds);
            Stretch& last = _stretches.back();
            if (tick == last.start) {
                last.samplesPerTick = rate;
            } else if (rate.num != last.samplesPerTick.num || rate.den != last.samplesPerTick.den) {
                ExactSampleTime time = last.time;
                time.advance(tick - last.start, last.samplesPerTick);
                _stretches.push_back({tick, rate, time});
            }
        }
    }

    std::vector<Stretch> _stretches;
};

/// A raw element a track can hold: one complete channel message or SysEx. Anything else would
/// change how a reader parses the rest of the track: a lone FF (system reset) reads as a meta
/// event, a lone F7 as an escape whose length is the next event's delta, a leading data byte as
/// running status, a short message takes the next event's bytes.
/// A track has no bare form for system common and realtime messages either: a reader that
/// follows the grammar loses its place on them. They are left out rather than escaped (F7): they
/// drive a live link, not a timeline, and some readers take F7 for a message of its own and its
/// length for the next delta, moving every later event.
bool IsWritable(const MIDIRawData& bytes) {
    return IsCompleteMIDIMessage(bytes) && bytes[0] <= 0xF0;
}

/// A writable raw element at its sample.
struct Event {
    std::int64_t sample;
    const MIDIRawData* bytes;
};

/// The writable elements by sample rather than by tick, so that a note-off given before its
/// note-on but later in time still follows it when both fall on one tick; at one sample in the
/// order given.
std::vector<Event> WritableInSampleOrder(const std::vector<MIDI::RawDataElement>& raw) {
    std::vector<Event> events;
    events.reserve(raw.size());
    for (const MIDI::RawDataElement& element : raw)
        if (IsWritable(element.rawData))
            events.push_back({SampleOf(element.time), &element.rawData});
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.sample < b.sample; });
    return events;
}

/// The second track, laid out as its events come, in sample order: each at its tick, a note-off
/// on its key's note-on tick moved to the next tick and every later message of its channel no
/// earlier, the notes still sounding ended at the end.
class EventTrack {
public:
    EventTrack(const FileTimeBase& base, std::size_t reservedBytes) : _base(base) {
        _track.reserve(reservedBytes);
    }

    /// A writable event at a sample no earlier than the last one's. The bytes are copied, so they
    /// need to live for the call only.
    void add(std::int64_t sample, const std::uint8_t* bytes, std::size_t size) {
        // Events come in runs at one sample; its tick costs a wide division.
        if (sample != _lastSample) {
            _lastSample = sample;
            _lastGiven = TickOfSample(sample, _base);
        }
        const std::int64_t given = _lastGiven;
        writeMovedUpTo(given);
        if (bytes[0] == 0xF0) {
            _track.event(given, bytes, size);
            _lastTick = std::max(_lastTick, given);
            return;
        }
        // A channel keeps the order played: what follows a moved message of its channel goes no
        // earlier (a note struck again, a pedal pressed right after the release, a program change
        // after a strike, an expression after a reset of the controllers).
        const int channel = bytes[0] & 0x0F;
        const std::int64_t tick = _sounding.tickOf(bytes, std::max(given, _channelFrom[channel]));
        _channelFrom[channel] = tick;
        _sounding.track(bytes, tick);
        if (tick == given) {
            _track.event(tick, bytes, size);
        } else {
            // A channel message is two or three bytes. A key struck again within a tick moves a
            // tick further each time, so the moved ones of other channels may lie before.
            Moved moved{tick, size, {bytes[0], bytes[1], size > 2 ? bytes[2] : std::uint8_t{0}}};
            _moved.insert(std::upper_bound(_moved.begin() + static_cast<std::ptrdiff_t>(_movedFirst),
                                           _moved.end(), tick,
                                           [](std::int64_t t, const Moved& m) { return t < m.tick; }),
                          moved);
        }
        _lastTick = std::max(_lastTick, tick);
    }

    /// Ends the track at the later of the length and the last event, every note still sounding
    /// ended there; gives the end's tick.
    std::int64_t finish(const TimeValueSeconds& length) {
        writeMovedUpTo(maxTick);
        const std::int64_t endTick = _sounding.endTickFrom(std::max(TickOfSeconds(length, _base), _lastTick));
        _sounding.endAll(_track, endTick);
        _track.meta(endTick, {0xFF, 0x2F, 0x00});
        return endTick;
    }

    const TrackWriter& track() const { return _track; }

private:
    struct Moved {
        std::int64_t tick;
        std::size_t size;
        std::array<std::uint8_t, 3> bytes;
    };

    // Events moved to a later tick go first there, in the order given: a note-off ahead of its
    // key struck again.
    void writeMovedUpTo(std::int64_t tick) {
        if (_moved.empty())
            return;
        for (; _movedFirst < _moved.size() && _moved[_movedFirst].tick <= tick; ++_movedFirst)
            _track.event(_moved[_movedFirst].tick, _moved[_movedFirst].bytes.data(),
                         _moved[_movedFirst].size);
        if (_movedFirst == _moved.size()) {
            _moved.clear();
            _movedFirst = 0;
        }
    }

    FileTimeBase _base;
    TrackWriter _track;
    SoundingNotes _sounding;
    /// Per channel, the tick of its latest message: none given later goes ahead of it.
    std::array<std::int64_t, 16> _channelFrom{};
    /// By tick, from _movedFirst on; those before it are written.
    std::vector<Moved> _moved;
    std::size_t _movedFirst = 0;
    std::int64_t _lastTick = 0;
    std::int64_t _lastSample = -1;
    std::int64_t _lastGiven = 0;
};

/// Ends the second track and writes the file: the tempo map in the first track, where readers of
/// type 1 files look for it, and both tracks ending on one tick.
std::int32_t WriteTracks(EventTrack& events, const FileTimeBase& base, const TimeValueSeconds& length,
                         const std::string& path) {
    const std::int64_t endTick = events.finish(length);
    const auto quarter = static_cast<std::uint32_t>(base.microsecondsPerQuarter);
    TrackWriter track0;
    track0.meta(0, {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(quarter >> 16),
                    static_cast<std::uint8_t>(quarter >> 8), static_cast<std::uint8_t>(quarter)});
    // Denominator 4 (as a power of two), 24 MIDI clocks per click, 8 32nd notes per
    // quarter note.
    track0.meta(0, {0xFF, 0x58, 0x04, static_cast<std::uint8_t>(base.numerator), 2, 24, 8});
    track0.meta(endTick, {0xFF, 0x2F, 0x00});

    // Type 1, two tracks; the second track's bytes are written from where they lie.
    std::vector<std::uint8_t> head{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2};
    TrackWriter::appendBigEndian(head, static_cast<std::uint32_t>(base.ticksPerQuarter), 2);
    track0.appendChunkTo(head);
    events.track().appendChunkHeadTo(head);
    return WriteFileReplacing(path, head, events.track().bytes()) ? MIDIFileIO::resultOK
                                                                  : MIDIFileIO::resultFailed;
}

/// The channel messages of a live stream in the order a file plays them, handed to emit one at
/// a time in time order: the stream's own order within a sample, so that a note-on given before
/// a program change, controller or bend of its sample sounds without it. A whole note's end goes
/// at its end ahead of every element of that sample, so that a note struck again there starts
/// after it and a pedal pressed there does not hold it, or, for a note that ends where it starts,
/// right after the first note-on element like its start (port, channel, pitch, velocity) that no
/// other such note took.
/// A whole note's start is in the stream as a note-on element already.
template <typename Emit>
void ForEachInStreamOrder(const MIDI::LiveStream& live, Emit&& emit) {
    using namespace MIDI;
    const auto earlier = [](const MixedElement& a, const MixedElement& b) {
        return a.time.sampleIndex < b.time.sampleIndex;
    };
    const auto endOf = [&](const MixedElement& note) {
        return note.length < 0 ? note.time : note.time + TimeValueSampleIndex{note.length};
    };

    // The ends waiting, earliest first and at one time in stream order: the notes sounding at a
    // time rather than all of them. A note's end joins when its sample is reached, or at once
    // for an end that wrapped around before its start.
    using End = std::pair<std::int32_t, std::size_t>;
    std::priority_queue<End, std::vector<End>, std::greater<End>> ends;
    // A capture's stream comes in time order already; only another needs an order of its own.
    bool inOrder = true;
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (i > 0 && earlier(live[i], live[i - 1]))
            inOrder = false;
        if (live[i].message.holds<FullNote>() && endOf(live[i]).sampleIndex < live[i].time.sampleIndex)
            ends.push({endOf(live[i]).sampleIndex, i});
    }
    std::vector<std::size_t> order;
    if (!inOrder) {
        order.resize(live.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return earlier(live[a], live[b]); });
    }
    const auto at = [&](std::size_t k) { return inOrder ? k : order[k]; };

    const auto noteOff = [&](std::size_t wholeNote, const TimeValueSampleIndex& time) {
        NoteOff off;
        ConvertNoteMessage(off, live[wholeNote].message.get<FullNote>());
        return DiscreteElement{DiscreteMessageVariant::Of(off), time, live[wholeNote].port};
    };
    const auto soundingNoteOn = [&](std::size_t i) {
        return live[i].message.holds<NoteOn>() && live[i].message.get<NoteOn>().velocity > 0;
    };
    const auto endsUpTo = [&](std::int64_t time) {
        for (; !ends.empty() && ends.top().first <= time; ends.pop())
            emit(noteOff(ends.top().second, TimeValueSampleIndex{ends.top().first}));
    };

    // The instant end each note-on element of a sample gives, by its place in the sample.
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> instantEnd;
    for (std::size_t first = 0; first < live.size();) {
        const std::int32_t time = live[at(first)].time.sampleIndex;
        std::size_t last = first + 1;
        while (last < live.size() && live[at(last)].time.sampleIndex == time)
            ++last;
        // The notes that end here go first: the stream does not say where in the sample a release
        // came, and a pedal pressed at a release's sample (every beat of a quantised region) would
        // otherwise hold the note; ending first is never worse for a pedal lifted there.
        endsUpTo(time);
        // Most samples hold no note that ends where it starts.
        instantEnd.clear();
        for (std::size_t k = first; k < last; ++k) {
            const std::size_t w = at(k);
            const MixedElement& note = live[w];
            if (!note.message.holds<FullNote>())
                continue;
            const TimeValueSampleIndex end = endOf(note);
            if (end.sampleIndex < time)
                continue;
            if (end == note.time) {
                if (instantEnd.empty())
                    instantEnd.assign(last - first, none);
                NoteOn start;
                ConvertNoteMessage(start, note.message.get<FullNote>());
                std::size_t like = first;
                for (; like < last; ++like) {
                    const std::size_t i = at(like);
                    if (soundingNoteOn(i) && instantEnd[like - first] == none && live[i].port == note.port &&
                        live[i].message.get<NoteOn>() == start)
                        break;
                }
                if (like != last) {
                    instantEnd[like - first] = w;
                    continue;
                }
            }
            ends.push({end.sampleIndex, w});
        }

        for (std::size_t k = first; k < last; ++k) {
            const std::size_t i = at(k);
            if (soundingNoteOn(i)) {
                endsUpTo(time);
                emit(DiscreteElement{DiscreteMessageVariant::Of(live[i].message.get<NoteOn>()), live[i].time,
                                     live[i].port});
                if (!instantEnd.empty() && instantEnd[k - first] != none)
                    emit(noteOff(instantEnd[k - first], live[i].time));
            } else if (!live[i].message.holds<FullNote>()) {
                DiscreteElement element;
                ConvertElement(element, live[i]);
                emit(element);
            }
        }
        endsUpTo(time);
        first = last;
    }
    endsUpTo(std::numeric_limits<std::int32_t>::max());
}

/// Hands each raw element the converter makes straight to the track, none kept. The channel
/// messages come in time order; the elements made ahead (in sample order) go in after those of
/// their sample, as a stable sort of all of them by sample would put them.
class TrackSink final : public MessageConverter::RawSink {
public:
    TrackSink(EventTrack& track, const std::vector<Event>& later) : _track(track), _later(later) {}

    void take(const MIDIRawData& bytes, TimeValueSampleIndex time, std::uint32_t /*port*/) override {
        const std::int64_t sample = SampleOf(time);
        addLaterBefore(sample);
        if (IsWritable(bytes))
            _track.add(sample, bytes.data(), bytes.size());
    }

    void finish() { addLaterBefore(std::numeric_limits<std::int64_t>::max()); }

private:
    void addLaterBefore(std::int64_t sample) {
        for (; _next < _later.size() && _later[_next].sample < sample; ++_next)
            _track.add(_later[_next].sample, _later[_next].bytes->data(), _later[_next].bytes->size());
    }

    EventTrack& _track;
    const std::vector<Event>& _later;
    std::size_t _next = 0;
};

/// The live stream's channel messages in stream order, then the system common, realtime and
/// SysEx messages of the tuple, if any, written by time. The converter turns each message into
/// bytes as the track takes it, so that no message is kept as a raw element of its own.
std::int32_t WriteInStreamOrder(MessageConverter& converter, const MIDI::LiveStream& live,
                                const MIDI::AllMessageTuple* tuple, const std::string& path,
                                const TimeValueSeconds& length, const TimeSetup& timeSetup) {
    const FileTimeBase base = MakeFileTimeBase(timeSetup);
    std::vector<MIDI::RawDataElement> other;
    std::size_t otherBytes = 0;
    if (tuple != nullptr) {
        converter.pushSystemCommonStream(tuple->systemCommon);
        converter.pushRealtimeStream(tuple->realtime);
        converter.pushRawSysExStream(tuple->rawSysEx);
        converter.takeRawDataStream(other);
        for (const MIDI::RawDataElement& element : other)
            otherBytes += element.rawData.size() + 8;
    }
    const std::vector<Event> later = WritableInSampleOrder(other);

    // Room for a delta and a message of three bytes per element of the stream, which a capture
    // seldom passes; a track that needs more grows.
    EventTrack track(base, live.size() * 5 + otherBytes + 32);
    TrackSink sink(track, later);
    {
        // Set back however the conversion ends, since the track may throw.
        struct Unset {
            MessageConverter& converter;
            ~Unset() { converter.setRawSink(nullptr); }
        } unset{converter};
        converter.setRawSink(&sink);
        ForEachInStreamOrder(
            live, [&](const MIDI::DiscreteElement& element) { converter.pushDiscreteElement(element); });
    }
    sink.finish();
    return WriteTracks(track, base, length, path);
}

} // namespace

std::int32_t MIDIFileIO::WriteStreamToFile(const std::vector<MIDI::RawDataElement>& raw,
                                           const std::string& path, const TimeValueSeconds& length,
                                           const TimeSetup& timeSetup) {
    const FileTimeBase base = MakeFileTimeBase(timeSetup);
    EventTrack track(base, raw.size() * 4 + 32);
    for (const Event& event : WritableInSampleOrder(raw))
        track.add(event.sample, event.bytes->data(), event.bytes->size());
    return WriteTracks(track, base, length, path);
}

std::int32_t MIDIFileIO::WriteStreamToFile(const MIDI::LiveStream& stream, const std::string& path,
                                           const TimeValueSeconds& length, const TimeSetup& timeSetup) {
    return WriteInStreamOrder(_streamIO.getConverter(), stream, nullptr, path, length, timeSetup);
}

std::int32_t MIDIFileIO::WriteStreamToFile(const MIDI::AllMessageTuple& tuple, const std::string& path,
                                           const TimeValueSeconds& length, const TimeSetup& timeSetup) {
    return WriteInStreamOrder(_streamIO.getConverter(), tuple.liveStream, &tuple, path, length, timeSetup);
}

std::int32_t MIDIFileIO::ReadStreamFromFile(std::vector<MIDI::RawDataElement>& raw, const std::string& path) {
    if (path.empty())
        return resultFailed;
    juce::FileInputStream in(FileAt(path));
    juce::MemoryBlock bytes;
    if (!in.openedOk() || in.readIntoMemoryBlock(bytes, maxFileBytes) == 0)
        return resultFailed;
    // Read by hand rather than through juce::MidiFile, which reorders the events at one
    // tick (note-offs first) and so would end a note of length 0 before it starts.
    StandardMIDIFile file;
    if (!ReadStandardMIDIFile(static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize(), file))
        return resultFailed;
    if (file.trackCount < 1)
        return resultNoTrack;
    // The patterns of a type 2 file each have a tempo map of their own, from their own
    // time 0; the tracks of the other types share one. A track's events lie together.
    const bool patterns = file.format == 2;
    const std::vector<StandardMIDIFile::Event>& events = file.events;
    TickConverter ticks;
    if (!ticks.setUp(file, 0, events.size()))
        return resultFailed;

    std::vector<MIDI::RawDataElement> result;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const StandardMIDIFile::Event& event = events[i];
        if (patterns && (i == 0 || events[i - 1].track != event.track)) {
            std::size_t last = i;
            while (last < events.size() && events[last].track == event.track)
                ++last;
            ticks = TickConverter();
            ticks.setUp(file, i, last);
        }
        const std::uint8_t* data = file.bytesOf(event);
        if (event.size < 2 || data[0] == 0xFF)
            continue;
        MIDI::RawDataElement element;
        element.rawData.assign(data, data + event.size);
        element.time = ticks.toSampleIndex(event.tick);
        element.port = 0;
        result.push_back(std::move(element));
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
