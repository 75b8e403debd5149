#pragma once
// An IPv4 address field: four fields of 0 to 255; a field left empty is blank. Changes report
// EN_CHANGE to the parent.

#include "framework/windows/Wnd.h"

namespace korvane {

class CIPAddressCtrl : public CWnd {
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    using CWnd::Create;

    void SetAddress(BYTE field0, BYTE field1, BYTE field2, BYTE field3);
    void SetAddress(DWORD address);
    // Each returns the number of fields that are not blank.
    int GetAddress(BYTE& field0, BYTE& field1, BYTE& field2, BYTE& field3) const;
    int GetAddress(DWORD& address) const;
    void ClearAddress();
    BOOL IsBlank() const;
};

}  // namespace korvane
