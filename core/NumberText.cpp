#include "core/NumberText.h"

#include <charconv>

namespace sp::NumberText {

bool ReadLeadingFloat(std::string_view text, float& value) {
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
        read = first + 2 != last && first[2] != '-'
                   ? std::from_chars(first + 2, last, parsed, std::chars_format::hex)
                   : std::from_chars_result{first, std::errc::invalid_argument};
        if (read.ec == std::errc::invalid_argument) // "0x" without hexadecimal digits is the number 0
            read = std::from_chars(first, first + 1, parsed);
    } else {
        read = std::from_chars(first, last, parsed);
    }
    if (read.ec != std::errc())
        return false;
    value = negative ? -parsed : parsed;
    return true;
}

std::string Fixed(double value, int decimals) {
    char buffer[400]; // the widest double in fixed form, with room for the digits after the point
    const auto written =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    if (written.ec != std::errc())
        return {};
    return std::string(buffer, written.ptr);
}

std::string Shortest(float value) {
    char buffer[64]; // the widest float in fixed form: 39 digits before the point or 45 after it
    const auto written = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
    if (written.ec != std::errc())
        return {};
    return std::string(buffer, written.ptr);
}

} // namespace sp::NumberText
