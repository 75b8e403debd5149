#pragma once
// Writes tag messages for MixEngine on the automation write link, each whole under the link's
// write lock, so tags of several threads never interleave.

#include <atomic>
#include <initializer_list>

#include "common/wire/AutomationTags.h"

namespace korvane {

class CGenericCommunicationsDevice;

class CAutomationTagSender {
public:
    // greeted says whether MixEngine has greeted the engine; null (a test's sender) sends at once.
    CAutomationTagSender(const std::atomic<bool>* greeted, CGenericCommunicationsDevice* writeLink)
        : m_pGreeted(greeted), m_pLink(writeLink) {}

    // Packs the tag by its catalogue layout (the arguments after the tag number) and writes it.
    // A link that does not exist or is not open drops the tag; failures of an open link's write
    // are thrown as CGenericCommunicationsDeviceError.
    void SendTag(const AutomationTag& tag, std::initializer_list<TagArg> args);
    // One tag message already packed (AutomationTags::encode), written the same way.
    void SendEncoded(const ByteArray& message);

private:
    // Tags wait for the greeting of MixEngine; null (a test's sender) sends at once.
    const std::atomic<bool>* m_pGreeted;
    CGenericCommunicationsDevice* m_pLink;
};

}  // namespace korvane
