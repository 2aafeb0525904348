#pragma once

// A host's own X window, as a host gives it to a plug-in's view to attach its editor to: a plain
// window of a connection of its own, which the test maps and unmaps as a host shows and hides
// the plug-in's window.

#include <memory>

namespace tessolvik::test {

class HostXWindow {
public:
    /// Made mapped, at the editor's default size; nullptr handle when there is no X server.
    HostXWindow();
    ~HostXWindow();
    HostXWindow(const HostXWindow&) = delete;
    HostXWindow& operator=(const HostXWindow&) = delete;

    /// What addToDesktop takes as the parent window.
    void* handle() const;
    /// Sent to the server at once.
    void map();
    void unmap();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace tessolvik::test
