#include "deskengine/links/TimecodeReceiver.h"

#include "common/names/WindowMessageNames.h"
#include "deskengine/shell/ProcessObjects.h"
#include "platform/bus/MessageBus.h"

namespace korvane {

CTimecodeReceiver::CTimecodeReceiver()
    : m_nTimecodeMessage(platform::MessageBus::registerMessage(MessageName::TimecodeMessage)),
      m_nTimecodeDifferentMessage(platform::MessageBus::registerMessage(TimecodeDifferentMessageName)) {}

}  // namespace korvane
