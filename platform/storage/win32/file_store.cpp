// The file store of a Windows unit: the system's files below the device
// root (windows_file_store.h).
#include "platform/storage/file_store.h"

#include <atomic>

#include "platform/storage/win32/windows_file_store.h"

namespace platform {

namespace {

std::atomic<FileStore*> installedStore{nullptr};

}  // namespace

FileStore& CurrentFileStore() {
    static WindowsFileStore systemStore;
    FileStore* store = installedStore.load();
    return store != nullptr ? *store : systemStore;
}

void InstallFileStore(FileStore* store) {
    installedStore.store(store);
}

}  // namespace platform
