#pragma once
// "Set New IP Address": the DAW plug-in's network address, kept in HKCU "DAWIP" under the
// plug-in's key. OK stores the address shown; Cancel (Escape) writes nothing.

#include "common/gui/BGKorvaneDialog.h"
#include "common/gui/ColourButton.h"
#include "deskscreen/widgets/XIPAddressCtrl.h"

namespace korvane {

class CIPAddressEntry : public CBGKorvaneDialog {
public:
    static constexpr UINT IDD = 214;
    enum Id : int { AddressControl = 1696, UnusedList = 1703 };
    static constexpr const char* kCaption = "Set New IP Address";

    explicit CIPAddressEntry(CWnd* parent = nullptr);
    ~CIPAddressEntry() override;

    // The stored address, "127.0.0.1" when none is.
    static std::string StoredAddress();

    CXIPAddressCtrl& Address() { return m_Address; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

private:
    CXIPAddressCtrl m_Address;
    CColourButton m_OK;
};

}  // namespace korvane
