// DeskEngine: the console's assignment engine.

#include "deskengine/DeskEngineApp.h"

int main() { return korvane::CDeskEngineApp().Run(); }
