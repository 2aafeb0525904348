#pragma once

#include "plugin/DragOutFile.h"

#include <string>

namespace tessolvik {

/// Message thread. Writes the drag-out file of the capture (or its selected range) as a
/// Standard MIDI File into the user's folder inside the temporary folder and returns its
/// full path; an empty path when it could not be written, so that no drag starts.
std::string MakeDragOutFile(const sp::ElementBuffer::TimeOrderedCopy& capture, const DragOutSetup& setup);

} // namespace tessolvik
