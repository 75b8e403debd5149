// DeskEngine: the console's assignment engine.

#include "deskengine/shell/DeskEngineApp.h"

int main() { return korvane::CDeskEngineApp().Run(); }
