#include "common/registry/LocalMachineRegistryObject.h"

namespace korvane {

// The store reaches this machine's hive only (RegistryStore::connect refuses any other), so the
// machine name can only ever lead back here.
CLocalMachineRegistryObject::CLocalMachineRegistryObject(std::string_view /*machineName*/, RegistryView view)
    : CGenericRegistryObject(view) {
    SetRootKey(Hive::LocalMachine);
}

CLocalMachineRegistryObject::~CLocalMachineRegistryObject() = default;

}  // namespace korvane
