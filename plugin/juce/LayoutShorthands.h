#pragma once

#include "ui/LayoutValue.h"

namespace tessolvik::View::LayoutShorthands {

/// Short names for the sizes the window's layouts are written in.
inline const sp::LayoutValue Fill = sp::LayoutValue::Fill();

inline sp::LayoutValue Px(float points) {
    return sp::LayoutValue::Pixels(points);
}

inline sp::LayoutValue Ratio(float share) {
    return sp::LayoutValue::Ratio(share);
}

} // namespace tessolvik::View::LayoutShorthands
