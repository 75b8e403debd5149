#pragma once
// Registry objects rooted at the local machine's hive: the machine's settings. A machine name
// other than this computer's cannot be reached; the object then stays on this machine's hive,
// as callers that name a server computer expect to fall back to the local settings.

#include <string_view>

#include "common/registry/GenericRegistryObject.h"

namespace korvane {

class CLocalMachineRegistryObject : public CGenericRegistryObject {
public:
    explicit CLocalMachineRegistryObject(std::string_view machineName = {},
                                         RegistryView view = RegistryView::Default);
    ~CLocalMachineRegistryObject() override;
};

}  // namespace korvane
