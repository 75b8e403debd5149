#pragma once
// A check box drawn transparently over its parent's painted background.

#include "framework/controls/Button.h"

namespace korvane {

class CKorvaneCheckBox : public CButton {
protected:
    HBRUSH CtlColor(CDC* dc, UINT ctlColor);

    DECLARE_MESSAGE_MAP()
};

}  // namespace korvane
