#pragma once

// Frames in test failure messages as {x, y, w, h}.

#include "ui/Frame.h"

#include <ostream>

namespace sp {
inline void PrintTo(const Frame& f, std::ostream* os) {
    *os << "{" << f.x << ", " << f.y << ", " << f.w << ", " << f.h << "}";
}
} // namespace sp
