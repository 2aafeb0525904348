// Layout value texts read, written and read again.
//
// Checks: a failed read leaves the value as it was; a value read is written as a text that
// reads back to the same kind within one of the value (whole numbers are written truncated,
// fractions with six decimals), and from then on writing and reading change nothing.

#include "FuzzCheck.h"

#include "ui/LayoutValue.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using fuzzsupport::check;

std::string describe(const sp::LayoutValue& value) {
    char number[32];
    std::snprintf(number, sizeof number, "%.9g", static_cast<double>(value.value));
    return std::to_string(static_cast<int>(value.type)) + " " + number + " (" + value.toString() + ")";
}

sp::LayoutValue readBack(const std::string& written) {
    sp::LayoutValue value;
    if (!value.fromString(written))
        fuzzsupport::fail("a written value reads back: " + written);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const sp::LayoutValue before = sp::LayoutValue::Ratio(7.25f);
    sp::LayoutValue first = before;
    if (!first.fromString(std::string(reinterpret_cast<const char*>(data), size))) {
        fuzzsupport::checkEqual(before, first, "a failed read leaves the value as it was", describe);
        return 0;
    }
    check(std::isfinite(first.value), "a value read is finite");

    const std::string written = first.toString();
    sp::LayoutValue second = readBack(written);
    check(second.type == first.type, "a written value reads back to the same kind");
    if (first.type == sp::LayoutValue::Type::Fill)
        return 0;
    if (!(std::fabs(second.value - first.value) < 1.0f))
        fuzzsupport::fail("a written value reads back within one of the value: " + describe(first) +
                          " read back as " + describe(second));

    const std::string writtenAgain = second.toString();
    fuzzsupport::checkEqual(second, readBack(writtenAgain), "a value read back is written and read unchanged",
                            describe);
    return 0;
}
