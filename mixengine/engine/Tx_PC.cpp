#include "mixengine/engine/Tx_PC.h"

#include "common/base/DebugPrint.h"

namespace korvane {

CTx_PC::CTx_PC() { SetWriteTimeout(kWriteTimeout); }

void CTx_PC::Write(const void* data, int length) {
    if (!IsOpen()) return;
    if (WriteChecked(data, length)) return;
    // The shared connection was shut both ways: the receiver's read ends and the link listens
    // again for the next client.
    ++m_nFailedWrites;
    DebugPrint("PC link: a write of %d bytes failed; the link closes\n", length);
}

}  // namespace korvane
