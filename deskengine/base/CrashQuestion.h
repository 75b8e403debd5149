#pragma once
// How the crash report asks the operator its one Yes/No question: CMessageBoxCrashQuestion in a
// message box where a display exists, CHeadlessCrashQuestion from a setting where none does.

#include <string_view>

namespace korvane {

class CCrashQuestion {
public:
    enum class Answer { Yes, No };

    virtual ~CCrashQuestion() = default;
    // Blocks until the operator has answered.
    virtual Answer Ask(std::string_view caption, std::string_view text) = 0;
};

}  // namespace korvane
