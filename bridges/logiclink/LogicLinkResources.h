#pragma once
// LogicLink's and NuendoLink's resources: dialog template 102 (the engineering panel, captioned
// "Korvane Logic Handler" or "Korvane Nuendo Handler"), icon 128 and string 103.

#include "framework/dialogs/DialogTemplate.h"

namespace korvane {

const DialogTemplate& LogicLinkDialogTemplate();
const DialogTemplate& NuendoLinkDialogTemplate();
// Registers the template of the program (nuendo: NuendoLink's), the icon and the strings.
void AddLogicLinkResources(bool nuendo);

}  // namespace korvane
