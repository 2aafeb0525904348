#pragma once

namespace sp {
class EmbeddedImageFactory;
}

namespace tessolvik {

// Registers the 28 icons built into the plug-in, each under its file name without ".svg"
// ("main_edit", "settings", ...).
void RegisterEmbeddedIcons(sp::EmbeddedImageFactory& factory);

// Registers them into sp::DefaultEmbeddedImageFactory::instance() the first time it is called, in
// whichever thread; later calls wait for that first one to finish and do nothing. Every editor
// calls it before it builds a widget.
void RegisterEmbeddedIconsOnce();

} // namespace tessolvik
