#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace testsupport {

// Starts collecting what the process writes to standard output.
inline void captureOutput() {
    ::testing::internal::CaptureStdout();
}

// Everything written since captureOutput(); GoogleTest flushes the C streams before reading.
inline std::string capturedOutput() {
    return ::testing::internal::GetCapturedStdout();
}

// What the function writes to standard output.
template <typename F>
std::string printedBy(F&& f) {
    captureOutput();
    std::forward<F>(f)();
    return capturedOutput();
}

} // namespace testsupport
