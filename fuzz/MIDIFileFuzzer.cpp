// Standard MIDI Files of any bytes read, written and read again.
//
// Checks: a failed read leaves the caller's stream as it was; what a read gives is two bytes or
// more, no meta event, at no time before 0. Written and read back, every complete channel
// message and SysEx read is there again (notes still sounding at the end are ended; system
// common messages have no place in a track), each one a well-formed message in time order, no
// note ends on the tick it starts, each note meets the pedals of its channel it met, and no key
// is struck while it sounds unless it was so read. A file this writer wrote, read and written
// again keeps every event where it was (at the largest sample, where the reader puts every later
// tick, in any order).

#include "FuzzCheck.h"
#include "support/MIDIBytes.h"

#include "midi/MIDIFileIO.h"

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

Raw writeAndRead(const Raw& raw, const std::string& name) {
    const std::string path = (scratch() / name).string();
    sp::MIDIFileIO writer;
    check(writer.WriteStreamToFile(raw, path, sp::TimeValueSeconds{0.0f}, sp::TimeSetup{}) ==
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

    // Per channel, its pedals and mode messages come in the order read, and each note-on and
    // note-off after as many of them as it was read after: each note meets the pedals it met. The
    // ending note-offs come after everything.
    using Step = std::pair<sp::MIDIRawData, std::size_t>;
    const auto pedalSteps = [](const Raw& raw, int channel, std::vector<sp::MIDIRawData>& pedals,
                               std::vector<std::vector<Step>>& keys) {
        keys.assign(128, {});
        for (const sp::MIDI::RawDataElement& element : raw) {
            const sp::MIDIRawData& bytes = element.rawData;
            const std::uint8_t kind = bytes[0] & 0xF0;
            if ((bytes[0] & 0x0F) != channel || bytes.size() != 3)
                continue;
            if (kind == 0x80 || kind == 0x90)
                keys[bytes[1]].push_back({bytes, pedals.size()});
            else if (kind == 0xB0 && ((bytes[1] >= 64 && bytes[1] <= 67) || bytes[1] >= 120))
                pedals.push_back(bytes);
        }
    };
    for (int channel = 0; channel < 16; ++channel) {
        std::vector<sp::MIDIRawData> pedalsRead;
        std::vector<sp::MIDIRawData> pedalsWritten;
        std::vector<std::vector<Step>> keysRead;
        std::vector<std::vector<Step>> keysWritten;
        pedalSteps(byTime, channel, pedalsRead, keysRead);
        pedalSteps(written, channel, pedalsWritten, keysWritten);
        bool kept = pedalsRead == pedalsWritten;
        for (int key = 0; key < 128 && kept; ++key) {
            const std::vector<Step>& before = keysRead[key];
            const std::vector<Step>& after = keysWritten[key];
            kept = after.size() >= before.size() && std::equal(before.begin(), before.end(), after.begin()) &&
                   std::all_of(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end(),
                               [](const Step& step) { return isEndingNoteOff(step.first); });
        }
        if (!kept)
            fuzzsupport::fail("each note meets the pedals it met: " + describe(written));
    }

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
    const Raw twice = writeAndRead(once, "twice.mid");
    fuzzsupport::checkEqual(describe(lastSampleSorted(once)), describe(lastSampleSorted(twice)),
                            "a file read and written again keeps every event where it was");
    return 0;
}
