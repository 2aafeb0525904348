#include "ui/LayoutValue.h"

#include "core/StringUtilities.h"

#include <charconv>
#include <cmath>

namespace sp {

namespace {

// Text is written and read the same way whatever C locale the host process has set (a decimal
// comma would otherwise turn "0.5x" into 0x, silently).
std::string numberText(float value) {
    const bool whole = std::fmod(value, 1.0f) <= 0.0f;
    // Whole form truncates toward zero; adding 0.0 turns -0 into 0.
    const double number = whole ? std::trunc(static_cast<double>(value)) + 0.0 : static_cast<double>(value);
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof(buffer), number, std::chars_format::fixed, whole ? 0 : 6);
    return std::string(buffer, written.ptr);
}

// The C string-to-float rules (leading white space, an optional sign, decimal or hexadecimal
// digits, parsing stops at the first character that cannot continue the number) in the C
// locale. A number out of float range or not finite is refused.
bool parseNumber(const std::string& text, float& result) {
    const char* first = text.data();
    const char* const last = first + text.size();
    while (first != last && (*first == ' ' || (*first >= '\t' && *first <= '\r')))
        ++first;
    const bool negative = first != last && *first == '-';
    if (first != last && (*first == '-' || *first == '+'))
        ++first;
    // from_chars takes a minus sign of its own; the sign has been read already.
    if (first == last || *first == '-')
        return false;

    float parsed = 0.0f;
    std::from_chars_result read{};
    if (last - first >= 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        read = first + 2 != last && first[2] != '-' ? std::from_chars(first + 2, last, parsed, std::chars_format::hex)
                                                    : std::from_chars_result{first, std::errc::invalid_argument};
        if (read.ec == std::errc::invalid_argument) // "0x" without hexadecimal digits is the number 0
            read = std::from_chars(first, first + 1, parsed);
    } else {
        read = std::from_chars(first, last, parsed);
    }
    if (read.ec != std::errc() || !std::isfinite(parsed))
        return false;
    result = negative ? -parsed : parsed;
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
    if (fixed > 0.0f && fixed > total && !allowOverflow) {
        scale = total / fixed;
        remaining = 0.0f;
    }

    const float fills = static_cast<float>(getFillCount());
    const float ratios = static_cast<float>(getRatioValueCount());
    const float flex = fills + ratios;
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
    for (auto& size : sizes) {
        const float whole = std::floor(size);
        const float t = carry + (size - whole);
        const float tWhole = std::floor(t);
        size = whole + tWhole;
        carry = t - tWhole;
    }
    if (!sizes.empty())
        sizes.back() += carry;
    return sizes;
}

} // namespace sp
