#pragma once

#include "ui/ViewBase.h"

namespace AbstractUI {
namespace View {

// A one-point separator across the middle of the view, in the foreground colour.
class HLine : public ViewBase {
public:
    HLine();
    ~HLine() override;
};

// A one-point separator down the middle of the view, in the foreground colour.
class VLine : public ViewBase {
public:
    VLine();
    ~VLine() override;
};

} // namespace View
} // namespace AbstractUI
