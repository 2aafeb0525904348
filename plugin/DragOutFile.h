#pragma once

// The file dragged out of the window: the capture, or its selected range, as a Standard
// MIDI File in a folder of the user's own inside the temporary folder. What goes into the
// file, its name and its folder are decided here; the file itself is written by the
// caller's writer (the MIDI file writer needs JUCE).

#include "midi/ElementBuffer.h"
#include "midi/Streams.h"
#include "midi/TimeValues.h"

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>

namespace tessolvik {

/// What the drag-out file depends on besides the capture, as read from the models.
struct DragOutSetup {
    bool selectionMode = false;
    float zoomHorizontal = 1.0f;
    float selectionFractionStart = 0.0f;
    float selectionFractionEnd = 0.0f;
    /// The grid in bars and beats: the file takes the grid's tempo rather than 120.
    bool musicTime = false;
    bool hostTempo = false;
    /// The grid's tempo (the host's while hostTempo is on) and the local tempo.
    float tempo = 120.0f;
    float localTempo = 120.0f;
    /// The rate of the capture's sample times.
    std::uint64_t sampleRate = 44100;
};

/// The stream a drag-out file holds, its length and its time setup.
struct DragOutContent {
    /// Notes and channel messages, time 0 at the start of the capture or the selection.
    sp::MIDI::LiveStream stream;
    sp::TimeValueSeconds length;
    /// The sample rate, tempo (120 for one that is 0 or not finite), 4/4, 960 ticks per beat.
    sp::TimeSetup timeSetup;
};

/// The whole capture, or with selection mode on the elements from the start of the
/// selected range up to, not including, its end (the ends swapped when reversed), moved
/// to start at 0. Only notes and channel messages go into the file; the display filters
/// do not apply.
DragOutContent MakeDragOutContent(const sp::ElementBuffer::TimeOrderedCopy& capture,
                                  const DragOutSetup& setup);

/// One blank, the local time as "%Y-%m-%d %H.%M", and ".mid": a second drag within the
/// same minute replaces the first file.
std::string DragOutFileName(std::time_t now);

/// The user's own folder for drag-out files inside the temporary folder, created with
/// rights for the user alone. Empty when it cannot be made, or when something else holds
/// its name (another user's folder, a link, a file), so that no file goes where another
/// user could read it or have it written elsewhere.
std::string DragOutFolder(const std::string& temporaryFolder);

/// How many files of earlier drags stay in the folder, the newest ones, and for how long.
inline constexpr std::size_t DragOutFilesKept = 8;
inline constexpr std::time_t DragOutFileLifetimeSeconds = 24 * 60 * 60;

/// Removes the drag-out files (names as DragOutFileName gives them) beyond the newest
/// DragOutFilesKept and those older than DragOutFileLifetimeSeconds; leaves anything else.
void PruneDragOutFolder(const std::string& folder, std::time_t now);

/// Writes content to the path; true when the whole file was written.
using DragOutWriter = std::function<bool(const DragOutContent& content, const std::string& path)>;

/// Prunes the folder, then writes the drag-out file there; returns its full path, or an
/// empty path when the folder or the file could not be written, so that no drag starts.
std::string WriteDragOutFile(const sp::ElementBuffer::TimeOrderedCopy& capture, const DragOutSetup& setup,
                             const std::string& temporaryFolder, std::time_t now, const DragOutWriter& write);

} // namespace tessolvik
