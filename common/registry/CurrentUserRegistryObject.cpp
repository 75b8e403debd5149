/*
 * Binds the generic registry object to the current user's hive as it is constructed.
 */
#include "common/registry/CurrentUserRegistryObject.h"

namespace korvane {

CCurrentUserRegistryObject::CCurrentUserRegistryObject(RegistryView view) : CGenericRegistryObject(view) {
    SetRootKey(Hive::CurrentUser);
}

CCurrentUserRegistryObject::~CCurrentUserRegistryObject() = default;

}  // namespace korvane
