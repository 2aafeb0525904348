#pragma once

#include "core/Notification.h"
#include "ui/Frame.h"
#include "ui/Hit.h"
#include "ui/ImplementationContext.h"
#include "ui/Liveness.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace AbstractUI {

// A node of the view tree. It draws nothing itself: a rendering back end keeps its state in
// the implementation context and gives the view behaviour through the replaceable callbacks.
// The tree does not own its nodes; sub-views and the parent are plain pointers.
class ViewBase {
public:
    ViewBase();
    virtual ~ViewBase();
    ViewBase(const ViewBase&) = delete;
    ViewBase& operator=(const ViewBase&) = delete;

    // Tree. The sub-view lock is held while the add and remove reactions run, so they must not
    // change this view's sub-views.
    virtual void addSubViewBase(ViewBase& view);
    // Calls onSubViewBaseRemoved also when view is not a sub-view.
    virtual void removeSubViewBase(ViewBase& view);
    virtual void removeAllSubviewBases();
    std::vector<ViewBase*> getSubViewBases() const;
    ViewBase* getParentViewBase() const { return _parent; }
    bool isRoot() const { return _parent == nullptr; }

    // Frame and flags. A hidden view ignores new frames.
    virtual void setFrame(const sp::Frame& frame);
    sp::Frame getFrame() const;
    virtual void setVisible(const bool& visible);
    virtual void setEnabled(const bool& enabled);
    virtual void setIgnoringHit(const bool& ignoring);
    bool isVisible() const { return _visible.load(); }
    bool isEnabled() const { return _enabled.load(); }
    bool isIgnoringHit() const { return _ignoringHit.load(); }
    void setHover(const bool& hover) { _hover = hover; }
    bool getHover() const { return _hover; }

    // Pointer contacts, message thread only. The getters throw their error text as a bare
    // C string when the hit is missing; callers test hasHit first.
    void addHit(const sp::Hit& hit);
    bool hasHit(const std::uint64_t& id) const;
    void removeHit(const std::uint64_t& id);
    bool isHit() const { return !_hits.empty(); }
    sp::Hit& getMutableHit(const std::uint64_t& id);
    // With several contacts, the one with the lowest id.
    sp::Hit& getFirstHit();

    // Work posted for this view asks the token whether the view still exists when it runs.
    Liveness::Token livenessToken() const { return _liveness.token(); }

    // Whoever calls onDataChanged holds this lock around the call.
    std::mutex& getDataLock() { return _dataLock; }
    // Calls onDataChanged with the data lock held, so that a bridge replacing it meanwhile is
    // waited for. Any thread; not with the data lock held.
    void notifyDataChanged() {
        std::lock_guard<std::mutex> lock(_dataLock);
        call(onDataChanged);
    }

    template <typename T>
    void setImplementationContext(T& value) {
        _implementation.set<T>(value);
        call(onContextInit);
    }
    template <typename T>
    bool hasImplementationContext() const {
        return _implementation.holds<T>();
    }
    // Throws "bad type requested" when the context is not a T.
    template <typename T>
    T getImplementationContext() const {
        return _implementation.get<T>();
    }

    // Behaviour given by the bridge, the layout views and the widgets. Each starts as a no-op.
    std::function<void()> onViewChanged = [] {};
    std::function<void(const sp::Hit&)> onHitDown = [](const sp::Hit&) {};
    std::function<void(const sp::Hit&)> onHitChange = [](const sp::Hit&) {};
    std::function<void(const sp::Hit&)> onHitUp = [](const sp::Hit&) {};
    std::function<void(const sp::Hit&)> onHitEnter = [](const sp::Hit&) {};
    std::function<void(const sp::Hit&)> onHitLeave = [](const sp::Hit&) {};
    std::function<void(const sp::Hit&)> onHitDouble = [](const sp::Hit&) {};
    std::function<void()> onContextInit = [] {};
    std::function<void()> onDataChanged = [] {};
    std::function<void()> onResized = [] {};
    std::function<void(ViewBase&)> onSubViewBaseAdded = [](ViewBase&) {};
    std::function<void(ViewBase&)> onSubViewBaseRemoved = [](ViewBase&) {};
    std::function<void()> onViewImplementationResized = [] {};

    // Fired by setVisible, also when the value did not change.
    sp::Action visibilityChanged;
    // Fired after a layout view showed or hid one of its sub-views.
    sp::Action subViewVisibilityChanged;
    // Fired by removeAllSubviewBases before the list is emptied.
    sp::Action allSubViewsRemoved;

protected:
    void setParentViewBase(ViewBase* parent) { _parent = parent; }
    std::mutex& getSubViewLock() const { return _subViewLock; }
    // The sub-view list; only with the sub-view lock held.
    const std::vector<ViewBase*>& subViewsLocked() const { return _subViews; }

    template <typename F, typename... Args>
    static void call(const F& callback, Args&... args) {
        if (callback)
            callback(args...);
    }

private:
    mutable std::mutex _frameLock;
    sp::Frame _frame;
    std::atomic<bool> _visible{true};
    std::atomic<bool> _enabled{true};
    std::atomic<bool> _ignoringHit{false};
    std::map<std::uint64_t, sp::Hit> _hits;
    bool _hover = false;
    mutable std::mutex _subViewLock;
    std::vector<ViewBase*> _subViews;
    ViewBase* _parent = nullptr;
    std::mutex _dataLock;
    ImplementationContext _implementation;
    Liveness _liveness;
};

// A view with two more hooks for containers that keep their own list of nodes; both do nothing.
class ConstViewContainer : public ViewBase {
public:
    virtual void addSubnode(ViewBase&) {}
    virtual void removeSubnode(ViewBase&) {}
};

} // namespace AbstractUI
