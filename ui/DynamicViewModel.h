#pragma once

#include "core/Values.h"
#include "ui/LayoutValue.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace sp {
namespace ViewModel {

// What a node of the dynamic view tree knows of itself: the kind of its inner view, its size in
// its parent's layout and its place there.
struct Dynamic {
    enum Kind : std::uint8_t { None = 0, View = 1, Stack = 2, Horizontal = 3, Vertical = 4, Scroll = 5 };

    std::uint8_t kind = None;
    std::string name;
    StdStringValue textValue;
    StdStringValue sequenceValue;
    LayoutValue size = LayoutValue::Fill();
    // The parent node's model; null until the parent applies its elements.
    Dynamic* parent = nullptr;
    // Position among the parent's elements; all ones until set.
    std::uint64_t index = ~std::uint64_t(0);
};

// The one line a node shows while it paints for debugging, e.g.
// "type: vertical; element count: 2; name: ; size: 10px; subviews: 1". Null gives "bad view model".
std::string DynamicDebugText(const Dynamic* model, std::size_t elementCount, std::size_t subViewCount);

} // namespace ViewModel
} // namespace sp
