/*
 * Bridges an abstract view tree to JUCE: each AbstractUIComponent mirrors one view, installs
 * callbacks in it and builds child bridges for its sub-views. Calls arriving off the message
 * thread become coalesced posts, and liveness tokens let either the bridge or the view go first.
 * The view's frame becomes component bounds, JUCE resizes write bounds back into the frame, and
 * mouse events become normalised hits stored in the view.
 */
#include "ui/juce/AbstractUI_JUCE.h"

#include "ui/juce/MessageThread.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace AbstractUI {

namespace {

// Far beyond any screen, yet JUCE adds, scales and intersects these freely: the sum of two, times
// the software renderer's 256 steps per pixel, stays within int. Holds a text of 100,000 lines of
// 20 points.
constexpr double GeometryLimit = 1 << 21;

template <typename F, typename... Args>
void Invoke(const F& callback, Args&&... args) {
    if (callback)
        callback(std::forward<Args>(args)...);
}

// Runs in the initialiser list before _viewToken, which is declared after _view and dereferences
// the view, so a null view throws instead of being dereferenced.
ViewBase* Required(ViewBase* view) {
    if (view == nullptr)
        throw std::invalid_argument("AbstractUIComponent needs a view");
    return view;
}

} // namespace

int TruncateToInt(double value) {
    // std::clamp passes NaN through, and casting NaN to int is undefined, so NaN is caught first.
    // Other values are clamped, then truncated: -1.7 gives -1 and 3e9 gives 2097152.
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, -GeometryLimit, GeometryLimit));
}

std::optional<juce::Rectangle<int>> TruncatedBounds(const sp::Frame& frame) {
    // Infinities would clamp to the limit, but any non-finite value rejects the whole frame, and
    // applyGeometry then keeps the component's previous bounds.
    for (const float v : {frame.x, frame.y, frame.w, frame.h})
        if (!std::isfinite(v))
            return std::nullopt;
    return juce::Rectangle<int>(TruncateToInt(frame.x), TruncateToInt(frame.y), TruncateToInt(frame.w),
                                TruncateToInt(frame.h));
}

AbstractUIComponent::AbstractUIComponent(ViewBase* view)
    : _view(Required(view)),
      _viewToken(view->livenessToken()),
      _repaint(std::make_shared<CoalescedHop>([this, token = _liveness.token()] {
          if (token.alive())
              repaint();
      })),
      _geometry(std::make_shared<CoalescedHop>([this, token = _liveness.token()] {
          if (token.alive() && viewAlive())
              applyGeometry(false);
      })),
      _followVisibility([this] {
          if (viewAlive())
              followVisibility();
      }),
      _removeSubViewComponents([this] {
          if (viewAlive())
              removeSubViewComponents();
      }),
      _followSubViewVisibility([this] {
          if (viewAlive())
              followSubViewVisibility();
      }),
      action_VisibilityChanged(view->visibilityChanged, [this] { _followVisibility.request(); }),
      action_All(view->allSubViewsRemoved, [this] { _removeSubViewComponents.request(); }),
      action_SubViewVisibilityChanged(view->subViewVisibilityChanged,
                                      [this] { _followSubViewVisibility.request(); }) {
    // Taken once: later changes of the view's context do not reach this bridge.
    if (_view->hasImplementationContext<JUCEImplementation>())
        _implementation = _view->getImplementationContext<JUCEImplementation>();
    // fnInit runs before any callback is installed; a view without a JUCE implementation gets the
    // default no-op.
    Invoke(_implementation.fnInit, *this);

    // The view's callbacks outlive this bridge: they keep only a token and what they share
    // with it, and touch the bridge only on the message thread while the token is alive.
    std::unique_lock<std::mutex> dataLock(_view->getDataLock());
    const Liveness::Token token = _liveness.token();
    _view->onDataChanged = [repaint = _repaint] { repaint->request(); };
    // Off the message thread only a geometry post is requested, which applies later without
    // notifying data; on it the geometry is applied at once and onDataChanged then asks for a
    // repaint.
    _view->onResized = [this, token, geometry = _geometry] {
        if (!IsMessageThread())
            return geometry->request();
        if (token.alive())
            applyGeometry(true);
    };
    // The tree is changed on the message thread; elsewhere these do nothing.
    _view->onSubViewBaseAdded = [this, token](ViewBase& subView) {
        if (IsMessageThread() && token.alive())
            addSubView(subView);
    };
    _view->onSubViewBaseRemoved = [this, token](ViewBase& subView) {
        if (IsMessageThread() && token.alive())
            removeSubView(subView);
    };

    // On the message thread the lock taken above carries straight into attach, so
    // notifyDataChanged callers wait until syncing is done; elsewhere it is released and attach
    // retakes it on the message thread.
    if (IsMessageThread()) {
        attach(std::move(dataLock));
    } else {
        dataLock.unlock();
        onMessageThread([this] { attach(std::unique_lock<std::mutex>(_view->getDataLock())); });
    }
    setWantsKeyboardFocus(true);
    setPaintingIsUnclipped(false);
}

