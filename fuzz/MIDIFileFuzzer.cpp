// Standard MIDI Files of any bytes read, written and read again.
//
// Checks: a failed read leaves the caller's stream as it was; what a read gives is two bytes or
// more, no meta event, at no time before 0. Written and read back, every complete channel
// message and SysEx read is there again (notes still sounding at the end are ended; system
// common messages have no place in a track), each one a well-formed message in time order, no
// note ends on the tick it starts, each channel's messages come in the order read across every
// move, the notes sounding at each pedal change are those of the stream read, and no key is struck
// while it sounds unless it was so read. The live stream the reader makes, written in its stream
// form, keeps each channel's order as a file plays the stream (each note's end first at its
// sample) and the notes sounding at each pedal change. A file this writer wrote, read and written
// again keeps every event where it was (at the largest sample, where the reader puts every later
// tick, in any order).

#include "FuzzCheck.h"
#include "support/MIDIBytes.h"

#include "midi/MIDIFileIO.h"
#include "midi/StreamIO.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using fuzzsupport::check;
using Raw = std::vector<sp::MIDI::RawDataElement>;

// One scratch folder per process, removed at exit.
const std::filesystem::path& scratch() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("tessolvik-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] { std::filesystem::remove_all(scratch()); });
        return path;
    }();
    return folder;
}

std::string describe(const Raw& raw) {
    std::string text;
    for (const sp::MIDI::RawDataElement& element : raw)
        text +=
            "[" + std::to_string(element.time.sampleIndex) + ": " + testsupport::hex(element.rawData) + "] ";
    return text;
}

// What a track can hold: a complete channel message or SysEx.
bool isWritable(const sp::MIDI::RawDataElement& element) {
    return testsupport::malformation(element).empty() && element.rawData[0] <= 0xF0;
}

// Sorted byte strings, to compare messages regardless of order.
std::vector<sp::MIDIRawData> sortedBytes(const Raw& raw, bool writableOnly) {
    std::vector<sp::MIDIRawData> bytes;
    for (const sp::MIDI::RawDataElement& element : raw)
        if (!writableOnly || isWritable(element))
            bytes.push_back(element.rawData);
    std::sort(bytes.begin(), bytes.end());
    return bytes;
}

/// A raw or a live stream written and read back.
template <typename Stream>
Raw writeAndRead(const Stream& stream, const std::string& name) {
    const std::string path = (scratch() / name).string();
    sp::MIDIFileIO writer;
    check(writer.WriteStreamToFile(stream, path, sp::TimeValueSeconds{0.0f}, sp::TimeSetup{}) ==
              sp::MIDIFileIO::resultOK,
          "any stream read is written");
    Raw read;
    sp::MIDIFileIO reader;
    check(reader.ReadStreamFromFile(read, path) == sp::MIDIFileIO::resultOK, "a written file reads");
    return read;
}

// The events at the largest sample sorted by their bytes: the reader puts every later tick
// there, so their order tells nothing of their ticks, which the writer's note-off rule may
// have changed.
Raw lastSampleSorted(Raw raw) {
    const auto last = std::stable_partition(raw.begin(), raw.end(), [](const sp::MIDI::RawDataElement& e) {
        return e.time.sampleIndex < std::numeric_limits<std::int32_t>::max();
    });
    std::stable_sort(last, raw.end(),
                     [](const sp::MIDI::RawDataElement& a, const sp::MIDI::RawDataElement& b) {
                         return a.rawData < b.rawData;
                     });
    return raw;
}

// A note-off of velocity 0, as the writer ends the notes still sounding.
bool isEndingNoteOff(const sp::MIDIRawData& bytes) {
    return bytes.size() == 3 && (bytes[0] & 0xF0) == 0x80 && bytes[2] == 0;
}

bool isNoteOn(const sp::MIDIRawData& bytes) {
    return bytes.size() == 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] > 0;
}

bool isNoteOff(const sp::MIDIRawData& bytes) {
    return bytes.size() == 3 && ((bytes[0] & 0xF0) == 0x80 || ((bytes[0] & 0xF0) == 0x90 && bytes[2] == 0));
}

// A pedal (64 to 67) or a channel mode message (120 on).
bool isPedalOrMode(const sp::MIDIRawData& bytes) {
    return bytes.size() == 3 && (bytes[0] & 0xF0) == 0xB0 &&
           ((bytes[1] >= 64 && bytes[1] <= 67) || bytes[1] >= 120);
}

using Messages = std::vector<sp::MIDIRawData>;

// Each channel's messages in the order given; with anyRelease a note-off as 8n kk 00 however it
// was sent, since the stream forms write a note's end from its release velocity.
std::vector<Messages> byChannel(const Messages& messages, bool anyRelease) {
    std::vector<Messages> channels(16);
    for (const sp::MIDIRawData& bytes : messages) {
        if (bytes.empty() || bytes[0] < 0x80 || bytes[0] >= 0xF0)
            continue;
        if (anyRelease && isNoteOff(bytes))
            channels[bytes[0] & 0x0F].push_back(
                {static_cast<std::uint8_t>(0x80 | (bytes[0] & 0x0F)), bytes[1], 0});
        else
            channels[bytes[0] & 0x0F].push_back(bytes);
    }
    return channels;
}

