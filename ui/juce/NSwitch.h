#pragma once

#include "core/Notification.h"
#include "ui/BasicWidgetViewModels.h"
#include "ui/ViewBase.h"
#include "ui/juce/PaintCache.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace AbstractUI {
namespace View {

// A row of segments, one per option, with the model's value highlighted. A press or release
// stores the segment under it in the model's hitIndex and fires hitDown or hitUp.
class NSwitch : public ViewBase {
public:
    static constexpr std::uint64_t NoSegment = ~std::uint64_t(0);

    // The model must outlive the view.
    explicit NSwitch(ViewModel::NSwitch& model);
    ~NSwitch() override;

    // The segment of count equal segments under x (a fraction of the width); NoSegment when x
    // lies off the switch or is not a number.
    static std::uint64_t SegmentAt(float x, std::size_t count);

    const ViewModel::NSwitch& getModel() const { return _model; }

private:
    ViewModel::NSwitch& _model;
    // The model's value and enabled flag as their actions last reported them: the owner may
    // write them on any thread, so painting and hits read these instead.
    std::atomic<std::uint64_t> _value{0};
    std::atomic<bool> _enabled{true};
    // Painting's own, one text per option.
    CachedFont _font;
    std::vector<CachedText> _texts;
    sp::BasicSelector action_valueChanged;
    sp::BasicSelector action_enabledChanged;
};

} // namespace View
} // namespace AbstractUI
