#include "deskengine/engine/ConsoleMessageDecoder.h"

#include "common/devices/GenericCommunicationsDevice.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/shell/EngineLog.h"

namespace korvane {

bool CConsoleMessageDecoder::DecodeMessages(int maxMessages) {
    if (m_pFromConsole == nullptr || !m_pFromConsole->IsOpen()) return false;
    int read = 0;
    while (read < maxMessages && m_pFromConsole->BytesAvailable() > 0) {
        ConsoleMessage message;
        if (!ReadMessage(*m_pFromConsole, message)) break;
        ++read;
        Decode(message);
    }
    return read > 0;
}

void CConsoleMessageDecoder::Decode(const ConsoleMessage& message) {
    m_nMessages.fetch_add(1);
    if (IsConsoleTraceOn()) TraceLine("From console: " + message.describe());
}

}  // namespace korvane
