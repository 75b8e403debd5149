/*
 * Builds the notifier's argument list and starts the program from the chosen folder; any result
 * but Started is reported as false.
 */
#include "launcher/monitors/ShowToast.h"

#include "common/process/ModuleNames.h"
#include "common/process/ProcessControl.h"

namespace korvane {

char SystemDriveLetter() { return 'C'; }

std::vector<std::string> ToastArguments(const std::string& title, const std::string& message,
                                        const std::string& picture, const std::string& appId) {
    return {"-t", title, "-m", message, "-p", picture, "-silent", "-appID", appId};
}

bool ShowToast(const std::string& title, const std::string& message, const std::string& folder) {
    // A given folder is joined to the picture's name as it stands, so it must end with a
    // separator, as "C:\Korvane\" does.
    const std::string where = folder.empty() ? std::string(1, SystemDriveLetter()) + ":\\bravik\\" : folder;
    const std::vector<std::string> arguments = ToastArguments(title, message, where + kToastPicture, GetModuleTitle());
    return StartProgram(where, kToastProgram, arguments, false) == ProgramStart::Started;
}

}  // namespace korvane
