/*
 * Answers a crash question from a stored setting instead of a dialog, and reports question and
 * answer on stderr.
 */
#include "deskengine/shell/HeadlessCrashQuestion.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/system/LinuxSettings.h"
#include "platform/system/NoCase.h"

namespace korvane {

CCrashQuestion::Answer CHeadlessCrashQuestion::Ask(std::string_view caption, std::string_view text) {
    const std::string setting = platform::LinuxSettings::read(AnswerValueName).value_or("");
    // Only "yes", in any letter case, means Yes; a missing value or other text means No.
    const Answer answer = platform::equalsNoCase(setting, "yes") ? Answer::Yes : Answer::No;
    std::string question(text);
    std::replace(question.begin(), question.end(), '\n', ' ');
    // The views needn't end in a null character, so their lengths are passed along.
    std::fprintf(stderr, "%.*s: %s -> %s (no one to ask: the setting %.*s)\n", static_cast<int>(caption.size()),
                 caption.data(), question.c_str(), answer == Answer::Yes ? "Yes" : "No",
                 static_cast<int>(AnswerValueName.size()), AnswerValueName.data());
    return answer;
}

}  // namespace korvane