AbstractUIComponent::~AbstractUIComponent() {
    // Children are detached from this component before clear destroys their bridges.
    for (auto& entry : _children)
        removeChildComponent(entry.second.get());
    _children.clear();
}

void AbstractUIComponent::attach(std::unique_lock<std::mutex> dataLock) {
    // Replays the add reaction for sub-views that existed before the callbacks were installed; the
    // list is a snapshot, so the reaction does not run under the sub-view lock.
    for (ViewBase* subView : _view->getSubViewBases())
        Invoke(_view->onSubViewBaseAdded, *subView);
    // A hidden component pushes no bounds; the view's frame is then kept, and onResized below
    // applies it to the component.
    if (isVisible()) {
        const auto b = getBounds().toFloat();
        _view->setFrame({b.getX(), b.getY(), b.getWidth(), b.getHeight()});
        Invoke(_view->onViewImplementationResized);
    }
    Invoke(_view->onResized);
    dataLock.unlock();
    repaint();
}

void AbstractUIComponent::applyGeometry(bool notifyData) {
    if (const auto bounds = TruncatedBounds(_view->getFrame()))
        setBounds(*bounds);
    setVisible(_view->isVisible());
    // Clicks are taken only from an enabled view that is not ignoring hits; the same flag covers
    // the component and its children.
    const bool takesClicks = !_view->isIgnoringHit() && _view->isEnabled();
    setInterceptsMouseClicks(takesClicks, takesClicks);
    repaint();
    Invoke(_view->onViewImplementationResized);
    if (notifyData)
        Invoke(_view->onDataChanged);
}

void AbstractUIComponent::addSubView(ViewBase& subView) {
    // The mirror is built, and on the message thread attached, before it joins this component; a
    // mirror already held for the same sub-view is detached and replaced.
    auto mirror = std::make_unique<AbstractUIComponent>(&subView);
    auto& slot = _children[&subView];
    if (slot != nullptr)
        removeChildComponent(slot.get());
    slot = std::move(mirror);
    // addChildComponent leaves visibility to the mirror, which takes it from its view in
    // applyGeometry.
    addChildComponent(slot.get(), -1);
}

void AbstractUIComponent::removeSubView(ViewBase& subView) {
    const auto found = _children.find(&subView);
    if (found == _children.end())
        return;
    removeChildComponent(found->second.get());
    _children.erase(found);
}

void AbstractUIComponent::followVisibility() {
    const bool visible = _view->isVisible();
    setVisible(visible);
    // Unlike applyGeometry, a hidden view also stops intercepting clicks.
    const bool takesClicks = !_view->isIgnoringHit() && _view->isEnabled() && visible;
    setInterceptsMouseClicks(takesClicks, takesClicks);
}

void AbstractUIComponent::followSubViewVisibility() {
    for (auto& entry : _children) {
        AbstractUIComponent& child = *entry.second;
        if (!child.viewAlive())
            continue;
        const bool visible = child._view->isVisible();
        // Only children whose component visibility differs from their view's are touched; hidden
        // ones leave this component but stay in the map, so they can be added again.
        if (child.isVisible() == visible)
            continue;
        if (visible) {
            child.setVisible(true);
            addChildComponent(&child, -1);
        } else {
            removeChildComponent(&child);
        }
        child.setInterceptsMouseClicks(visible, visible);
    }
}

