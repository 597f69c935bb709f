/*
 * Keeps a mutex-guarded map from handle to shared object. The handle value is the object's own
 * address, and the table's reference keeps the object alive until the handle is removed.
 */
#include "platform/kernel/handles.h"

#include <mutex>
#include <unordered_map>

#include "platform/kernel/last_error.h"
#include "platform/kernel/objects.h"

namespace platform {

namespace {

std::mutex tableMutex;

// Never destroyed: handles may still be closed while statics go away.
std::unordered_map<HANDLE, std::shared_ptr<HandleObject>>& Table() {
    static auto* table = new std::unordered_map<HANDLE, std::shared_ptr<HandleObject>>();
    return *table;
}

}  // namespace

DWORD HandleObject::Wait(DWORD) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

HANDLE AddHandle(std::shared_ptr<HandleObject> object) {
    HANDLE handle = object.get();
    std::lock_guard lock(tableMutex);
    Table()[handle] = std::move(object);
    return handle;
}

std::shared_ptr<HandleObject> FindHandle(HANDLE handle) {
    std::lock_guard lock(tableMutex);
    const auto it = Table().find(handle);
    return it == Table().end() ? nullptr : it->second;
}

std::shared_ptr<HandleObject> RemoveHandle(HANDLE handle) {
    std::lock_guard lock(tableMutex);
    const auto it = Table().find(handle);
    if (it == Table().end()) {
        return nullptr;
    }
    // The object is moved out so that its last reference, if this was it, dies in the caller after
    // the lock is released.
    auto object = std::move(it->second);
    Table().erase(it);
    return object;
}

}  // namespace platform

BOOL CloseHandle(HANDLE handle) {
    // The object itself goes when nothing else (a view, a pending call) holds it.
    if (!platform::RemoveHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    // The found reference keeps the object alive through the wait, even if another thread closes
    // the handle meanwhile.
    const auto object = platform::FindHandle(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds);
}
