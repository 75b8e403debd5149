// The table of the framework's own window classes (see windows/ControlClass.h).

#include <array>

#include "framework/controls/Button.h"
#include "framework/controls/ComboBox.h"
#include "framework/controls/ControlBehaviours.h"
#include "framework/controls/Edit.h"
#include "framework/controls/IPAddressCtrl.h"
#include "framework/controls/ListBox.h"
#include "framework/controls/ListCtrl.h"
#include "framework/controls/ProgressCtrl.h"
#include "framework/controls/SliderCtrl.h"
#include "framework/controls/SpinButtonCtrl.h"
#include "framework/controls/Static.h"
#include "framework/windows/ControlClass.h"

namespace korvane::detail {

namespace {

// Creates the framework object for a window class. As a template it gives one plain function per
// control type, whose address can stand in the table.
template <class Control>
std::unique_ptr<CWnd> MakeObject() {
    return std::make_unique<Control>();
}

// Adapts a factory that takes no argument to the signature with a style that the table needs. The
// factory is a template argument, so the result is still a plain function pointer.
template <std::unique_ptr<WindowBehaviour> (*Make)()>
std::unique_ptr<WindowBehaviour> IgnoringStyle(DWORD) {
    return Make();
}

// Each row holds a class name, the maker of its behaviour and the maker of its CWnd object. The
// dialog row has no object maker, so code that uses the third field must check it for null.
constexpr std::array kClasses{
    ControlClass{"static", IgnoringStyle<MakeStaticBehaviour>, MakeObject<CStatic>},
    ControlClass{"button", MakeButtonBehaviour, MakeObject<CButton>},
    ControlClass{"edit", MakeEditBehaviour, MakeObject<CEdit>},
    ControlClass{"listbox", IgnoringStyle<MakeListBoxBehaviour>, MakeObject<CListBox>},
    ControlClass{"combobox", MakeComboBoxBehaviour, MakeObject<CComboBox>},
    ControlClass{"msctls_progress32", IgnoringStyle<MakeProgressBehaviour>, MakeObject<CProgressCtrl>},
    ControlClass{"msctls_trackbar32", IgnoringStyle<MakeSliderBehaviour>, MakeObject<CSliderCtrl>},
    ControlClass{"msctls_updown32", IgnoringStyle<MakeSpinBehaviour>, MakeObject<CSpinButtonCtrl>},
    ControlClass{"syslistview32", IgnoringStyle<MakeListViewBehaviour>, MakeObject<CListCtrl>},
    ControlClass{"sysipaddress32", IgnoringStyle<MakeIPAddressBehaviour>, MakeObject<CIPAddressCtrl>},
    ControlClass{"#32770", IgnoringStyle<MakeDialogBehaviour>, nullptr},
};

}  // namespace

// The span refers to the static table itself, so it stays valid for the whole run.
std::span<const ControlClass> StandardControlClasses() { return kClasses; }

}  // namespace korvane::detail
