/*
 * Takes a time-ordered copy of the capture and a snapshot of the display's selection and zoom, the
 * grid's tempo settings and the sample rate, then hands both to MakeDragOutContent or to the
 * file-making hook.
 */
#include "plugin/Controller.h"

namespace tessolvik {

DragOutSetup Controller::dragOutSetup() const {
    const sp::PianoRollData::Setup& show = dataModel.project.displayData.setup;
    const sp::GridSetup& grid = dataModel.project.gridSetup;
    DragOutSetup setup;
    setup.selectionMode = show.selectionMode.load();
    setup.zoomHorizontal = show.zoomHorizontal.load();
    setup.selectionFractionStart = show.selectionFractionStart.load();
    setup.selectionFractionEnd = show.selectionFractionEnd.load();
    // Any grid mode other than MusicTime is passed on as false.
    setup.musicTime = grid.mode.load() == sp::GridSetup::Mode::MusicTime;
    setup.hostTempo = grid.hostTempo.value.load();
    setup.tempo = grid.tempo.load();
    setup.localTempo = grid.localTempo.load();
    setup.sampleRate = _timeSetup.sampleRate;
    return setup;
}

DragOutContent Controller::getDragOutContent() const {
    return MakeDragOutContent(dataModel.project.currentElement.elementBuffer.getTimeOrderedCopy(),
                              dragOutSetup());
}

std::string Controller::prepareDragOutFile() const {
    // Checked before the copy, so without a hook no capture is copied.
    if (!dragOutFileMaker)
        return {};
    return dragOutFileMaker(dataModel.project.currentElement.elementBuffer.getTimeOrderedCopy(),
                            dragOutSetup());
}

} // namespace tessolvik
