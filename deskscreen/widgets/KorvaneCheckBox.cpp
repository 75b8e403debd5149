/*
 * Lets the parent's painted background show behind the label by returning a hollow brush and
 * transparent text mode through message reflection.
 */
#include "deskscreen/widgets/KorvaneCheckBox.h"

#include "framework/drawing/DC.h"
#include "framework/drawing/GdiObject.h"

namespace korvane {

BEGIN_MESSAGE_MAP(CKorvaneCheckBox, CButton)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

HBRUSH CKorvaneCheckBox::CtlColor(CDC* dc, UINT) {
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
}

}  // namespace korvane
