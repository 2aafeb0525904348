#pragma once

#include "ui/juce/CommonColorScheme.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace AbstractUI {

// The look-and-feel and typefaces that all open editors of the process share. Each editor holds
// a Use while it is open. The first Use lets its set-up put colours and typefaces into the colour
// scheme, builds the look-and-feel from it and makes it JUCE's default; the last Use to go
// resets JUCE's default, deletes the look-and-feel and drops the scheme's typefaces. So nothing
// of JUCE's is left for static destruction, which a host that unloads the bundle would run after
// JUCE has shut down.
//
// Message thread only.
class SharedLookAndFeel {
public:
    using SetUp = std::function<void(ColorScheme&)>;

    class Use {
    public:
        // setUp runs only for the first Use; later ones share what it made. It must not make or
        // drop a Use itself.
        explicit Use(const SetUp& setUp = {});
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        CommonLookAndFeel& lookAndFeel() const;
    };

    static std::size_t useCount();
    // The shared look-and-feel, or null while no Use is held.
    static CommonLookAndFeel* current();
};

} // namespace AbstractUI
