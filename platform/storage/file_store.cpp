// The file store of a Linux unit: the host's files below the device root.
#include <atomic>

#include "platform/storage/file_store.h"
#include "platform/storage/host_file_store.h"

namespace platform {

namespace {

std::atomic<FileStore*> installedStore{nullptr};

}  // namespace

FileStore& CurrentFileStore() {
    static HostFileStore hostStore;
    FileStore* store = installedStore.load();
    return store != nullptr ? *store : hostStore;
}

void InstallFileStore(FileStore* store) {
    installedStore.store(store);
}

}  // namespace platform
