// A skin bitmap of the program's resources, read when it is first drawn
// rather than at start, and given back when the screens shown no longer
// draw it (skin_resources.cpp decides which); the next use reads it again.
#pragma once

#include "platform/graphics/gdi_types.h"

class SkinBitmap {
public:
    explicit SkinBitmap(int id) noexcept : m_id(id) {}
    ~SkinBitmap() { Release(); }
    SkinBitmap(const SkinBitmap&) = delete;
    SkinBitmap& operator=(const SkinBitmap&) = delete;

    // The bitmap, read now if it is not held. Null when it cannot be read,
    // which draws as a bitmap that failed to load at start did; it is not
    // read again before the next Release.
    HBITMAP Get();
    // Deletes the bitmap if it is held. A context it is still selected into
    // keeps its pixels until another bitmap is selected there.
    void Release();
    bool IsHeld() const { return m_bitmap != nullptr; }
    int Id() const { return m_id; }

private:
    int m_id;
    HBITMAP m_bitmap = nullptr;
    bool m_read = false;  // reading tried since the last release
};
