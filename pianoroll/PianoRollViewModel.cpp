#include "pianoroll/PianoRollViewModel.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace sp::ViewModel {

PianoRollData PianoRoll::_dummy;

PianoRoll::Style::Style() : styleChanged(&styleChanged) {}

PianoRoll::PianoRoll() : repaintGrid(&repaintGrid), selector_updateGrid([this] { repaintGrid(); }) {}

namespace {

/// The note edge nearest to x, a start counting 0.005 early; x when no edge lies closer
/// than 1.0. Ties keep the earlier candidate.
float NearestNoteEdge(const std::vector<PianoRollDisplayBuffer::NoteElement>& notes, float x) {
    float snapped = x;
    float best = 1.0f;
    for (const PianoRollDisplayBuffer::NoteElement& note : notes) {
        const float start = note.start;
        if (std::fabs(start - x) < best) {
            best = std::fabs(start - x);
            snapped = start - 0.005f;
        }
        const float end = start + note.length;
        if (std::fabs(end - x) < best) {
            best = std::fabs(end - x);
            snapped = end;
        }
    }
    return snapped;
}

/// Selection edges are saved: they stay inside the view whatever the pointer or a note
/// edge gave.
float ToFraction(float x) {
    return std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
}

} // namespace

float PianoRoll::snapX(const float& x) {
    const GridSetup& grid = *gridSetup;
    PianoRollData& shown = *data;
    const bool toGrid = grid.snapGrid.value.load();
    const bool toObjects = grid.snapObjects.value.load();

    const float g = toGrid ? SnapToGrid(x, grid.getTimeBase(shown.lengthSeconds.load()).steps()) : x;
    if (!toObjects)
        return ToFraction(g);

    // Peeks rather than takes: a picture taken here would never reach the view.
    const std::optional<float> o =
        shown.displayBuffer.peek([x](const PianoRollDisplayBuffer& buffer) -> std::optional<float> {
            if (buffer.notes.empty())
                return std::nullopt;
            return NearestNoteEdge(buffer.notes, x);
        });
    if (!o)
        return ToFraction(x);
    if (!toGrid)
        return ToFraction(*o);
    return ToFraction(std::fabs(x - g) < std::fabs(x - *o) ? g : *o);
}

} // namespace sp::ViewModel
