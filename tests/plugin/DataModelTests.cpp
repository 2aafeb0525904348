/*
 * Checks the defaults of a newly built tessolvik::DataModel, and checks that moving a
 * StoredElement into a vector keeps its switches and its buffer length. Each test builds its own
 * objects, so neither test depends on the other.
 */
#include "plugin/DataModel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DataModel, FreshModelHoldsItsDefaults) {
    tessolvik::DataModel model;
    EXPECT_EQ(model.setup.bufferSizeSeconds.value, 10u);
    EXPECT_EQ(model.setup.logDisplayMode, 0);
    EXPECT_FALSE(model.displaySetup.value);
    EXPECT_FALSE(model.displayPlus.value);
    EXPECT_FALSE(model.log.value.load());
    EXPECT_FALSE(model.clear.value.load());
    // These capture filters all start on; SysEx, checked next, starts off.
    for (const sp::AtomicBoolValue* kind :
         {&model.keepNote, &model.keepCC, &model.keepAT, &model.keepPolyAT, &model.keepProgramChange,
          &model.keepPitchBend, &model.keepRealtime, &model.keepCommon})
        EXPECT_TRUE(kind->value.load());
    EXPECT_FALSE(model.keepSysEx.value.load());
    // No channel filter starts on, whatever the array's length.
    for (const auto& channel : model.keepChannel)
        EXPECT_FALSE(channel.value.load());
    // The selection starts at -1 while the stored list is empty.
    EXPECT_EQ(model.project.selectedElement, -1);
    EXPECT_TRUE(model.project.storedElements.empty());
    const sp::PianoRollData::Setup& shown = model.project.displayData.setup;
    // The piano roll starts by showing every listed message kind and every channel, unlike the
    // capture filters above, where channels start off.
    for (const std::atomic<bool>* flag :
         {&shown.showNotes, &shown.showCC, &shown.showAT, &shown.showPolyAT, &shown.showPC, &shown.showPB,
          &shown.showRT, &shown.showSC, &shown.showSX})
        EXPECT_TRUE(flag->load());
    for (const auto& channel : shown.showChannel)
        EXPECT_TRUE(channel.load());
    EXPECT_TRUE(model.setup.standaloneOutput.midiInput.value.empty());
}

TEST(StoredElement, MoveKeepsTheSwitchesAndTheCapture) {
    tessolvik::Model::StoredElement source;
    source.paused.value = true;
    source.selectEnabled.value = true;
    source.elementBuffer.par.lengthSeconds = sp::TimeValueSeconds{60.0f};

    std::vector<tessolvik::Model::StoredElement> list;
    // emplace_back with std::move goes through StoredElement's move constructor; std::atomic
    // members cannot be copied, so the values read back show that each one was carried over.
    list.emplace_back(std::move(source));
    const tessolvik::Model::StoredElement& moved = list.back();
    EXPECT_TRUE(moved.paused.value.load());
    // wait was never set in the source, so it must still read false after the move.
    EXPECT_FALSE(moved.wait.value.load());
    EXPECT_TRUE(moved.selectEnabled.value.load());
    EXPECT_EQ(moved.elementBuffer.par.lengthSeconds.seconds, 60.0f);
}

} // namespace