// Only the mirrors go: children that the view's own fnInit added (viewports, wrapped widgets)
// are never built again, so they stay.
void AbstractUIComponent::removeSubViewComponents() {
    for (auto& entry : _children)
        removeChildComponent(entry.second.get());
    _children.clear();
}

void AbstractUIComponent::onMessageThread(std::function<void()> work) {
    RunOnMessageThread(_liveness.token(), [this, work = std::move(work)] {
        if (viewAlive())
            work();
    });
}

sp::Hit AbstractUIComponent::hitAt(const juce::MouseEvent& event) const {
    const sp::Frame frame = _view->getFrame();
    sp::Hit hit;
    // Normalised to the view's frame: a press at x 50 in a frame 200 wide gives 0.25. The id is
    // the JUCE source index plus one, so the first mouse is contact 1.
    hit.x = static_cast<float>(event.getPosition().x) / frame.w;
    hit.y = static_cast<float>(event.getPosition().y) / frame.h;
    hit.id = static_cast<std::uint64_t>(event.source.getIndex()) + 1;
    return hit;
}

void AbstractUIComponent::mouseEnter(const juce::MouseEvent&) {
    if (viewAlive())
        _view->setHover(true);
}

void AbstractUIComponent::mouseExit(const juce::MouseEvent&) {
    if (viewAlive())
        _view->setHover(false);
}

void AbstractUIComponent::mouseDown(const juce::MouseEvent& event) {
    if (!viewAlive())
        return;
    sp::Hit hit = hitAt(event);
    // The press position is kept apart from x and y, which later drags overwrite.
    hit.pressX = hit.x;
    hit.pressY = hit.y;
    _view->addHit(hit);
    Invoke(_view->onViewChanged);
    Invoke(_view->onHitDown, hit);
    repaint();
}

std::optional<std::uint64_t> AbstractUIComponent::moveHeldHit(const juce::MouseEvent& event) {
    if (!viewAlive())
        return std::nullopt;
    const sp::Hit position = hitAt(event);
    if (!_view->hasHit(position.id))
        return std::nullopt;
    sp::Hit& stored = _view->getMutableHit(position.id);
    stored.x = position.x;
    stored.y = position.y;
    repaint();
    Invoke(_view->onViewChanged);
    // onViewChanged may remove the contact, so it is checked again before the id is handed back.
    if (!_view->hasHit(position.id))
        return std::nullopt;
    return position.id;
}

void AbstractUIComponent::mouseDrag(const juce::MouseEvent& event) {
    if (const auto id = moveHeldHit(event)) {
        Invoke(_view->onHitChange, _view->getMutableHit(*id));
        repaint();
    }
}

void AbstractUIComponent::mouseUp(const juce::MouseEvent& event) {
    if (const auto id = moveHeldHit(event)) {
        // A copy is taken because removeHit destroys the stored record the reference points to.
        const sp::Hit released = _view->getMutableHit(*id);
        _view->removeHit(*id);
        Invoke(_view->onHitUp, released);
    }
}

void AbstractUIComponent::mouseDoubleClick(const juce::MouseEvent& event) {
    if (!viewAlive())
        return;
    Invoke(_view->onHitDouble, hitAt(event));
    repaint();
}

void AbstractUIComponent::paint(juce::Graphics& g) {
    // Drawing is clipped to the component's own bounds before the view paints.
    g.reduceClipRegion(getLocalBounds());
    if (viewAlive())
        Invoke(_implementation.fnPaint, *this, g);
}

void AbstractUIComponent::resized() {
    // A hidden component does not overwrite the view's frame.
    if (!isVisible() || !viewAlive())
        return;
    const auto b = getBounds().toFloat();
    _view->setFrame({b.getX(), b.getY(), b.getWidth(), b.getHeight()});
    Invoke(_view->onViewImplementationResized);
}

} // namespace AbstractUI
