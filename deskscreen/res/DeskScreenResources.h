#pragma once
// Registers every DeskScreen picture, icon and dialog template with the framework. Call once
// at start (repeat calls change nothing); each picture is drawn on first use and kept.

namespace korvane::res {

void RegisterDeskScreenResources();

}  // namespace korvane::res
