#pragma once
// SuiteUpdater's resources, drawn here: the two dialog templates, the program icon (128), the
// message boxes' icons (136 to 145), the two animations (135: a turning globe of dots, 146: a
// moving stripe under a download arrow) and the hidden bitmap 133.

#include <QImage>

#include <vector>

#include "framework/windows/WinDefs.h"

namespace korvane::updater_res {

inline constexpr UINT kMainDialog = 102;
inline constexpr UINT kUpdateListDialog = 129;
inline constexpr UINT kProgramIcon = 128;
inline constexpr UINT kHiddenBitmap = 133;
inline constexpr UINT kCheckAnimation = 135;
inline constexpr UINT kDownloadAnimation = 146;
inline constexpr UINT kFirstBoxIcon = 136;
inline constexpr UINT kLastBoxIcon = 145;
inline constexpr UINT kQuestionIcon = 136;
inline constexpr UINT kNoUpdateIcon = 139;
inline constexpr UINT kUpToDateIcon = 143;
inline constexpr UINT kProblemIcon = 145;

// Controls of the main dialog.
inline constexpr int kStatusLine = 1007;
inline constexpr int kCheckPicture = 1009;
inline constexpr int kDownloadPicture = 1013;
inline constexpr int kAmountLabel = 1011;
inline constexpr int kCancelButton = 1002;
inline constexpr int kProgressBar = 1001;
// Controls of the release-notes dialog.
inline constexpr int kNotesMessage = 1004;
inline constexpr int kNotesEdit = 1003;
inline constexpr int kNotesPicture = 1010;
inline constexpr int kYesButton = 1005;
inline constexpr int kNoButton = 1006;

void RegisterUpdaterResources();

// The frames of an animation (135 or 146); empty for any other number.
const std::vector<QImage>& AnimationFrames(UINT id);

}  // namespace korvane::updater_res
