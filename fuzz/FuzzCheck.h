#pragma once

// The failing checks of the fuzz targets: a broken invariant prints what broke and aborts, which
// libFuzzer reports as a crash and keeps the input that caused it.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzsupport {

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void check(bool holds, const char* what) {
    if (!holds)
        fail(what);
}

inline void checkEqual(const std::string& expected, const std::string& actual, const char* what) {
    if (expected != actual)
        fail(std::string(what) + "\n  expected: " + expected + "\n  actual:   " + actual);
}

// Checks that two values are equal; describe turns a value into text for the report.
template <typename T, typename Describe>
void checkEqual(const T& expected, const T& actual, const char* what, Describe describe) {
    if (!(expected == actual))
        fail(std::string(what) + "\n  expected: " + describe(expected) + "\n  actual:   " + describe(actual));
}

} // namespace fuzzsupport