// At each pedal or mode message of a channel, the message and the keys sounding there.
std::vector<std::string> soundingAtPedals(const Messages& channel) {
    int sounding[128] = {};
    std::vector<std::string> result;
    for (const sp::MIDIRawData& bytes : channel) {
        if (isNoteOn(bytes)) {
            ++sounding[bytes[1]];
        } else if (isNoteOff(bytes)) {
            if (sounding[bytes[1]] > 0)
                --sounding[bytes[1]];
        } else if (isPedalOrMode(bytes)) {
            std::string text = testsupport::hex(bytes) + " over";
            for (int key = 0; key < 128; ++key)
                if (sounding[key] > 0)
                    text += " " + std::to_string(key) + "x" + std::to_string(sounding[key]);
            result.push_back(text);
        }
    }
    return result;
}

// Per channel the notes sounding at every pedal change are those of the stream played, and the
// messages written are those played in their order, then only the ending note-offs.
void checkChannelOrder(const Messages& played, const Messages& written, bool anyRelease,
                       const std::string& form, const std::string& what) {
    const std::vector<Messages> before = byChannel(played, anyRelease);
    const std::vector<Messages> after = byChannel(written, anyRelease);
    for (int channel = 0; channel < 16; ++channel) {
        const Messages& p = before[static_cast<std::size_t>(channel)];
        const Messages& w = after[static_cast<std::size_t>(channel)];
        const std::string where = form + ", channel " + std::to_string(channel + 1) + ": " + what;
        if (soundingAtPedals(p) != soundingAtPedals(w))
            fuzzsupport::fail("the notes sounding at every pedal change are those of the stream, " + where);
        if (w.size() < p.size() || !std::equal(p.begin(), p.end(), w.begin()) ||
            !std::all_of(w.begin() + static_cast<std::ptrdiff_t>(p.size()), w.end(), isEndingNoteOff))
            fuzzsupport::fail("each channel keeps the order played across every move, " + where);
    }
}

// The live stream the reader makes, written in its stream form and read back: its channel
// messages in the order a file plays them, each note's end first at its sample (a stream does not
// say where in the sample the release came), then the sample's elements in the stream's order.
void checkStreamForm(const Raw& read) {
    sp::StreamIO io;
    const sp::MIDI::LiveStream live = io.convertInputStream(read);
    const Raw written = writeAndRead(live, "stream.mid");

    // A note of length 0 ends right after the first note-on like its start at its sample that no
    // other such note took.
    struct Step {
        std::int64_t time;
        int rank;
        std::size_t index;
        int after;
        sp::MIDIRawData bytes;
    };
    std::vector<Step> steps;
    std::vector<bool> taken(live.size(), false);
    sp::StreamIO bytesOf;
    for (std::size_t i = 0; i < live.size(); ++i) {
        const sp::MIDI::MixedElement& element = live[i];
        check(i == 0 || live[i - 1].time.sampleIndex <= element.time.sampleIndex,
              "the reader's stream is in time order");
        if (!element.message.holds<sp::FullNote>()) {
            for (const sp::MIDI::RawDataElement& converted :
                 bytesOf.convertOutputStream(sp::MIDI::LiveStream{element}))
                steps.push_back({element.time.sampleIndex, 1, i, 0, converted.rawData});
            continue;
        }
        const sp::FullNote& note = element.message.get<sp::FullNote>();
        const sp::MIDIRawData end{static_cast<std::uint8_t>(0x80 | ((note.channel - 1) & 0x0F)), note.pitch,
                                  0};
        check(element.length >= 0, "the reader's notes end at or after their start");
        if (element.length > 0) {
            steps.push_back({std::int64_t{element.time.sampleIndex} + element.length, 0, i, 0, end});
            continue;
        }
        auto like = static_cast<std::size_t>(
            std::lower_bound(live.begin(), live.end(), element.time,
                             [](const sp::MIDI::MixedElement& e, const sp::TimeValueSampleIndex& time) {
                                 return e.time.sampleIndex < time.sampleIndex;
                             }) -
            live.begin());
        for (; like < live.size() && live[like].time == element.time; ++like) {
            if (taken[like] || !live[like].message.holds<sp::NoteOn>() || live[like].port != element.port)
                continue;
            const sp::NoteOn& on = live[like].message.get<sp::NoteOn>();
            if (on.channel == note.channel && on.pitch == note.pitch && on.velocity == note.velocity &&
                on.velocity > 0)
                break;
        }
        check(like < live.size() && live[like].time == element.time,
              "a note of length 0 has its note-on at its sample");
        taken[like] = true;
        steps.push_back({element.time.sampleIndex, 1, like, 1, end});
    }
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) {
        return std::tie(a.time, a.rank, a.index, a.after) < std::tie(b.time, b.rank, b.index, b.after);
    });
    Messages played;
    for (const Step& step : steps)
        played.push_back(step.bytes);
    Messages kept;
    for (const sp::MIDI::RawDataElement& element : written)
        kept.push_back(element.rawData);
    checkChannelOrder(played, kept, true, "a live stream", describe(written));
}

