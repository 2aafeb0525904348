/*
 * Connects a Controller to a JUCE message thread and checks that what starts on the audio side
 * shows up there: a waiting capture's buttons, the log label and the drag-out file. Block stands
 * in for the processor, setting the elapsed time and a 512-sample frame before passing one block
 * of input and collecting the output.
 */
#include "plugin/juce/ControllerServices.h"
#include "support/JuceTestEnvironment.h"
#include "support/OwnTemporaryFolder.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using tessolvik::Controller;

/// One block through the processor's calls, at the given time.
void Block(Controller& controller, std::uint64_t elapsed, const std::vector<std::uint8_t>& bytes) {
    std::vector<sp::MIDI::RawDataElement> input;
    if (!bytes.empty())
        input.push_back({sp::MIDIRawData(bytes), {static_cast<std::int32_t>(elapsed) + 10}, 0});
    std::vector<sp::MIDI::RawDataElement> output;
    controller.setElapsedTime(elapsed);
    controller.setMIDIFrameSize(512);
    controller.processMIDIInputStream(input);
    controller.processMIDIOutputStream(output);
}

TEST(ControllerServices, TheLogAndTheButtonsFollowOnJucesMessageThread) {
    tessolvik::JuceMessageThread messageThread;
    Controller controller(false);
    tessolvik::ConnectToJuce(controller, messageThread);
    controller.prepare(48000, 512);
    controller.viewModel.logButton.hitDown.action();

    // The audio thread wakes a waiting capture: its buttons follow on the message thread.
    controller.viewModel.waitButton.hitDown.action();
    // Pressing wait also pauses the capture until a note arrives.
    ASSERT_TRUE(controller.viewModel.pauseButton.value.value);
    std::thread audio([&] {
        // Only the third block carries a note, at sample 1034.
        for (std::uint64_t b = 0; b < 4; ++b)
            Block(controller, b * 512,
                  b == 2 ? std::vector<std::uint8_t>{0x90, 60, 100} : std::vector<std::uint8_t>{});
    });
    audio.join();
    // The checks go through the message pump, polling until pause and wait are off and the log
    // label shows its placeholder.
    EXPECT_TRUE(tessolvik::test::PumpMessagesUntil([&] {
        return !controller.viewModel.pauseButton.value.value &&
               !controller.viewModel.waitButton.value.value &&
               controller.viewModel.midiMonitor.label.text == tessolvik::LogPlaceholder;
    }));
}

TEST(ControllerServices, TheDragOutAreaOffersAFileOfTheCapture) {
    const testsupport::OwnTemporaryFolder temporary;
    tessolvik::JuceMessageThread messageThread;
    Controller controller(false);
    tessolvik::ConnectToJuce(controller, messageThread);
    controller.prepare(48000, 512);
    Block(controller, 0, {0x90, 60, 100});
    const std::string path = controller.viewModel.dragFile.prepareFile();
    ASSERT_FALSE(path.empty());
    // The file lands in the user's own temporary folder, and JUCE finds it on disk.
    EXPECT_EQ(std::filesystem::path(path).parent_path(), temporary.userFolder);
    EXPECT_TRUE(juce::File(path).existsAsFile());
}

} // namespace
