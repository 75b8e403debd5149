#pragma once
// The desktop notifier: the outside program "VelkToast" shows a notification from its command
// line. It is started when present and never waited for; a missing program shows nothing.

#include <string>
#include <vector>

namespace korvane {

inline constexpr const char* kToastProgram = "VelkToast";
inline constexpr const char* kToastPicture = "VelkToast.png";

// The system drive's letter ("C").
char SystemDriveLetter();

// The notifier's arguments: -t title -m message -p picture -silent -appID id. Each is one
// argument as it stands (no shell sees them, so nothing in a text can change the command).
std::vector<std::string> ToastArguments(const std::string& title, const std::string& message,
                                        const std::string& picture, const std::string& appId);

// Starts the notifier from the folder (empty: the system drive's "\bravik\" folder) with the
// picture from the same folder and the launcher's file title as app id. False when it could not
// be started.
bool ShowToast(const std::string& title, const std::string& message, const std::string& folder);

}  // namespace korvane
