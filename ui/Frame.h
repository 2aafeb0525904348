#pragma once

namespace sp {

// A view's rectangle in points, relative to its parent view.
struct Frame {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
};

inline bool operator==(const Frame& a, const Frame& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
inline bool operator!=(const Frame& a, const Frame& b) {
    return !(a == b);
}

// Space a layout keeps free inside its frame, in points.
struct Margins {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

} // namespace sp
