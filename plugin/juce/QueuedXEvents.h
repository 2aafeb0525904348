#pragma once

namespace tessolvik {

/// Message thread. The file descriptor of JUCE's connection to the X server while input events
/// wait in Xlib's queue of that connection; -1 while none wait or there is no connection.
///
/// JUCE reads X events only when the connection's descriptor turns readable. A request that the
/// server answers, made on the message thread outside that reading (JUCE's mouse position check
/// every 100 ms while any text field exists, a window property read, the wait for a finished
/// drawing), takes the events that arrived meanwhile into Xlib's queue and leaves the
/// descriptor unreadable: a click then waits, unseen, until the server next sends anything,
/// seconds later or never. The plug-in's VST3 client asks this after every descriptor the
/// host's run loop serves and hands such events to JUCE (cmake/MendedVst3Client.cmake).
int XConnectionWithQueuedEvents();

} // namespace tessolvik
