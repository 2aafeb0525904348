#pragma once

#include <cstddef>
#include <iterator>

namespace sp::Lib {

/// Appends the elements of other in order, without sorting.
template <typename Vector, typename Other>
void VectorAppend(Vector& v, const Other& other) {
    v.reserve(v.size() + other.size());
    v.insert(v.end(), other.begin(), other.end());
}

/// The position at which an element with the given key goes into v: after every
/// element that is at or before it. atOrBefore(x, key) answers for an element x of v.
///
/// Bisects, then steps forward over following elements that are still at or before
/// the key, so an element also goes past neighbours that are out of order.
template <typename Vector, typename Key, typename AtOrBefore>
std::size_t FindSortedPosition(const Vector& v, const Key& key, AtOrBefore atOrBefore) {
    const std::size_t n = v.size();
    if (n == 0)
        return 0;
    std::size_t lo = 0;
    std::size_t hi = n;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (atOrBefore(v[mid], key))
            lo = mid + 1;
        else
            hi = mid;
    }
    std::size_t p = lo;
    while (p < n - 1 && atOrBefore(v[p + 1], key))
        ++p;
    return p;
}

/// Inserts a copy of element at FindSortedPosition(v, key, atOrBefore).
template <typename Vector, typename Element, typename Key, typename AtOrBefore>
void AppendElementSorted(Vector& v, const Element& element, const Key& key, AtOrBefore atOrBefore) {
    const std::size_t p = FindSortedPosition(v, key, atOrBefore);
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(p), element);
}

} // namespace sp::Lib
