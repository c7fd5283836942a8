// What the bench tables name the machine by: the processor's model as it reports it, with its
// family and model numbers on x86 (the brand string of a virtual machine often says little), and
// the kernel sets the module's load selected.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace zorvane::bench {

inline std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\0')) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    return text.substr(start);
}

// The value of the first "<key> : value" line of /proc/cpuinfo, or "".
inline std::string CpuinfoField(const char* key)
{
    std::FILE* file = std::fopen("/proc/cpuinfo", "r");
    if (file == nullptr) return "";
    char line[512];
    std::string value;
    while (value.empty() && std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, key, std::strlen(key)) != 0) continue;
        const char* colon = std::strchr(line, ':');
        if (colon != nullptr) value = Trimmed(colon + 1);
    }
    std::fclose(file);
    return value;
}

// "AMD EPYC (x86 family 26, model 2)", "ARM part 0xd0c", or what /proc/cpuinfo says.
inline std::string ProcessorModel()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::string brand;
    if (__get_cpuid(0x80000000u, &a, &b, &c, &d) && a >= 0x80000004u) {
        char text[49] = {};
        for (unsigned leaf = 0; leaf < 3; ++leaf) {
            __get_cpuid(0x80000002u + leaf, &a, &b, &c, &d);
            std::memcpy(text + 16 * leaf, &a, 4);
            std::memcpy(text + 16 * leaf + 4, &b, 4);
            std::memcpy(text + 16 * leaf + 8, &c, 4);
            std::memcpy(text + 16 * leaf + 12, &d, 4);
        }
        brand = Trimmed(text);
    }
    if (brand.empty()) brand = "unnamed x86 processor";
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        unsigned family = (a >> 8) & 0xF, model = (a >> 4) & 0xF;
        if (family == 0xF) family += (a >> 20) & 0xFF;
        if (family >= 6) model |= ((a >> 16) & 0xF) << 4;
        brand += " (x86 family " + std::to_string(family) + ", model " + std::to_string(model) + ")";
    }
    return brand;
#else
    std::string name = CpuinfoField("model name");
    if (name.empty()) {
        const std::string part = CpuinfoField("CPU part");
        const std::string maker = CpuinfoField("CPU implementer");
        if (!part.empty()) name = "ARM implementer " + maker + " part " + part;
    }
    return name.empty() ? "unknown processor" : name;
#endif
}

} // namespace zorvane::bench
