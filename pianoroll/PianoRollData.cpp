#include "pianoroll/PianoRollData.h"

namespace sp {

PianoRollData::Setup::Setup() {
    for (std::atomic<bool>& shown : showChannel)
        shown.store(true);
}

std::uint64_t PianoRollData::Setup::getMaxPitchOffset() const {
    const std::uint64_t count = minNoteCount.load();
    return count > 127 ? 0 : 127 - count;
}

} // namespace sp
