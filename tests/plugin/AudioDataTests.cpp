/*
 * Checks the plain audio types of the plugin: when a bus counts as empty or valid, mixing a bus
 * down to mono and copying mono back out, and how a TemporaryBus is built and handed over by move.
 * It also checks the answers an application inherits from the interfaces it implements. Each bus
 * points into vectors the test owns, so results are read straight from those vectors.
 */
#include "plugin/AppInterfaces.h"
#include "plugin/AudioData.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/// A bus over channels the fixture owns, one vector per channel.
struct Bus {
    // This relies on samples being declared before bus. samples is filled first, so bus can be
    // sized from it, and each channel then points at its own vector's storage.
    explicit Bus(std::vector<std::vector<float>> data) : samples(std::move(data)), bus(samples.size()) {
        for (std::size_t c = 0; c < samples.size(); ++c)
            bus.channels[c] = sp::BusChannel{samples[c].size(), samples[c].data()};
    }
    std::vector<std::vector<float>> samples;
    sp::TemporaryBus bus;
};

TEST(BusReference, EmptyAndValid) {
    struct Case {
        std::vector<std::size_t> lengths;
        bool empty, valid;
    };
    // The expected results are: no channels is empty and invalid; one channel of zero samples is
    // neither empty nor valid; channels of unequal length are invalid; one or more channels of the
    // same nonzero length are valid.
    const Case cases[] = {
        {{}, true, false},    {{0}, false, false},       {{512, 512, 256}, false, false},
        {{512}, false, true}, {{512, 512}, false, true},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<float>> data;
        for (std::size_t length : c.lengths)
            data.emplace_back(length, 0.0f);
        Bus b(data);
        // The channel count printed with a failure tells which case failed.
        EXPECT_EQ(b.bus.isEmpty(), c.empty) << c.lengths.size();
        EXPECT_EQ(b.bus.isValid(), c.valid) << c.lengths.size();
    }
}

TEST(BusReference, MixdownAndCopy) {
    Bus two({std::vector<float>(8, 1.0f), std::vector<float>(8, 0.0f)});
    // Channel 0 becomes the mean of both channels, (1 + 0) / 2 = 0.5, while channel 1 keeps its
    // zeros.
    sp::BusReferenceMixdownToMono(two.bus);
    EXPECT_EQ(two.samples[0], std::vector<float>(8, 0.5f));
    EXPECT_EQ(two.samples[1], std::vector<float>(8, 0.0f));

    // A single channel comes through both calls unchanged.
    Bus one({{0.25f, -1.0f, 3.0f}});
    sp::BusReferenceMixdownToMono(one.bus);
    EXPECT_EQ(one.samples[0], (std::vector<float>{0.25f, -1.0f, 3.0f}));
    sp::BusReferenceOutputMonoToAllChannels(one.bus);
    EXPECT_EQ(one.samples[0], (std::vector<float>{0.25f, -1.0f, 3.0f}));

    Bus three({{1.0f, 2.0f}, {0.0f, 0.0f}, {5.0f, 5.0f}});
    // Channel 0's samples are copied over every other channel, replacing both the zeros and the
    // fives.
    sp::BusReferenceOutputMonoToAllChannels(three.bus);
    for (const auto& channel : three.samples)
        EXPECT_EQ(channel, (std::vector<float>{1.0f, 2.0f}));
}

TEST(TemporaryBus, BuiltEmptyAndMoved) {
    sp::TemporaryBus bus(4);
    ASSERT_EQ(bus.channelCount, 4u);
    for (std::uint64_t c = 0; c < 4; ++c) {
        EXPECT_EQ(bus.channels[c].sampleCount, 0u);
        EXPECT_EQ(bus.channels[c].samples, nullptr);
    }
    // The moved-from bus is left with no channels and a null pointer. The same holds after move
    // assignment into an empty bus.
    sp::TemporaryBus moved(std::move(bus));
    EXPECT_EQ(moved.channelCount, 4u);
    EXPECT_EQ(bus.channelCount, 0u);
    EXPECT_EQ(bus.channels, nullptr);
    sp::TemporaryBus none(0);
    EXPECT_EQ(none.channels, nullptr);
    none = std::move(moved);
    EXPECT_EQ(none.channelCount, 4u);
    EXPECT_EQ(moved.channels, nullptr);
}

TEST(AppInterfaces, DefaultsOfAnApplication) {
    // requiresMIDIInput and requiresMIDIOutput are not overridden, so the checks below see the
    // interface's own answers.
    struct App : sp::IAppMIDIEffect {
        void reset() override {}
        void prepare(const std::uint64_t&, const std::uint64_t&) override {}
        void process(const sp::BusReference&, sp::BusReference&, std::uint64_t) override {}
        void releaseResources() override {}
        void setElapsedTime(const std::uint64_t&) override {}
        void setMIDIFrameSize(const std::uint64_t&) override {}
        void processMIDIInputStream(const std::vector<sp::MIDI::RawDataElement>&) override {}
        void processMIDIOutputStream(std::vector<sp::MIDI::RawDataElement>&) override {}
        void setMIDIStreamInput(sp::IMIDIStreamPort&) override {}
        void setMIDIStreamOutput(sp::IMIDIStreamPort&) override {}
        sp::HostTransport& getMutableHostTransport() override { return transport; }
        sp::HostTransport transport;
    } app;
    EXPECT_FALSE(app.requiresMIDIInput());
    EXPECT_FALSE(app.requiresMIDIOutput());
    // The shared dummy transport starts suspended, not playing, at position zero.
    const sp::HostTransport& dummy = sp::IApplicationWithHostTransport::dummyHostTransport;
    EXPECT_TRUE(dummy.suspended.load());
    EXPECT_FALSE(dummy.isPlaying.value.load());
    EXPECT_EQ(dummy.position.load(), 0u);
}

} // namespace
