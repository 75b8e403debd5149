#pragma once
// The short name programs use for a registry object on the current user's hive.

#include "common/registry/CurrentUserRegistryObject.h"

namespace korvane {

class CRegCU : public CCurrentUserRegistryObject {
public:
    using CCurrentUserRegistryObject::CCurrentUserRegistryObject;
};

}  // namespace korvane
