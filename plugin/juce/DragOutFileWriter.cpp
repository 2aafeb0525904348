/*
 * Writes a capture's drag-out file into the temporary folder. WriteDragOutFile receives the
 * folder, the current time and a writer callback, and the callback stores each prepared content as
 * a Standard MIDI File.
 */
#include "plugin/juce/DragOutFileWriter.h"

#include "midi/MIDIFileIO.h"

#include <juce_core/juce_core.h>

#include <ctime>

namespace tessolvik {

std::string MakeDragOutFile(const sp::ElementBuffer::TimeOrderedCopy& capture, const DragOutSetup& setup) {
    const juce::File temporary = juce::File::getSpecialLocation(juce::File::tempDirectory);
    return WriteDragOutFile(capture, setup, temporary.getFullPathName().toStdString(), std::time(nullptr),
                            [](const DragOutContent& content, const std::string& path) {
                                // A new writer for every file: its note pairing starts empty.
                                sp::MIDIFileIO writer;
                                // Only resultOK counts as written; any other result makes the
                                // callback return false.
                                return writer.WriteStreamToFile(content.stream, path, content.length,
                                                                content.timeSetup) ==
                                       sp::MIDIFileIO::resultOK;
                            });
}

} // namespace tessolvik
