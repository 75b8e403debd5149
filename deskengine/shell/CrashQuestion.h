#pragma once
// How the crash report asks the operator its one Yes/No question. The window framework answers
// it with a message box (stop icon, Yes and No, in front of every window, owned by none);
// until a program has one, CHeadlessCrashQuestion answers from a setting.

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
