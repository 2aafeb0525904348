/*
 * These tests check when the process-wide preferences store (sp::DataModelLoader::instance())
 * reads and writes its file. Before each test the fixture points XDG_CONFIG_HOME at a temporary
 * folder named for the process and empties it, and afterwards it restores the variable. Standalone
 * builds a standalone controller on a queue message thread that the test drains, and keeps
 * whatever was printed while it loaded. A plug-in controller must leave the folder empty. In a
 * standalone controller, only the listed save sources write the file, saves asked for on other
 * threads run later and merged on the message thread, and a second controller loads the file
 * without rewriting it.
 */
#include "plugin/Controller.h"
#include "plugin/DataModelLoader.h"

#include "plugin/ControllerDriver.h"
#include "support/CapturedOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tessolvik::Controller;
using testsupport::capturedOutput;
using testsupport::captureOutput;
using testsupport::QueueMessageThread;

/// The preferences store is one per process and keeps the place it was first given, so every
/// test here points XDG_CONFIG_HOME at one temporary folder of the process: a store that any
/// controller creates, in whatever order the tests run, lives in it and never in the user's
/// own configuration.
class ControllerPreferences : public ::testing::Test {
protected:
    // A function-local static, so every call in the process returns the same path; the process id
    // keeps test processes that run at the same time in separate folders.
    static fs::path folder() {
        static const fs::path path =
            fs::temp_directory_path() / ("tessolvik-prefs-" + std::to_string(::getpid()));
        return path;
    }
    // The path where the store is expected to put its file; tests compare the store's own file
    // path with it and check whether it exists.
    static fs::path file() { return folder() / "tessolvik" / "tessolvik.tessolvik"; }

