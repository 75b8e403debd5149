#pragma once
// PreampLink's resources: dialog template 102 (no controls), icon 128 and string 103.

#include "framework/dialogs/DialogTemplate.h"

namespace korvane {

const DialogTemplate& PreampLinkDialogTemplate();
void AddPreampLinkResources();

}  // namespace korvane
