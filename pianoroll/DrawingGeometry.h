#pragma once

// The plain shapes that the piano roll's geometry hands to its drawing code.
namespace sp::DrawingGeometry {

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
