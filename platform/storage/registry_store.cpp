// The registry store of a Linux unit (the SQLite file) and the unit's
// comparison of names.
#include "platform/storage/registry_store.h"

#include <locale.h>
#include <clocale>
#include <cwctype>

#include <atomic>
#include <mutex>

#include "platform/storage/sqlite_registry_store.h"

namespace platform {

namespace {

std::atomic<RegistryStore*> installedStore{nullptr};

}  // namespace

RegistryStore& CurrentRegistryStore() {
    static auto* unitStore = new SqliteRegistryStore();  // never destroyed, as the key table
    RegistryStore* store = installedStore.load();
    return store != nullptr ? *store : *unitStore;
}

void InstallRegistryStore(RegistryStore* store) {
    installedStore.store(store);
}

std::u16string FoldRegistryName(std::u16string_view name) {
    // The C.UTF-8 locale's case table is the Unicode one, whatever the
    // process's own locale says. Loaded for the first name beyond ASCII:
    // the player's own names never are, and loading it is a tenth of the
    // registry's first use at start.
    static locale_t unicode = nullptr;
    static std::once_flag loaded;
    std::u16string folded(name);
    for (char16_t& c : folded) {
        if (c < 0x80) {
            if (c >= u'a' && c <= u'z') {
                c = static_cast<char16_t>(c - u'a' + u'A');
            }
        } else if (c < 0xD800 || c > 0xDFFF) {
            std::call_once(loaded, [] { unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr); });
            if (unicode == nullptr) {
                continue;
            }
            const auto upper = towupper_l(static_cast<wint_t>(c), unicode);
            if (upper <= 0xFFFF) {
                c = static_cast<char16_t>(upper);
            }
        }
    }
    return folded;
}

}  // namespace platform
