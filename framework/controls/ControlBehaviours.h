#pragma once
// The behaviours of the framework's own window classes, each defined beside its class, and
// listed together in StandardControls.cpp.

#include <memory>

#include "framework/windows/WinDefs.h"
#include "framework/windows/WindowBehaviour.h"

namespace korvane::detail {

std::unique_ptr<WindowBehaviour> MakeStaticBehaviour();
std::unique_ptr<WindowBehaviour> MakeButtonBehaviour(DWORD style);
std::unique_ptr<WindowBehaviour> MakeEditBehaviour(DWORD style);
std::unique_ptr<WindowBehaviour> MakeListBoxBehaviour();
std::unique_ptr<WindowBehaviour> MakeComboBoxBehaviour(DWORD style);
std::unique_ptr<WindowBehaviour> MakeProgressBehaviour();
std::unique_ptr<WindowBehaviour> MakeSliderBehaviour();
std::unique_ptr<WindowBehaviour> MakeSpinBehaviour();
std::unique_ptr<WindowBehaviour> MakeListViewBehaviour();
std::unique_ptr<WindowBehaviour> MakeIPAddressBehaviour();
std::unique_ptr<WindowBehaviour> MakeDialogBehaviour();

}  // namespace korvane::detail
