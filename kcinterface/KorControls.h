#pragma once
// The plug-in parameter numbers 0-107 (the engine's parameter table names each one); 108 names none.

enum KorControls : int {
    KorControlFirst = 0,
    KorControlLast = 107,
    KorControlNone = 108,
};
