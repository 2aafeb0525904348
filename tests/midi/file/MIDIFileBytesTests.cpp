#include "midi/MIDIFileIO.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// The writer lays out its tracks itself; the bytes are those of JUCE's Standard MIDI File
// writer for the same events (the tempo map in the first track, realtime left out),
// checked here on random streams with running status, SysEx, realtime and notes left
// sounding.

namespace {

using namespace sp;
using namespace sp::MIDI;

std::vector<RawDataElement> randomStream(std::mt19937& rng) {
    std::vector<RawDataElement> stream;
    const int count = static_cast<int>(rng() % 200);
    std::int32_t time = 0;
    const auto data = [&] { return static_cast<std::uint8_t>(rng() % 128); };
    for (int i = 0; i < count; ++i) {
        time += static_cast<std::int32_t>(rng() % 3 == 0 ? 0 : rng() % 30000);
        RawDataElement element;
        element.time = {time};
        const auto channel = static_cast<std::uint8_t>(rng() % 2);
        switch (rng() % 8) {
        case 0:
        case 1:
            element.rawData = {static_cast<std::uint8_t>(0x90 | channel),
                               static_cast<std::uint8_t>(60 + rng() % 4),
                               static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : 1 + rng() % 127)};
            break;
        case 2:
            element.rawData = {static_cast<std::uint8_t>(0x80 | channel),
                               static_cast<std::uint8_t>(60 + rng() % 4), data()};
            break;
        case 3:
            element.rawData = {static_cast<std::uint8_t>(0xB0 | channel), data(), data()};
            break;
        case 4:
            element.rawData = {static_cast<std::uint8_t>(0xC0 | channel), data()};
            break;
        case 5: {
            element.rawData = {0xF0};
            for (int k = 0, n = static_cast<int>(rng() % 200); k < n; ++k)
                element.rawData.push_back(data());
            element.rawData.push_back(0xF7);
            break;
        }
        case 6:
            element.rawData = {0xF8};
            break;
        default:
            element.rawData = {0xE0, data(), data()};
            break;
        }
        stream.push_back(element);
    }
    return stream;
}

/// The same file through juce::MidiFile: the tempo map in the first track, channel
/// messages and SysEx at their nearest ticks at the stated tempo, the notes left sounding ended at
/// the end, an end of track on both tracks.
juce::MemoryBlock throughJuce(const std::vector<RawDataElement>& stream, const TimeSetup& setup,
                              double seconds) {
    const std::int64_t microseconds = std::llround(60.0e6 / setup.bpm);
    juce::MidiMessageSequence track0;
    track0.addEvent(juce::MidiMessage::tempoMetaEvent(static_cast<int>(microseconds)));
    const std::uint8_t meter[] = {0xFF, 0x58, 0x04, static_cast<std::uint8_t>(setup.defaultBeatsPerMeasure),
                                  2,    24,   8};
    track0.addEvent(juce::MidiMessage(meter, 7, 0.0));
    juce::MidiMessageSequence track1;
    int sounding[16][128] = {};
    double lastOn[16][128] = {};
    double channelFrom[16] = {};
    double last = 0;
    for (const RawDataElement& e : stream) {
        if (e.rawData[0] > 0xF0)
            continue;
        // The nearest tick; a tick of under two samples rounds up less far.
        const std::int64_t scale = std::int64_t{setup.defaultTicksPerBeat} * 1000000;
        const std::int64_t perTick = static_cast<std::int64_t>(setup.sampleRate) * microseconds;
        const std::int64_t ahead = std::clamp<std::int64_t>(2 * (perTick - scale), 0, perTick);
        auto tick =
            static_cast<double>((2 * std::int64_t{e.time.sampleIndex} * scale + ahead) / (2 * perTick));
        // A note-off on its note-on's tick goes on the next one, which the events that follow
        // in the input are added after; no message of a channel goes ahead of one before it.
        const std::uint8_t kind = e.rawData[0] & 0xF0;
        if (e.rawData[0] < 0xF0)
            tick = std::max(tick, channelFrom[e.rawData[0] & 0x0F]);
        if (kind == 0x80 || kind == 0x90) {
            int& count = sounding[e.rawData[0] & 0x0F][e.rawData[1]];
            double& on = lastOn[e.rawData[0] & 0x0F][e.rawData[1]];
            if (kind == 0x90 && e.rawData[2] > 0) {
                ++count;
                on = tick;
            } else if (count > 0) {
                --count;
                tick = std::max(tick, on + 1);
            }
        }
        if (e.rawData[0] < 0xF0)
            channelFrom[e.rawData[0] & 0x0F] = tick;
        last = std::max(last, tick);
        track1.addEvent(juce::MidiMessage(e.rawData.data(), static_cast<int>(e.rawData.size()), tick));
    }
    double end = std::max(
        last, std::round(seconds * setup.defaultTicksPerBeat * 1.0e6 / static_cast<double>(microseconds)));
    for (int channel = 0; channel < 16; ++channel)
        for (int pitch = 0; pitch < 128; ++pitch)
            if (sounding[channel][pitch] > 0)
                end = std::max(end, lastOn[channel][pitch] + 1);
    for (int channel = 0; channel < 16; ++channel)
        for (int pitch = 0; pitch < 128; ++pitch)
            for (int i = 0; i < sounding[channel][pitch]; ++i)
                track1.addEvent(juce::MidiMessage(0x80 | channel, pitch, 0, end));
    juce::MidiMessage endOfTrack = juce::MidiMessage::endOfTrack();
    endOfTrack.setTimeStamp(end);
    track1.addEvent(endOfTrack);
    track0.addEvent(endOfTrack);

    juce::MidiFile file;
    file.setTicksPerQuarterNote(setup.defaultTicksPerBeat);
    file.addTrack(track0);
    file.addTrack(track1);
    juce::MemoryOutputStream bytes;
    file.writeTo(bytes, 1);
    return bytes.getMemoryBlock();
}

TEST(MIDIFileBytes, SameBytesAsJucesWriter) {
    const juce::File path = juce::File::createTempFile(".mid");
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        TimeSetup setup;
        setup.sampleRate = 48000;
        setup.bpm = round % 2 == 0 ? 120.0f : 90.0f;
        setup.defaultBeatsPerMeasure = static_cast<std::uint16_t>(3 + round % 3);
        const std::vector<RawDataElement> stream = randomStream(rng);
        const double seconds = static_cast<double>(rng() % 200);
        MIDIFileIO writer;
        ASSERT_EQ(writer.WriteStreamToFile(stream, path.getFullPathName().toStdString(),
                                           {static_cast<float>(seconds)}, setup),
                  MIDIFileIO::resultOK);
        juce::MemoryBlock written;
        ASSERT_TRUE(path.loadFileAsData(written));
        ASSERT_EQ(written, throughJuce(stream, setup, seconds)) << "round " << round;
    }
    path.deleteFile();
}

} // namespace
