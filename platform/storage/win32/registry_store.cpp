// The registry store of a Windows unit (the system's registry) and the
// system's comparison of names.
#include "platform/storage/registry_store.h"

#include <atomic>

#include "platform/storage/win32/native_registry.h"
#include "platform/storage/win32/windows_registry_store.h"

namespace platform {

namespace {

std::atomic<RegistryStore*> installedStore{nullptr};

}  // namespace

RegistryStore& CurrentRegistryStore() {
    static auto* systemStore = new WindowsRegistryStore();  // never destroyed, as the key table
    RegistryStore* store = installedStore.load();
    return store != nullptr ? *store : *systemStore;
}

void InstallRegistryStore(RegistryStore* store) {
    installedStore.store(store);
}

std::u16string FoldRegistryName(std::u16string_view name) {
    return native::UpperCase(name);
}

}  // namespace platform
