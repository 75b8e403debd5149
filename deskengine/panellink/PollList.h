#pragma once
// DeskEngine's panel link and DeskScreen's panel table share this class: it lives in common/panels/.
#include "common/panels/PollList.h"
