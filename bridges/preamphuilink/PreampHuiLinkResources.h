#pragma once
// PreampHuiLink's resources: dialog template 102 (no controls), icon 128 and string 103.

#include "framework/dialogs/DialogTemplate.h"

namespace korvane {

const DialogTemplate& PreampHuiLinkDialogTemplate();
void AddPreampHuiLinkResources();

}  // namespace korvane
