/*
 * Checks that Setup::copyFrom carries over every field: each field of the source is moved off its
 * default, the copy is read back field by field, and copying a Setup onto itself keeps its values.
 */
#include "pianoroll/PianoRollData.h"

#include <gtest/gtest.h>

namespace {

TEST(PianoRollSetup, CopyFromTakesEveryField) {
    sp::PianoRollData::Setup from;
    from.edo.store(31);
    from.showMPE.store(false);
    from.showNotes.store(false);
    from.showCC.store(false);
    from.showPolyAT.store(false);
    from.showPC.store(false);
    from.showAT.store(false);
    from.showPB.store(false);
    // Only the first and last channels are switched off; channel 1 keeps its default and is
    // expected true in the copy, so both ends and a middle entry of the array are checked.
    from.showChannel[0].store(false);
    from.showChannel[15].store(false);
    from.showSC.store(false);
    from.showRT.store(false);
    from.showSX.store(false);
    from.minNoteCount.store(12);
    from.maxNoteCount.store(88);
    from.minPitchOffset.store(21);
    // The vertical zoom and scroll are assigned directly, not stored like the atomic fields around
    // them.
    from.zoomVertical = 0.5f;
    from.scrollVertical = 0.75f;
    from.zoomHorizontal.store(0.25f);
    from.selectionFractionStart.store(0.1f);
    from.selectionFractionEnd.store(0.9f);
    from.selectionMode.store(true);
    from.isOverview.store(true);
    from.colorMode.store(true);

    sp::PianoRollData::Setup to;
    to.copyFrom(from);
    EXPECT_EQ(to.edo.load(), 31u);
    for (const std::atomic<bool>* flag : {&to.showMPE, &to.showNotes, &to.showCC, &to.showPolyAT, &to.showPC,
                                          &to.showAT, &to.showPB, &to.showSC, &to.showRT, &to.showSX})
        EXPECT_FALSE(flag->load());
    EXPECT_FALSE(to.showChannel[0].load());
    EXPECT_TRUE(to.showChannel[1].load());
    EXPECT_FALSE(to.showChannel[15].load());
    EXPECT_EQ(to.minNoteCount.load(), 12u);
    EXPECT_EQ(to.maxNoteCount.load(), 88u);
    EXPECT_EQ(to.minPitchOffset.load(), 21u);
    EXPECT_EQ(to.zoomVertical, 0.5f);
    EXPECT_EQ(to.scrollVertical, 0.75f);
    EXPECT_EQ(to.zoomHorizontal.load(), 0.25f);
    EXPECT_EQ(to.selectionFractionStart.load(), 0.1f);
    EXPECT_EQ(to.selectionFractionEnd.load(), 0.9f);
    EXPECT_TRUE(to.selectionMode.load());
    EXPECT_TRUE(to.isOverview.load());
    EXPECT_TRUE(to.colorMode.load());

    // A copy onto itself must leave the copied values in place.
    to.copyFrom(to);
    EXPECT_EQ(to.edo.load(), 31u);
}

} // namespace
