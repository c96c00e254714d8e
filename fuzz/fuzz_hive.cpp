// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the hive parser: whatever parses must write back to a
// file that parses to the same hive, and writing that again changes nothing.
#include "settings/RegistryHive.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<zw::Hive> hive = zw::parseHive(bytes);
    if (!hive)
        return 0;
    const QByteArray written = zw::writeHive(*hive);
    const std::optional<zw::Hive> again = zw::parseHive(written);
    if (!again || !(*again == *hive) || zw::writeHive(*again) != written)
        std::abort();
    for (const zw::HiveKey &key : hive->keys()) {
        if (!hive->hasKey(key.path) || hive->findKey(key.path) != &key)
            std::abort();
        for (const zw::HiveValue &value : key.values)
            (void)zw::hiveString(value.data);
    }
    return 0;
}
