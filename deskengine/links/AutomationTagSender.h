#pragma once
// Writes tag messages for MixEngine on the automation write link, each whole under the link's
// write lock, so tags of several threads never interleave.

#include <initializer_list>

#include "common/wire/AutomationTags.h"
#include "deskengine/engine/EngineContext.h"

namespace korvane {

class CAutomationTagSender : public CEngineContext {
public:
    CAutomationTagSender(CMainAss* engine, CGenericCommunicationsDevice* writeLink)
        : CEngineContext(engine), m_pLink(writeLink) {}

    // Packs the tag by its catalogue layout (the arguments after the tag number) and writes it.
    // Link failures are thrown as CGenericCommunicationsDeviceError; a link that does not exist
    // or is not open throws LinkNotOpened.
    void SendTag(const AutomationTag& tag, std::initializer_list<TagArg> args);

private:
    CGenericCommunicationsDevice* m_pLink;
};

}  // namespace korvane
