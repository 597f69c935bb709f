// The registry through the system's: the unit's rules on top (a leading
// backslash opens the key the shell names without it), values as the
// system keeps them. Leaves Software\KorvelinTest\Shell's "Volume" = 7 in
// HKEY_CURRENT_USER for the test script to read with the system's own tool.
#include <string>

#include "platform/storage/registry.h"
#include "platform/storage/registry_tools.h"
#include "tests/win32/check.h"

namespace {

constexpr DWORD kVolume = 7;

void LeadingBackslashOpensTheShellsKey() {
    HKEY created = nullptr;
    DWORD disposition = 0;
    CHECK_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\KorvelinTest\\Shell", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &created, &disposition),
        ERROR_SUCCESS);
    CHECK_EQ(disposition, REG_CREATED_NEW_KEY);
    HKEY again = nullptr;
    CHECK_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\KorvelinTest\\Shell\\", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &again, &disposition),
             ERROR_SUCCESS);
    CHECK_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(again);
    // Creating with the backslash is refused by the unit's rule; opening
    // with it (the player's spelling) reaches the same key. Desktop Windows
    // refuses both with ERROR_BAD_PATHNAME.
    CHECK_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"\\Software\\KorvelinTest\\Shell", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &again, &disposition),
             ERROR_INVALID_PARAMETER);
    HKEY opened = nullptr;
    CHECK_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"\\Software\\KorvelinTest\\Shell", 0, KEY_ALL_ACCESS,
                           &opened),
             ERROR_SUCCESS);
    const DWORD volume = kVolume;
    CHECK_EQ(RegSetValueExW(opened, u"Volume", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&volume),
                            sizeof volume),
             ERROR_SUCCESS);
    // Names compare without regard to case.
    DWORD read = 0;
    DWORD type = 0;
    DWORD size = sizeof read;
    CHECK_EQ(
        RegQueryValueExW(created, u"VOLUME", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size),
        ERROR_SUCCESS);
    CHECK_EQ(type, REG_DWORD);
    CHECK_EQ(read, kVolume);
    RegCloseKey(opened);
    RegCloseKey(created);
    CHECK_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"\\Software\\KorvelinTest\\NoSuchKey", 0, KEY_READ,
                           &opened),
             ERROR_FILE_NOT_FOUND);
}

void ValuesKeepTheirBytes() {
    const platform::RegistryKeyPath key{HKEY_LOCAL_MACHINE, u"Software\\KorvelinTest\\Machine"};
    CHECK_EQ(platform::RegistrySetDword(key, u"Count", 0x01020304), ERROR_SUCCESS);
    DWORD count = 0;
    CHECK_EQ(platform::RegistryGetDword(key, u"count", count), ERROR_SUCCESS);
    CHECK_EQ(count, 0x01020304u);

    HKEY opened = nullptr;
    CHECK_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.subKey.c_str(), 0, KEY_ALL_ACCESS, &opened),
             ERROR_SUCCESS);
    const std::u16string name = u"\uD55C\uAE00";  // a Korean text value
    const auto* bytes = reinterpret_cast<const BYTE*>(name.c_str());
    const DWORD textBytes = static_cast<DWORD>((name.size() + 1) * sizeof(char16_t));
    CHECK_EQ(RegSetValueExW(opened, u"Name", 0, REG_SZ, bytes, textBytes), ERROR_SUCCESS);
    DWORD size = 2;
    BYTE small[2] = {0xAB, 0xCD};
    CHECK_EQ(RegQueryValueExW(opened, u"Name", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    CHECK_EQ(size, textBytes);
    CHECK(small[0] == 0xAB && small[1] == 0xCD);
    char16_t text[8] = {};
    size = sizeof text;
    DWORD type = 0;
    CHECK_EQ(
        RegQueryValueExW(opened, u"Name", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
        ERROR_SUCCESS);
    CHECK_EQ(type, REG_SZ);
    CHECK(std::u16string(text) == name);
    // A DWORD is four bytes exactly.
    CHECK_EQ(RegSetValueExW(opened, u"Short", 0, REG_DWORD, bytes, 2), ERROR_INVALID_PARAMETER);
    CHECK_EQ(RegDeleteValueW(opened, u"Name"), ERROR_SUCCESS);
    CHECK_EQ(RegQueryValueExW(opened, u"Name", nullptr, nullptr, nullptr, &size),
             ERROR_FILE_NOT_FOUND);
    CHECK_EQ(RegCloseKey(opened), ERROR_SUCCESS);
    CHECK_EQ(RegCloseKey(opened), ERROR_INVALID_HANDLE);
}

}  // namespace

int main() {
    LeadingBackslashOpensTheShellsKey();
    ValuesKeepTheirBytes();
    return wintest::Finish("registry_test");
}
