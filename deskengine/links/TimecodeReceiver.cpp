#include "deskengine/TimecodeReceiver.h"

#include "common/WindowMessageNames.h"
#include "deskengine/ProcessObjects.h"
#include "platform/MessageBus.h"

namespace korvane {

CTimecodeReceiver::CTimecodeReceiver()
    : m_nTimecodeMessage(platform::MessageBus::registerMessage(MessageName::TimecodeMessage)),
      m_nTimecodeDifferentMessage(platform::MessageBus::registerMessage(TimecodeDifferentMessageName)) {}

}  // namespace korvane
