/*
 * Turns a received message into one line: the decoded record, or the refusal with its bytes.
 */
#include "testkit/screen/ReceivedDeskMessage.h"

namespace korvane::testkit {

std::string ReceivedDeskMessage::describe() const {
    std::string text = "#" + std::to_string(index) + " ";
    if (record) return text + DeskMessage::describe(*record);
    return text + "refused (" + refusal + "): " + bytes.hex();
}

}  // namespace korvane::testkit
