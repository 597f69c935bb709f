/*
 * Reads the skin bitmap on the first Get and deletes it on Release; a failed read stays null until
 * Release.
 */
#include "screens/skin_bitmap.h"

#include "platform/graphics/gdi.h"
#include "screens/skin_resources.h"

HBITMAP SkinBitmap::Get() {
    if (!m_read) {
        m_read = true;
        m_bitmap = LoadSkinBitmap(m_id);
    }
    return m_bitmap;
}

void SkinBitmap::Release() {
    if (m_bitmap != nullptr) {
        DeleteObject(m_bitmap);
        m_bitmap = nullptr;
    }
    m_read = false;
}
