#pragma once

#include "midi/Elements.h"
#include "midi/StreamIO.h"
#include "midi/Streams.h"
#include "midi/TimeValues.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sp {

/// Writes captured MIDI as a Standard MIDI File and reads such a file back.
///
/// A written file is of type 1 with two tracks: track 0 holds the tempo and the time
/// signature at tick 0 and its end of track; track 1 holds the events in time order, at
/// one sample in the order given, and its end of track. Ticks per quarter note, tempo and
/// numerator come from the time setup. The tempo event states whole microseconds per
/// quarter note, and ticks are counted at that stated tempo: an event lies on the tick
/// nearest to samples * ticksPerQuarter * 1e6 / (sampleRate * microsecondsPerQuarter)
/// (rounding up less far where a tick lasts under two samples, so that the sample a reader
/// gives a tick is written on that tick again).
/// A note-off that would fall on the tick of its key's latest note-on goes on the next tick,
/// ahead of what else lies there: readers that put note-offs first within a tick would
/// otherwise end nothing with it. No later event of that key and channel goes ahead of it: a
/// note struck again follows it there, so that the key is never struck while it sounds and
/// every reader ends the same note with each note-off, whether it takes the earliest note
/// sounding, the latest, or ends one where the key is struck again. Nor does any other message of
/// its channel given after it: a channel keeps the order played, so every note meets the pedals
/// and programs it met (a pedal pressed right after the release would hold the note, a program
/// change after a strike would sound in it). Other channels do not move. A key struck n times
/// within one tick takes n ticks. Both tracks end at the later of the length and the last event
/// (one tick after a note that starts there), and every note still sounding there is ended there.
///
/// The stream forms write the stream's channel messages in its own order within a sample,
/// each whole note's end at its end ahead of them (a stream does not say where in its sample a
/// release came; a pedal pressed there must not hold the note), then the tuple's SysEx;
/// the bytes come from the writer's own StreamIO converter: use a new writer for every file.
class MIDIFileIO {
public:
    static constexpr std::int32_t resultOK = 0;
    /// The file could not be written or read.
    static constexpr std::int32_t resultFailed = 2;
    /// The file holds no track.
    static constexpr std::int32_t resultNoTrack = 3;

    /// Writes every raw element that is one complete channel message or SysEx; system
    /// common and realtime messages are left out, and the port is not written. Nothing is
    /// left at the path when writing fails.
    std::int32_t WriteStreamToFile(const std::vector<MIDI::RawDataElement>& raw, const std::string& path,
                                   const TimeValueSeconds& length, const TimeSetup& timeSetup);
    std::int32_t WriteStreamToFile(const MIDI::LiveStream& stream, const std::string& path,
                                   const TimeValueSeconds& length, const TimeSetup& timeSetup);
    std::int32_t WriteStreamToFile(const MIDI::AllMessageTuple& tuple, const std::string& path,
                                   const TimeValueSeconds& length, const TimeSetup& timeSetup);

    /// Replaces raw by the events of every track, track after track and each track in the
    /// file's order (also at one tick), at sample times of the default time setup (44100 Hz)
    /// through the file's own division and tempo map (each pattern's own in a type 2 file,
    /// from its own time 0; tempo events taken at the whole microseconds they state), port 0.
    /// Each event lands on the first sample at or after its time, so that writing the elements
    /// again at 44100 Hz, the file's tick rate and its tempo puts each event back on its tick,
    /// but for these: a note-off on the tick of its key's latest note-on (on its channel, in the
    /// order read) goes on the next tick, and every later message of its channel no earlier (a
    /// note struck again on that tick follows it); where the tempo changes, events keep their
    /// times rather than their ticks (the writer states one tempo); ticks finer than samples merge
    /// into the last tick of their sample; events past sample 2^31 - 1 (13.5 hours) land on it;
    /// the writer puts events past tick 0x0FFFFFFF on that tick (at 32767 ticks per quarter and
    /// 120 bpm it lies 68.3 minutes in, so an event read at 72.5 minutes is written 4.2 minutes
    /// early). The writer leaves out system common and realtime messages and ends the notes still
    /// sounding. Meta events and events shorter than two bytes are skipped. On failure raw is left
    /// as it was.
    std::int32_t ReadStreamFromFile(std::vector<MIDI::RawDataElement>& raw, const std::string& path);
    /// Stores the converted events, or an empty stream when the file cannot be read.
    std::int32_t ReadStreamFromFile(MIDI::LiveStream& stream, const std::string& path);
    std::int32_t ReadStreamFromFile(MIDI::AllMessageTuple& tuple, const std::string& path);

private:
    StreamIO _streamIO;
};

} // namespace sp
