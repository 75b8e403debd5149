#pragma once
// Registry objects rooted at the current user's hive: the operator's settings.

#include "common/registry/GenericRegistryObject.h"

namespace korvane {

class CCurrentUserRegistryObject : public CGenericRegistryObject {
public:
    explicit CCurrentUserRegistryObject(RegistryView view = RegistryView::Default);
    ~CCurrentUserRegistryObject() override;
};

}  // namespace korvane
