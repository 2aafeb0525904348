/*
 * Writes layout values as text, reads them back, and turns a FlatLayoutData list into sizes along
 * one axis. calculate first sets aside pixel and percentage entries, scaling them down together
 * when they exceed the total unless overflow is allowed. It then splits what is left among fill
 * and ratio entries and rounds every size to whole points, carrying fractions forward. The count
 * and sum helpers each walk the list once and feed calculate.
 */
#include "ui/LayoutValue.h"

#include "core/NumberText.h"
#include "core/StringUtilities.h"

#include <cmath>

namespace sp {

namespace {

// Text is written and read the same way whatever C locale the host process has set.
std::string numberText(float value) {
    const bool whole = std::fmod(value, 1.0f) <= 0.0f;
    // Whole form truncates toward zero; adding 0.0 turns -0 into 0.
    const double number = whole ? std::trunc(static_cast<double>(value)) + 0.0 : static_cast<double>(value);
    return NumberText::Fixed(number, whole ? 0 : 6);
}

// A number out of float range or not finite is refused.
bool parseNumber(const std::string& text, float& result) {
    float parsed = 0.0f;
    if (!NumberText::ReadLeadingFloat(text, parsed) || !std::isfinite(parsed))
        return false;
    // The result is written only on success, so fromString leaves the value as it was when the
    // number fails to parse.
    result = parsed;
    return true;
}

} // namespace

std::string LayoutValue::toString() const {
    switch (type) {
    case Type::Fill:
        return "fill";
    case Type::Pixels:
        return numberText(value) + "px";
    case Type::Ratio:
        return numberText(value) + "x";
    case Type::Percent:
        return numberText(value) + "%";
    default:
        return numberText(value);
    }
}

bool LayoutValue::fromString(const std::string& text) {
    if (text == "fill") {
        type = Type::Fill;
        return true;
    }
    struct Suffix {
        const char* text;
        LayoutValue::Type type;
    };
    // "px" is tried before "x" because every text ending in px also ends in x; the first matching
    // suffix decides, and a bad number there fails without trying the rest.
    static const Suffix suffixes[] = {{"%", Type::Percent}, {"px", Type::Pixels}, {"x", Type::Ratio}};
    for (const auto& suffix : suffixes) {
        if (!StringUtilities::EndsWith(text, suffix.text))
            continue;
        float parsed = 0.0f;
        if (!parseNumber(text.substr(0, text.size() - std::char_traits<char>::length(suffix.text)), parsed))
            return false;
        type = suffix.type;
        value = parsed;
        return true;
    }
    return false;
}

std::size_t FlatLayoutData::getFillCount() const {
    std::size_t count = 0;
    for (const auto& v : values)
        count += v.type == LayoutValue::Type::Fill ? 1 : 0;
    return count;
}

std::size_t FlatLayoutData::getRatioValueCount() const {
    std::size_t count = 0;
    for (const auto& v : values)
        count += v.type == LayoutValue::Type::Ratio ? 1 : 0;
    return count;
}

float FlatLayoutData::getRatioValueLength() const {
    float sum = 0.0f;
    for (const auto& v : values)
        if (v.type == LayoutValue::Type::Ratio)
            sum += v.value;
    return sum;
}

// Percentages are taken of the full total, in double; for total 200, entries 50px and 25% give 50
// + 50 = 100.
float FlatLayoutData::getPixelSum(const float& total) const {
    float sum = 0.0f;
    for (const auto& v : values) {
        if (v.type == LayoutValue::Type::Pixels)
            sum += v.value;
        else if (v.type == LayoutValue::Type::Percent)
            sum = static_cast<float>(static_cast<double>(sum) +
                                     static_cast<double>(v.value) / 100.0 * static_cast<double>(total));
    }
    return sum;
}

std::vector<float> FlatLayoutData::calculate(const float& total, const bool& allowOverflow) const {
    const float ratioSum = getRatioValueLength();
    const float fixed = getPixelSum(total);

    float scale = 1.0f;
    float remaining = total - fixed;
    // Fixed entries that do not fit are all scaled by total / fixed and nothing remains for
    // flexible ones: total 100 with fixed 150 scales each by 2/3. With overflow allowed, remaining
    // goes negative instead.
    if (fixed > 0.0f && fixed > total && !allowOverflow) {
        scale = total / fixed;
        remaining = 0.0f;
    }

    const float fills = static_cast<float>(getFillCount());
    const float ratios = static_cast<float>(getRatioValueCount());
    const float flex = fills + ratios;
    // Each fill and ratio entry counts as one flexible unit: a fill gets remaining / flex, the
    // ratio entries together get ratios / flex of it, split by value. For total 300 and [100px,
    // fill, 1x, 3x]: remaining 200, flex 3, fill 66.67, ratios 33.33 and 100.
    const float fillShare = fills > 0.0f ? (remaining / fills) * (fills / flex) : 0.0f;
    const float ratioSpace = ratios > 0.0f ? remaining * (ratios / flex) : remaining;
    const float ratioNorm = ratioSum > 0.0f ? 1.0f / ratioSum : 1.0f;

    std::vector<float> sizes;
    sizes.reserve(values.size());
    for (const auto& v : values) {
        switch (v.type) {
        case LayoutValue::Type::Fill:
            sizes.push_back(fillShare);
            break;
        case LayoutValue::Type::Pixels:
            sizes.push_back(v.value * scale);
            break;
        case LayoutValue::Type::Percent:
            sizes.push_back(v.value / 100.0f * total * scale);
            break;
        case LayoutValue::Type::Ratio:
            sizes.push_back(v.value * ratioSpace * ratioNorm);
            break;
        default:
            sizes.push_back(0.0f);
            break;
        }
    }

    // Whole points with the fractions carried forward. The fraction is taken above the floor
    // (x - floor(x), always in [0, 1)), so floor(x) + fraction is x for negative sizes too.
    float carry = 0.0f;
    // For 2.5, 2.5, 3: the first becomes 2 carrying 0.5, the second 2 + 1 = 3 with no carry, the
    // third 3, still summing to 8.
    for (auto& size : sizes) {
        const float whole = std::floor(size);
        const float t = carry + (size - whole);
        const float tWhole = std::floor(t);
        size = whole + tWhole;
        carry = t - tWhole;
    }
    // The leftover fraction lands on the last entry, which is why it alone may not be whole.
    if (!sizes.empty())
        sizes.back() += carry;
    return sizes;
}

} // namespace sp
