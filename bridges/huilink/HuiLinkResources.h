#pragma once
// HuiLink's resources: dialog template 102 with its test panel, icon 128 and string 103.

#include "framework/dialogs/DialogTemplate.h"

namespace korvane {

const DialogTemplate& HuiLinkDialogTemplate();
// Registers the template, the icon and the string table entry with the program's resources.
void AddHuiLinkResources();

}  // namespace korvane