    void SetUp() override {
        // The previous value is saved before it is overwritten, so TearDown can put the user's
        // environment back.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Kept apart from the string because an unset variable and an empty one differ; TearDown
        // unsets in the first case instead of setting it to empty.
        _hadConfig = old != nullptr;
        _savedConfig = _hadConfig ? old : "";
        ::setenv("XDG_CONFIG_HOME", folder().c_str(), 1);
        // Removing a folder that doesn't exist is not an error, so this also works before the
        // first test, and any file left by an earlier run is gone.
        fs::remove_all(folder());
    }
    void TearDown() override {
        // The folder is removed before the variable is restored, so nothing from the test is left
        // behind.
        fs::remove_all(folder());
        if (_hadConfig)
            ::setenv("XDG_CONFIG_HOME", _savedConfig.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

    /// Anything under the folder, where the store would put its file.
    static bool folderHoldsAnything() {
        // The error_code overloads return false for a missing folder instead of throwing; the &&
        // skips the emptiness check when the folder doesn't exist.
        std::error_code error;
        return fs::exists(folder(), error) && !fs::is_empty(folder(), error);
    }
    // Returns the file's inode number, or 0 when stat fails because there is no file. If the
    // number is the same before and after, the file was not replaced by a new one.
    static ino_t inode() {
        struct stat status {};
        return ::stat(file().c_str(), &status) == 0 ? status.st_ino : 0;
    }

    /// A standalone controller on a message thread that the test drains; the store's message
    /// on a first run (no file yet) is kept out of the test's output.
    struct Standalone {
        Standalone() {
            // Capture starts before construction so the load message printed by the constructor
            // goes into loadOutput and not into the test log.
            captureOutput();
            controller = std::make_unique<Controller>(true);
            loadOutput = capturedOutput();
            // The message thread is attached after construction, and the drain runs whatever the
            // controller posted to it, so each test starts with an empty queue.
            controller->setMessageThread(&messageThread);
            messageThread.drain();
        }
        ~Standalone() { destroy(); }
        // Detaches the message thread before releasing the controller. It can be called twice:
        // after an explicit destroy the destructor calls it again, and the null check then skips
        // the detach.
        void destroy() {
            if (controller != nullptr)
                controller->setMessageThread(nullptr);
            controller.reset();
        }
        Controller& operator*() { return *controller; }
        Controller* operator->() { return controller.get(); }

        QueueMessageThread messageThread;
        std::unique_ptr<Controller> controller;
        std::string loadOutput;
    };

    // Fires the press and then the release, as a click does; the save tests show that for these
    // buttons only the release saves.
    static void press(sp::ViewModel::MButton& button) {
        button.hitDown.action();
        button.hitUp.action();
    }

private:
    bool _hadConfig = false;
    std::string _savedConfig;
};

// A plug-in controller, built by ControllerDriver, gets many of the save sources, including a
// setup change from another thread, a drain and an audio block, and must create no file at any
// point.
TEST_F(ControllerPreferences, APlugInControllerNeverCreatesReadsOrWritesTheStore) {
    {
        testsupport::ControllerDriver driver;
        Controller& c = driver.controller;
        EXPECT_FALSE(folderHoldsAnything());
        tessolvik::ViewModel::OneView& v = c.viewModel;
        for (sp::ViewModel::MButton* button :
             {&v.selectButton, &v.clearButton, &v.pauseButton, &v.waitButton, &v.setupButton, &v.logButton,
              &v.bufferLength600Button, &v.notesButton, &v.sysExButton, &v.channelButtons[3],
              &v.allFiltersButton, &v.allChannelsButton})
            press(*button);
        v.commonSetup.closeButton.triggered();
        sp::GridSetup& grid = c.dataModel.project.gridSetup;
        grid.gridChanged();
        grid.snapGrid.action();
        // In a standalone controller a change on another thread posts a save; the drain below
        // would run it if anything had been posted.
        std::thread([&grid] { grid.setupChanged(); }).join();
        driver.messageThread.drain();
        driver.block();
        EXPECT_FALSE(folderHoldsAnything());
    }
    // Checked again after the scope ends, so destroying the controller also writes nothing.
    EXPECT_FALSE(folderHoldsAnything());
}

TEST_F(ControllerPreferences, FirstRunLoadsTheDefaultsAndWritesNothingBack) {
    Standalone c;
    // rfind at position 0 checks only that the output starts with the load failure message that a
    // missing file produces.
    EXPECT_EQ(c.loadOutput.rfind("tessolvik: couldn't load state: '", 0), 0u) << c.loadOutput;
    EXPECT_EQ(sp::DataModelLoader::instance().getFilePath(), file().string());
    EXPECT_FALSE(folderHoldsAnything());
    EXPECT_EQ(c->dataModel.setup.bufferSizeSeconds.value, 10u);
    EXPECT_EQ(c->dataModel.setup.standaloneOutput.midiInput.value, "tessolvik MIDI Input");
}

// Each of the 47 sources, fired alone into an empty folder and followed by a drain, must produce
// the file; each of the six other actions must not.
TEST_F(ControllerPreferences, EachOfTheSaveSourcesSavesAndNothingElseDoes) {
    Standalone c;
    tessolvik::ViewModel::OneView& v = c->viewModel;
    sp::GridSetup& grid = c->dataModel.project.gridSetup;
    struct Source {
        std::string name;
        sp::Action* action;
    };
    // For buttons the save source is the release action, not the press.
    const auto release = [](sp::ViewModel::MButton& button) { return &button.hitUp.action; };
    std::vector<Source> sources = {{"selectButton", release(v.selectButton)},
                                   {"clearButton", release(v.clearButton)},
                                   {"pauseButton", release(v.pauseButton)},
                                   {"waitButton", release(v.waitButton)},
                                   {"pauseSmallButton", release(v.pauseSmallButton)},
                                   {"clearSmallButton", release(v.clearSmallButton)},
                                   {"setupButton", release(v.setupButton)},
                                   {"logDisplaySwitch", &v.logDisplaySwitch.hitDouble},
                                   {"logButton", release(v.logButton)},
                                   {"bufferLength10Button", release(v.bufferLength10Button)},
                                   {"bufferLength60Button", release(v.bufferLength60Button)},
                                   {"bufferLength600Button", release(v.bufferLength600Button)},
                                   {"notesButton", release(v.notesButton)},
                                   {"controlChangeButton", release(v.controlChangeButton)},
                                   {"polyAftertouchButton", release(v.polyAftertouchButton)},
                                   {"programChangeButton", release(v.programChangeButton)},
                                   {"aftertouchButton", release(v.aftertouchButton)},
                                   {"pitchBendButton", release(v.pitchBendButton)},
                                   {"systemCommonButton", release(v.systemCommonButton)},
                                   {"realtimeButton", release(v.realtimeButton)},
                                   {"sysExButton", release(v.sysExButton)}};
    // The total asserted below is 47, and 31 sources are listed by name, so this count must be
    // sixteen channel buttons.
    for (std::size_t i = 0; i < v.channelButtons.size(); ++i)
        sources.push_back({"channelButtons " + std::to_string(i), release(v.channelButtons[i])});
    for (const Source& source :
         std::vector<Source>{{"allFiltersButton", release(v.allFiltersButton)},
                             {"allChannelsButton", release(v.allChannelsButton)},
                             {"inputOptions", &v.commonSetup.inputOptions.selectionMade},
                             {"outputOptions", &v.commonSetup.outputOptions.selectionMade},
                             {"closeButton", &v.commonSetup.closeButton.triggered},
                             {"gridChanged", &grid.gridChanged},
                             {"modeChanged", &grid.modeChanged},
                             {"setupChanged", &grid.setupChanged},
                             {"snapGrid", &grid.snapGrid.action},
                             {"snapObjects", &grid.snapObjects.action}})
        sources.push_back(source);
    ASSERT_EQ(sources.size(), 47u);
    for (const Source& source : sources) {
        // The folder is wiped before each source, so the file can only come from the source under
        // test.
        fs::remove_all(folder());
        (*source.action)();
        c.messageThread.drain();
        EXPECT_TRUE(fs::exists(file())) << source.name;
    }

    // Actions that must not save, including the press of a button whose release saves and the
    // switch's single press, whose double press saves.
    const std::vector<Source> others = {{"displayPlusButton", release(v.displayPlusButton)},
                                        {"colorModeButton", release(v.colorModeButton)},
                                        {"resizeNotesButton", release(v.resizeNotesButton)},
                                        {"press of notesButton", &v.notesButton.hitDown.action},
                                        {"logDisplaySwitch press", &v.logDisplaySwitch.hitDown},
                                        {"keepNote", &c->dataModel.keepNote.action}};
    for (const Source& other : others) {
        fs::remove_all(folder());
        (*other.action)();
        c.messageThread.drain();
        EXPECT_FALSE(fs::exists(file())) << other.name;
    }
}

// Two saves asked for on another thread are counted as pending but post only one job, and nothing
// is written until the message thread runs it.
TEST_F(ControllerPreferences, ASaveFromAnotherThreadWaitsForTheMessageThreadAndIsCoalesced) {
    Standalone c;
    sp::DataModelLoader& store = sp::DataModelLoader::instance();
    sp::GridSetup& grid = c->dataModel.project.gridSetup;
    std::thread([&grid] { grid.snapObjects.action(); }).join();
    // Recorded after the first request, so the check below shows that the second request added no
    // job to the queue.
    const std::size_t waitingAfterOne = c.messageThread.waiting();
    std::thread([&grid] { grid.snapObjects.action(); }).join();
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(store.getPendingSaveCount(), 2u);
    EXPECT_GE(waitingAfterOne, 1u);
    EXPECT_EQ(c.messageThread.waiting(), waitingAfterOne);

    // Changed after both saves were asked for but before they run, so the loaded value of 60 shows
    // which state was written.
    c->dataModel.setup.bufferSizeSeconds.value = 60;
    c.messageThread.drain();
    EXPECT_EQ(store.getPendingSaveCount(), 0u);
    ASSERT_TRUE(fs::exists(file()));
    // The run saves the model as it is when it runs.
    const ino_t written = inode();
    Standalone second;
    EXPECT_EQ(second->dataModel.setup.bufferSizeSeconds.value, 60u);
    EXPECT_EQ(inode(), written);
}

// Settings changed through save sources and through the output port, then the destruction save,
// must all come back in a second controller together with the buttons that show them.
TEST_F(ControllerPreferences, ASecondControllerLoadsWhatTheFirstSavedWithoutWritingItBack) {
    {
        Standalone first;
        Controller& c = *first;
        press(c.viewModel.bufferLength600Button);
        press(c.viewModel.notesButton);
        press(c.viewModel.channelButtons[2]);
        press(c.viewModel.setupButton);
        // Not a save source: the save at destruction keeps it.
        press(c.viewModel.displayPlusButton);
        c.dataModel.setup.standaloneOutput.midiOutput.value = "Port B";
        c.dataModel.setup.standaloneOutput.midiOutput.action();
        ASSERT_TRUE(fs::exists(file()));
        // Destroyed inside the scope so its save at destruction has finished before the inode is
        // read.
        first.destroy();
    }
    const ino_t saved = inode();
    ASSERT_NE(saved, 0u);

    Standalone second;
    Controller& c = *second;
    // A file exists now, so loading prints no failure message.
    EXPECT_EQ(second.loadOutput, "");
    EXPECT_EQ(inode(), saved);
    EXPECT_EQ(c.dataModel.setup.bufferSizeSeconds.value, 600u);
    EXPECT_TRUE(c.viewModel.bufferLength600Button.value.value);
    EXPECT_FALSE(c.viewModel.bufferLength10Button.value.value);
    // The loaded buffer length is applied to the capture too, not only to the setting and its
    // button.
    EXPECT_FLOAT_EQ(c.dataModel.project.currentElement.elementBuffer.par.lengthSeconds.seconds, 600.0f);
    const sp::PianoRollData::Setup& show = c.dataModel.project.displayData.setup;
    EXPECT_FALSE(show.showNotes.load());
    EXPECT_FALSE(c.viewModel.notesButton.value.value);
    EXPECT_TRUE(show.showCC.load());
    EXPECT_FALSE(show.showChannel[2].load());
    EXPECT_FALSE(c.viewModel.channelButtons[2].value.value);
    EXPECT_TRUE(c.dataModel.displaySetup.value);
    EXPECT_TRUE(c.viewModel.setupButton.value.value);
    EXPECT_TRUE(c.dataModel.displayPlus.value);
    EXPECT_TRUE(c.viewModel.displayPlusButton.value.value);
    EXPECT_EQ(c.dataModel.setup.standaloneOutput.midiOutput.value, "Port B");
    EXPECT_EQ(c.dataModel.setup.standaloneOutput.midiInput.value, "tessolvik MIDI Input");
}

// Output is captured only after construction, so only what destruction prints is checked; the
// controller is built with false, unlike Standalone.
TEST(ControllerDestruction, PrintsNothing) {
    auto controller = std::make_unique<Controller>(false);
    captureOutput();
    controller.reset();
    EXPECT_EQ(capturedOutput(), "");
}

} // namespace
