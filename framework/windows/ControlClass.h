#pragma once
// A window class the framework knows by name: the standard controls ("static", "button",
// "edit" ...) and the dialog class "#32770". Each entry says how a window of the class behaves
// and which object a dialog template makes for a control of it. The classes themselves live in
// controls/ and dialogs/ and list themselves in one table there, so the window base includes none
// of them.

#include <memory>
#include <span>
#include <string_view>

#include "framework/windows/WinDefs.h"

namespace korvane {
class CWnd;
}

namespace korvane::detail {

class WindowBehaviour;

struct ControlClass {
    std::string_view name;  // lower case; class names are matched without regard to case
    std::unique_ptr<WindowBehaviour> (*makeBehaviour)(DWORD style);
    std::unique_ptr<CWnd> (*makeObject)();  // null: a dialog template makes a plain CWnd
};

// The classes the framework provides (controls/StandardControls.cpp).
std::span<const ControlClass> StandardControlClasses();

}  // namespace korvane::detail
