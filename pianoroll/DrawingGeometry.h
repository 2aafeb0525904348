#pragma once

#include <algorithm>
#include <cmath>

// The plain shapes that the piano roll's geometry hands to its drawing code.
namespace sp::DrawingGeometry {

/// Far outside any view, yet small enough that sums and products of a few such values stay
/// exact in float and well inside int. A host may size a view oddly; no loop or conversion
/// of the geometry may depend on how oddly.
constexpr float SizeLimit = 1.0e6f;
constexpr int IntSizeLimit = 1000000;

/// A size as the geometry uses it: 0 for a negative value or one that is not a finite number,
/// and at most SizeLimit.
inline float SaneSize(float size) {
    return std::isfinite(size) ? std::clamp(size, 0.0f, SizeLimit) : 0.0f;
}

inline int SaneSize(int size) {
    return std::clamp(size, 0, IntSizeLimit);
}

template <typename T>
struct RectOf {
    T x{};
    T y{};
    T width{};
    T height{};

    bool operator==(const RectOf& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

using Rect = RectOf<float>;
using IntRect = RectOf<int>;

struct Point {
    float x = 0.0f;
    float y = 0.0f;

    bool operator==(const Point& other) const { return x == other.x && y == other.y; }
};

} // namespace sp::DrawingGeometry
