// The process's handle table. Every object the platform hands out as a HANDLE
// (kernel objects here, files and searches in the storage service, ...) is
// registered in it, so CloseHandle and WaitForSingleObject work on all of
// them, and a stale or made-up handle fails with ERROR_INVALID_HANDLE
// instead of touching freed memory.
#pragma once

#include <memory>

#include "platform/types.h"

namespace platform {

class HandleObject {
public:
    virtual ~HandleObject() = default;
    // WaitForSingleObject on this object; objects that cannot be waited on
    // fail with ERROR_INVALID_HANDLE.
    virtual DWORD Wait(DWORD milliseconds);
};

HANDLE AddHandle(std::shared_ptr<HandleObject> object);
std::shared_ptr<HandleObject> FindHandle(HANDLE handle);
// Takes the handle out of the table; the object lives on while others hold it.
std::shared_ptr<HandleObject> RemoveHandle(HANDLE handle);

template <typename T>
std::shared_ptr<T> FindHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

}  // namespace platform
