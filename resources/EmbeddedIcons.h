#pragma once

namespace sp {
class EmbeddedImageFactory;
}

namespace tessolvik {

// Registers the 28 icons built into the plug-in, each under its file name without ".svg"
// ("main_edit", "settings", ...). The application calls it once at start-up, with
// sp::DefaultEmbeddedImageFactory::instance(), before any widget looks an icon up.
void RegisterEmbeddedIcons(sp::EmbeddedImageFactory& factory);

} // namespace tessolvik
