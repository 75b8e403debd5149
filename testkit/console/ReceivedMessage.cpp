/*
 * Builds the trace line of one logged frame: link, rate and message text, then status, stray bytes
 * and restarts only when there are some to report, and last whether it was answered.
 */
#include "testkit/console/ReceivedMessage.h"

namespace korvane::testkit {

std::string ReceivedMessage::describe() const {
    std::string text = "link " + std::to_string(link) + " @" + std::to_string(baud) + ": " + message.describe();
    if (status != DecodedFrame::Status::Ok) text += " (" + DecodedFrame::toString(status) + ")";
    if (noiseBefore > 0) text += " after " + std::to_string(noiseBefore) + " stray bytes";
    if (restarts > 0) text += " restarted " + std::to_string(restarts) + "x";
    text += answered ? " answered" : " unanswered";
    return text;
}

}  // namespace korvane::testkit
