// Kept apart from the test main: Xlib's macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>

namespace tessolvik::test {
namespace {
// A bare X server lacks atoms JUCE asks for; Xlib's default handler would end the process.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}
} // namespace

void InstallQuietXErrorHandler() {
    XInitThreads();
    XSetErrorHandler(IgnoreXError);
}

} // namespace tessolvik::test
