#pragma once
// The crash report's question where nobody can be asked (no display, or a program without the
// window framework): the answer is the machine's setting "CrashReportAnswer" under the Linux
// key (text "Yes" or "No", any case); without it, or with anything else, the answer is No, so
// a headless machine never restarts a crashing program on its own. The question and the
// answer go to standard error.

#include <string_view>

#include "deskengine/base/CrashQuestion.h"

namespace korvane {

class CHeadlessCrashQuestion : public CCrashQuestion {
public:
    static constexpr std::string_view AnswerValueName = "CrashReportAnswer";

    Answer Ask(std::string_view caption, std::string_view text) override;
};

}  // namespace korvane
