#pragma once
// How DeskEngine ends and starts its companion programs (the DAW bridge, the two preamplifier
// programs, MixEngine). Every start and kill of the engine goes through the one object
// installed here, so the process toolkit, or a test's recorder, takes them all over at once.
// The default is the process toolkit.

#include <string>
#include <string_view>

namespace korvane {

class CompanionPrograms {
public:
    virtual ~CompanionPrograms() = default;

    // Ends every running copy of the program (an image name, ".exe" or not).
    virtual void KillProgram(std::string_view imageName) = 0;
    // With kill set, ends the running copies first; then starts folder + file (a Windows folder
    // such as "C:\Korvane\") with the arguments, split at blanks. A program that cannot be
    // started is passed over.
    virtual void RestartProgram(std::string_view folder, std::string_view file, std::string_view arguments,
                                bool kill) = 0;

    // The installed object; the process-table one when none is installed.
    static CompanionPrograms& Instance();
    // nullptr restores the default. The caller keeps ownership.
    static void Install(CompanionPrograms* programs);
};

// The default: the process toolkit's KillProgram (waiting until the copies are gone) and
// RestartProgram.
class ToolkitCompanions : public CompanionPrograms {
public:
    void KillProgram(std::string_view imageName) override;
    void RestartProgram(std::string_view folder, std::string_view file, std::string_view arguments,
                        bool kill) override;
};

}  // namespace korvane
