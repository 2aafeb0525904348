#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sp {

// The size a view asks for along its parent layout's axis.
struct LayoutValue {
    enum class Type : std::uint32_t { Fill = 0, Pixels = 1, Ratio = 2, Percent = 3 };

    Type type = Type::Fill;
    float value = 0.0f;

    static LayoutValue Pixels(const float& v) { return {Type::Pixels, v}; }
    static LayoutValue Ratio(const float& v) { return {Type::Ratio, v}; }
    static LayoutValue Percent(const float& v) { return {Type::Percent, v}; }
    static LayoutValue Fill() { return {Type::Fill, 0.0f}; }

    // "fill", or the number followed by "px", "x" or "%".
    std::string toString() const;
    // Reads the form written by toString; on failure returns false and leaves the value as it was.
    bool fromString(const std::string& text);

    bool operator==(const LayoutValue& other) const { return type == other.type && value == other.value; }
    bool operator!=(const LayoutValue& other) const { return !(*this == other); }
};

// The layout values of one layout view, in sub-view order.
struct FlatLayoutData {
    std::vector<LayoutValue> values;

    std::size_t getFillCount() const;
    std::size_t getRatioValueCount() const;
    float getRatioValueLength() const;
    // Pixel entries plus the percentage entries taken of total.
    float getPixelSum(const float& total) const;

    // One size per entry. Every size but the last is a whole number and all of them add up
    // to the sum of the unrounded sizes, so neighbours never leave gaps or overlap.
    std::vector<float> calculate(const float& total, const bool& allowOverflow) const;
};

} // namespace sp
