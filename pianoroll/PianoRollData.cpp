/*
 * Sets up a piano roll's saved display settings with every channel shown, copies them from another
 * Setup field by field, and derives how far the pitch rows may scroll.
 */
#include "pianoroll/PianoRollData.h"

namespace sp {

PianoRollData::Setup::Setup() {
    for (std::atomic<bool>& shown : showChannel)
        shown.store(true);
}

void PianoRollData::Setup::copyFrom(const Setup& other) {
    // Copying onto itself returns early, as it would only reload and restore each field.
    if (&other == this)
        return;
    edo.store(other.edo.load());
    showMPE.store(other.showMPE.load());
    showNotes.store(other.showNotes.load());
    showCC.store(other.showCC.load());
    showPolyAT.store(other.showPolyAT.load());
    showPC.store(other.showPC.load());
    showAT.store(other.showAT.load());
    showPB.store(other.showPB.load());
    for (std::size_t i = 0; i < showChannel.size(); ++i)
        showChannel[i].store(other.showChannel[i].load());
    showSC.store(other.showSC.load());
    showRT.store(other.showRT.load());
    showSX.store(other.showSX.load());
    minNoteCount.store(other.minNoteCount.load());
    maxNoteCount.store(other.maxNoteCount.load());
    minPitchOffset.store(other.minPitchOffset.load());
    zoomVertical = other.zoomVertical;
    scrollVertical = other.scrollVertical;
    zoomHorizontal.store(other.zoomHorizontal.load());
    selectionFractionStart.store(other.selectionFractionStart.load());
    selectionFractionEnd.store(other.selectionFractionEnd.load());
    selectionMode.store(other.selectionMode.load());
    isOverview.store(other.isOverview.load());
    colorMode.store(other.colorMode.load());
}

std::uint64_t PianoRollData::Setup::getMaxPitchOffset() const {
    const std::uint64_t count = minNoteCount.load();
    // With minNoteCount 25 the rows may start at most 102 pitches up; a count above 127 gives 0
    // instead of wrapping the unsigned subtraction.
    return count > 127 ? 0 : 127 - count;
}

} // namespace sp
