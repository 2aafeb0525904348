#pragma once

#include <cstdint>

namespace sp {

// One pointer contact on a view. Coordinates are fractions of the view's size and are not
// clamped: a drag outside the view yields values below 0 or above 1.
struct Hit {
    static constexpr std::uint64_t None = ~std::uint64_t(0);

    float x = 0.0f;
    float y = 0.0f;
    std::uint64_t id = None;       // index of the mouse input source plus 1
    std::uint64_t sequence = None; // order number given by a widget view model; None when unnumbered
    float pressX = 0.0f;
    float pressY = 0.0f;
};

} // namespace sp
