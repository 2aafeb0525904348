#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

/// The sample times of a vector of elements, in its order.
template <typename Vector>
std::vector<std::int32_t> times(const Vector& elements) {
    std::vector<std::int32_t> result;
    for (const auto& e : elements)
        result.push_back(e.time.sampleIndex);
    return result;
}

} // namespace testsupport
