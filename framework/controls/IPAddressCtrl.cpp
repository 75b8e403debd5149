#include "framework/controls/IPAddressCtrl.h"
#include "framework/controls/ControlBehaviours.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "framework/windows/WindowBehaviour.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/WndHost.h"

namespace korvane {

namespace detail {
namespace {

class IPAddressBehaviour final : public WindowBehaviour {
public:
    bool QtPaints() const override { return true; }

    QWidget* CreateWidget(WindowData& wd, QWidget* parent) override {
        auto* edit = new WndHost<QLineEdit>(parent);
        // The pattern also accepts unfinished input such as "10." or "10..5", because the user
        // passes through it while typing. It limits a field to three digits, not to 255, so "999"
        // gets through and IPM_GETADDRESS has to cap it.
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("^[0-9]{0,3}(\\.[0-9]{0,3}){0,3}$")), edit));
        edit->setAlignment(Qt::AlignCenter);
        const HWND hwnd = wd.hwnd;
        // The lambda keeps the handle and looks the window up at each change, so nothing is
        // reported once the registry no longer knows it.
        QObject::connect(edit, &QLineEdit::textChanged, edit, [hwnd] {
            if (WindowData* w = WindowRegistry::Find(hwnd)) NotifyParent(*w, EN_CHANGE);
        });
        m_edit = edit;
        return edit;
    }

    std::string Text(WindowData&) override { return m_edit->text().toStdString(); }
    void SetText(WindowData& wd, const std::string& text) override {
        wd.text = text;
        m_edit->setText(QString::fromStdString(text));
    }

    LRESULT DefProc(WindowData& wd, UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case IPM_SETADDRESS: {
                const auto a = static_cast<DWORD>(lp);
                m_edit->setText(QStringLiteral("%1.%2.%3.%4")
                                    .arg(FIRST_IPADDRESS(a))
                                    .arg(SECOND_IPADDRESS(a))
                                    .arg(THIRD_IPADDRESS(a))
                                    .arg(FOURTH_IPADDRESS(a)));
                return TRUE;
            }
            case IPM_GETADDRESS: {
                const QStringList parts = m_edit->text().split(QLatin1Char('.'));
                DWORD address = 0;
                int filled = 0;
                for (int i = 0; i < 4; ++i) {
                    const QString field = i < parts.size() ? parts[i].trimmed() : QString();
                    const int value = field.isEmpty() ? 0 : std::min(field.toInt(), 255);
                    if (!field.isEmpty()) ++filled;
                    address = (address << 8) | static_cast<DWORD>(value);
                }
                if (lp != 0) *reinterpret_cast<DWORD*>(lp) = address;
                return filled;
            }
            case IPM_CLEARADDRESS: m_edit->clear(); return 0;
            case IPM_ISBLANK: {
                const QString t = m_edit->text();
                // Text made only of dots, such as "...", is blank too.
                return t.isEmpty() || t.count(QLatin1Char('.')) == t.size() ? TRUE : FALSE;
            }
            default: return WindowBehaviour::DefProc(wd, msg, wp, lp);
        }
    }

private:
    QLineEdit* m_edit = nullptr;
};

}  // namespace

std::unique_ptr<WindowBehaviour> MakeIPAddressBehaviour() { return std::make_unique<IPAddressBehaviour>(); }

}  // namespace detail

BOOL CIPAddressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_IPADDRESS, "", style, rect, parent, id);
}

void CIPAddressCtrl::SetAddress(BYTE field0, BYTE field1, BYTE field2, BYTE field3) {
    SetAddress(MAKEIPADDRESS(field0, field1, field2, field3));
}
void CIPAddressCtrl::SetAddress(DWORD address) { SendMessage(IPM_SETADDRESS, 0, static_cast<LPARAM>(address)); }

int CIPAddressCtrl::GetAddress(BYTE& field0, BYTE& field1, BYTE& field2, BYTE& field3) const {
    DWORD address = 0;
    // The address starts at 0 and is filled through the pointer in lp during the call; the bytes
    // are then split off it.
    const int filled = GetAddress(address);
    field0 = FIRST_IPADDRESS(address);
    field1 = SECOND_IPADDRESS(address);
    field2 = THIRD_IPADDRESS(address);
    field3 = FOURTH_IPADDRESS(address);
    return filled;
}

int CIPAddressCtrl::GetAddress(DWORD& address) const {
    return static_cast<int>(SendMessage(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)));
}
void CIPAddressCtrl::ClearAddress() { SendMessage(IPM_CLEARADDRESS); }
BOOL CIPAddressCtrl::IsBlank() const { return static_cast<BOOL>(SendMessage(IPM_ISBLANK)); }

}  // namespace korvane
