#pragma once

#include <string>
#include <utility>

namespace testsupport {

// Several parts of the system throw a bare C string; this gives its text, or "nothing thrown".
template <typename F>
std::string ThrownText(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const char* text) {
        return text;
    }
    return "nothing thrown";
}

} // namespace testsupport
