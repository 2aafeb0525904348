/*
 * Keeps a view node's sub-view list, frame, flags and pointer contacts, and tells the installed
 * callbacks and actions of each change. Sub-views and frame sit behind their own mutexes, the
 * flags are atomics, and the hit map has no lock.
 */
#include "ui/ViewBase.h"

#include <algorithm>

namespace AbstractUI {

// Each action is its own owner: actions sharing an owner would unregister its id once per
// action when the view goes, and every unregistration after the first reports an error.
ViewBase::ViewBase()
    : visibilityChanged(&visibilityChanged),
      subViewVisibilityChanged(&subViewVisibilityChanged),
      allSubViewsRemoved(&allSubViewsRemoved) {}

ViewBase::~ViewBase() = default;

// The view is appended before the reaction runs, and the reaction runs under the non-recursive
// sub-view lock, so calling getSubViewBases from it on the same view would deadlock.
void ViewBase::addSubViewBase(ViewBase& view) {
    std::lock_guard<std::mutex> lock(_subViewLock);
    _subViews.push_back(&view);
    call(onSubViewBaseAdded, view);
}

void ViewBase::removeSubViewBase(ViewBase& view) {
    std::lock_guard<std::mutex> lock(_subViewLock);
    // The reaction runs before the erase, so it still finds view in the list.
    call(onSubViewBaseRemoved, view);
    _subViews.erase(std::remove(_subViews.begin(), _subViews.end(), &view), _subViews.end());
}

void ViewBase::removeAllSubviewBases() {
    std::lock_guard<std::mutex> lock(_subViewLock);
    allSubViewsRemoved();
    _subViews.clear();
}

std::vector<ViewBase*> ViewBase::getSubViewBases() const {
    std::lock_guard<std::mutex> lock(_subViewLock);
    return _subViews;
}

void ViewBase::setFrame(const sp::Frame& frame) {
    if (!isVisible())
        return;
    {
        std::lock_guard<std::mutex> lock(_frameLock);
        _frame = frame;
    }
    // The frame lock is already released here, so the reaction may call getFrame.
    call(onResized);
}

sp::Frame ViewBase::getFrame() const {
    std::lock_guard<std::mutex> lock(_frameLock);
    return _frame;
}

void ViewBase::setVisible(const bool& visible) {
    _visible.store(visible);
    visibilityChanged();
}

void ViewBase::setEnabled(const bool& enabled) {
    _enabled.store(enabled);
    // Enabled and ignoring-hit changes go through onResized so that a bridge reapplies its mouse
    // interception.
    call(onResized);
}

void ViewBase::setIgnoringHit(const bool& ignoring) {
    _ignoringHit.store(ignoring);
    call(onResized);
}

void ViewBase::addHit(const sp::Hit& hit) {
    // A hit already held under the same id is overwritten.
    _hits[hit.id] = hit;
}

bool ViewBase::hasHit(const std::uint64_t& id) const {
    return _hits.count(id) != 0;
}

void ViewBase::removeHit(const std::uint64_t& id) {
    _hits.erase(id);
}

sp::Hit& ViewBase::getMutableHit(const std::uint64_t& id) {
    const auto found = _hits.find(id);
    if (found == _hits.end())
        throw "AbstractUI Error: getMutableHit() bad call";
    return found->second;
}

sp::Hit& ViewBase::getFirstHit() {
    if (_hits.empty())
        throw "AbstractUI Error: getFirstHit() bad call";
    return _hits.begin()->second;
}

} // namespace AbstractUI
