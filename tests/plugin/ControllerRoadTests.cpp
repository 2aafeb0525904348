#include "ControllerDriver.h"
#include "support/MIDIBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::ControllerDriver;
using testsupport::Event;
using testsupport::hex;
using testsupport::Raw;

/// "time: bytes" per element.
std::vector<std::string> Lines(const Raw& raw) {
    std::vector<std::string> lines;
    for (const sp::MIDI::RawDataElement& e : raw)
        lines.push_back(std::to_string(e.time.sampleIndex) + ": " + hex(e.rawData));
    return lines;
}

/// A block of every kind: notes on channels 1 and 2, a controller, program change, pressure,
/// poly pressure and pitch bend, a song select, a clock and a SysEx message.
const std::vector<Event> MixedBlock = {
    {{0x90, 60, 100}, 10}, {{0xB0, 7, 64}, 20},
    {{0x91, 62, 90}, 30},  {{0xF3, 3}, 35},
    {{0xC0, 5}, 40},       {{0xF8}, 45},
    {{0xD0, 33}, 50},      {{0xA1, 62, 20}, 60},
    {{0xE0, 0, 64}, 70},   {{0xF0, 0x7D, 1, 0xF7}, 75},
    {{0x80, 60, 0}, 80},   {{0x81, 62, 0}, 90},
};

TEST(ControllerRoad, OutputsAMixedBlockByteForByte) {
    ControllerDriver d;
    d.silence(0.1);
    const std::int32_t t = static_cast<std::int32_t>(d.elapsed);
    const auto at = [t](std::int32_t offset, const char* bytes) {
        return std::to_string(t + offset) + ": " + bytes;
    };
    // Channel messages in time order, then system common, realtime and SysEx.
    EXPECT_EQ(
        Lines(d.block(MixedBlock)),
        (std::vector<std::string>{at(10, "90 3C 64"), at(20, "B0 07 40"), at(30, "91 3E 5A"), at(40, "C0 05"),
                                  at(50, "D0 21"), at(60, "A1 3E 14"), at(70, "E0 00 40"), at(80, "80 3C 00"),
                                  at(90, "81 3E 00"), at(35, "F3 03"), at(45, "F8"), at(75, "F0 7D 01 F7")}));
}

} // namespace