void checkWrittenFile(const Raw& read, const Raw& written) {
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::string fault = testsupport::malformation(written[i]);
        if (!fault.empty())
            fuzzsupport::fail("a written file holds well-formed messages only: " + fault);
        if (i > 0 && written[i].time.sampleIndex < written[i - 1].time.sampleIndex)
            fuzzsupport::fail("a written file holds its events in time order: " + describe(written));
    }
    // Every writable message is there again; what the writer adds ends a sounding note.
    const std::vector<sp::MIDIRawData> expected = sortedBytes(read, true);
    std::vector<sp::MIDIRawData> added;
    const std::vector<sp::MIDIRawData> actual = sortedBytes(written, false);
    std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                        std::back_inserter(added));
    check(actual.size() == expected.size() + added.size(),
          "every complete channel message and SysEx read is written");
    check(std::all_of(added.begin(), added.end(), isEndingNoteOff), "the writer adds only ending note-offs");

    // The keys struck while they sound, in the order the writer takes the events: by sample.
    Raw byTime;
    std::copy_if(read.begin(), read.end(), std::back_inserter(byTime), isWritable);
    std::stable_sort(byTime.begin(), byTime.end(),
                     [](const sp::MIDI::RawDataElement& a, const sp::MIDI::RawDataElement& b) {
                         return a.time.sampleIndex < b.time.sampleIndex;
                     });
    bool struckWhileSounding[16][128] = {};
    {
        int sounding[16][128] = {};
        for (const sp::MIDI::RawDataElement& element : byTime) {
            const sp::MIDIRawData& bytes = element.rawData;
            const std::uint8_t kind = bytes[0] & 0xF0;
            if (kind != 0x80 && kind != 0x90)
                continue;
            int& count = sounding[bytes[0] & 0x0F][bytes[1]];
            if (kind == 0x90 && bytes[2] > 0)
                struckWhileSounding[bytes[0] & 0x0F][bytes[1]] |= count++ > 0;
            else if (count > 0)
                --count;
        }
    }

    // Per channel, the messages come in the order read across every move, each pedal change
    // meeting the notes it met; the ending note-offs come after everything.
    std::vector<sp::MIDIRawData> played;
    for (const sp::MIDI::RawDataElement& element : byTime)
        played.push_back(element.rawData);
    std::vector<sp::MIDIRawData> kept;
    for (const sp::MIDI::RawDataElement& element : written)
        kept.push_back(element.rawData);
    checkChannelOrder(played, kept, false, "a raw stream", describe(written));

    // At the default setup's 23 samples a tick, a tick is one sample read back, up to the largest
    // sample, where the reader puts every later tick.
    int sounding[16][128] = {};
    std::int32_t lastOn[16][128] = {};
    for (const sp::MIDI::RawDataElement& element : written) {
        const sp::MIDIRawData& bytes = element.rawData;
        const std::uint8_t kind = bytes[0] & 0xF0;
        if (kind != 0x80 && kind != 0x90)
            continue;
        int& count = sounding[bytes[0] & 0x0F][bytes[1]];
        if (kind == 0x90 && bytes[2] > 0) {
            if (count > 0 && !struckWhileSounding[bytes[0] & 0x0F][bytes[1]])
                fuzzsupport::fail("no key is struck while it sounds unless it was so read: " +
                                  describe(written));
            ++count;
            lastOn[bytes[0] & 0x0F][bytes[1]] = element.time.sampleIndex;
        } else if (count > 0) {
            --count;
            if (element.time.sampleIndex <= lastOn[bytes[0] & 0x0F][bytes[1]] &&
                element.time.sampleIndex < std::numeric_limits<std::int32_t>::max())
                fuzzsupport::fail("no note ends on the tick it starts: " + describe(written));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = (scratch() / "input.mid").string();
    {
        std::ofstream file(input, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    sp::MIDI::RawDataElement sentinel;
    sentinel.rawData = {0xF8};
    sentinel.time = sp::TimeValueSampleIndex{12345};
    Raw read{sentinel};
    sp::MIDIFileIO reader;
    if (reader.ReadStreamFromFile(read, input) != sp::MIDIFileIO::resultOK) {
        check(read.size() == 1 && read[0].rawData == sentinel.rawData &&
                  read[0].time.sampleIndex == sentinel.time.sampleIndex,
              "a failed read leaves the stream as it was");
        return 0;
    }
    for (const sp::MIDI::RawDataElement& element : read)
        check(element.rawData.size() >= 2 && element.rawData[0] != 0xFF && element.time.sampleIndex >= 0,
              "a read gives events of two bytes or more, no meta event, at no time before 0");

    const Raw once = writeAndRead(read, "once.mid");
    checkWrittenFile(read, once);
    checkStreamForm(read);
    const Raw twice = writeAndRead(once, "twice.mid");
    fuzzsupport::checkEqual(describe(lastSampleSorted(once)), describe(lastSampleSorted(twice)),
                            "a file read and written again keeps every event where it was");
    return 0;
}
