#pragma once
// The short name programs use for a registry object on the local machine's hive.

#include "common/registry/LocalMachineRegistryObject.h"

namespace korvane {

class CRegLM : public CLocalMachineRegistryObject {
public:
    using CLocalMachineRegistryObject::CLocalMachineRegistryObject;
};

}  // namespace korvane
