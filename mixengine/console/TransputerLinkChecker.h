#pragma once
// A console link object that attaches to the link a server-settings entry names and can test it
// with the link check exchange. It carries the normal time-out ("Timeout") and a shorter one for
// the check; a check always leaves the normal one set.

#include <cstddef>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>

#include "mixengine/console/TransputerLink.h"

namespace korvane {

// What building a checker throws when the link cannot be reached.
class CLinkDriverMissing : public std::runtime_error {
public:
    static constexpr std::string_view kText =
        "The Zet Link Driver does not appear to be running.\nPlease contact your administrator.";
    CLinkDriverMissing() : std::runtime_error(std::string(kText)) {}
};

// True for the console types the PC boots or restarts itself (1, 6 and 8).
bool IsDirectLinkConsole(int consoleType);

class CTransputerLinkChecker : public CTransputerLink {
public:
    ~CTransputerLinkChecker() override;
    // True when the link answers the check; never throws.
    virtual bool Check() = 0;

    int GetCheckedLink() const { return m_nCheckedLink; }
    int GetNormalTimeout() const { return m_nNormalTimeout; }
    int GetCheckTimeout() const { return m_nCheckTimeout; }

protected:
    // Attaches to the link of server-settings entry `entry` and sets the normal time-out when it
    // opened. A link error on the way throws CLinkDriverMissing instead.
    CTransputerLinkChecker(std::size_t entry, int checkTimeoutSeconds);
    // Over a transport of its own (a scripted console), with the normal time-out of the settings.
    CTransputerLinkChecker(std::unique_ptr<CGenericCommunicationsDevice> device, int checkTimeoutSeconds);
    // Unless a program that uses the link runs (a window of linkUserClasses), resets the links of
    // a console without a disk or clears this one; then sets the check time-out. Link errors pass.
    void PrepareLinkForCheck(std::span<const std::string_view> linkUserClasses);
    // Sets the normal time-out, ignoring link errors (the link may have gone meanwhile).
    void RestoreTimeout();

    int m_nCheckedLink = -1;
    int m_nNormalTimeout = 213;
    int m_nCheckTimeout;
};

}  // namespace korvane
