// The module's one setting: the debug level under the machine-wide settings key. Every load
// reads it with a default of 0 and repairs a value above 6.
#include "platform/platform.h"
#include "platform/registry_key.h"
#include "server/server.h"

namespace zorvane::server {

const char kSettingsKey[] = "SOFTWARE\\HALVERN\\Mistrel";
const char kSettingsParentKey[] = "SOFTWARE\\HALVERN";
const char kDebugLevelValue[] = "Zorvane Debug Level";

namespace {
constexpr std::uint32_t kMaxDebugLevel = 6;
}

void ReadDebugLevel(std::uint32_t* destination)
{
    platform::RegKeyOwner key;
    if (!platform::RegCreateKey(platform::RegRoot::LocalMachine, kSettingsKey, key.put())) return;
    // Up to four bytes of whatever is stored are taken as a little-endian number, whatever
    // the stored type: a text "5" reads as 53.
    unsigned char bytes[4] = {0, 0, 0, 0};
    std::uint32_t size = sizeof bytes;
    if (!platform::RegQueryValue(key.get(), kDebugLevelValue, nullptr, bytes, &size)) {
        *destination = 0;
        WriteDebugLevel(0);
    } else {
        std::uint32_t level = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                              (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
        if (level > kMaxDebugLevel) {
            level = kMaxDebugLevel;
            WriteDebugLevel(level);
        }
        *destination = level;
    }
}

void WriteDebugLevel(std::uint32_t level)
{
    platform::RegKeyOwner key;
    if (!platform::RegCreateKey(platform::RegRoot::LocalMachine, kSettingsKey, key.put())) return;
    const unsigned char bytes[4] = {static_cast<unsigned char>(level), static_cast<unsigned char>(level >> 8),
                                    static_cast<unsigned char>(level >> 16), static_cast<unsigned char>(level >> 24)};
    platform::RegSetValue(key.get(), kDebugLevelValue, platform::kRegDword, bytes, sizeof bytes);
}

} // namespace zorvane::server
