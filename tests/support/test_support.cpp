// The support helpers that need more than a header.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "kernels/row_kernels.h"
#include "platform/platform.h"
#include "test_support.h"
#include "zorvane_result_names.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zorvane::test {

const char* HresultName(HRESULT value)
{
    for (const ResultName& named : kResultNames) {
        // HRESULT is signed, so a failure code is negative until the cast; E_INVALIDARG then
        // compares as 0x80070057.
        if (named.code == static_cast<std::uint32_t>(value)) return named.name;
    }
    return nullptr;
}

std::string HresultText(HRESULT value)
{
    // Needs 11 characters: "0x", eight digits and the terminator.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
    const char* name = HresultName(value);
    return name != nullptr ? std::string(name) + " (" + hex + ")" : std::string(hex);
}

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Hr.
void PrintTo(Hr hr, std::ostream* os) { *os << HresultText(hr.value); }

std::string KernelSetInUse()
{
    const kernels::RowKernels& used = kernels::Kernels();
    const kernels::RowKernels portable = kernels::PortableKernels();
    // The installed table is compared before any feature is looked at, because the features
    // describe what the load selected and would still name a set after a test had put the portable
    // kernels in.
    if (used.scanlinePass == portable.scanlinePass && used.pointRow == portable.pointRow &&
        used.packedIncremental == portable.packedIncremental && used.composed32Row == portable.composed32Row) {
        return "portable";
    }
    // The sets chosen at load whose instruction sets the load selected (the processor's choice,
    // or the narrower one ZORVANE_KERNELS asked for), named as the kernel table names them.
    const std::uint32_t features = kernels::CompiledFeatures() & kernels::LoadFeatures();
    std::string names;
    for (const kernels::KernelSet& set : kernels::KernelSets()) {
        // A set counts only when all its feature bits are present: one needing binary 011 is
        // skipped when features is 001. A set with no bits would pass that test on any machine,
        // hence the separate check for 0.
        if (!set.chosenAtLoad || set.features == 0 || (features & set.features) != set.features) continue;
        if (!names.empty()) names += "+";
        names += set.name;
    }
    // No name collected means that the table is not the portable one, yet no set chosen at load
    // accounts for it.
    return names.empty() ? "a replaced table" : names;
}

// Scans byte by byte, keeping the first difference and a count, then widens that byte to its whole
// pixel for the message. Rows are counted in memory order, so for a Surface of negative pitch row
// 0 here is the one at the lowest address.
testing::AssertionResult SameImage(const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& actual,
                                   std::size_t rowBytes, std::size_t pixelBytes)
{
    if (expected.size() != actual.size()) {
        return testing::AssertionFailure() << "images of " << expected.size() << " and " << actual.size() << " bytes";
    }
    // The image size serves as "none found yet", since no valid index equals it.
    std::size_t first = expected.size(), differing = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == actual[i]) continue;
        if (first == expected.size()) first = i;
        ++differing;
    }
    if (differing == 0) return testing::AssertionSuccess();
    // Zero sizes would divide by zero below: the image then counts as a single row, or the pixel
    // as one byte.
    if (rowBytes == 0) rowBytes = expected.size();
    if (pixelBytes == 0) pixelBytes = 1;
    const std::size_t row = first / rowBytes;
    const std::size_t column = first % rowBytes / pixelBytes;
    // Back to the first byte of the pixel. With 16-byte rows and 4-byte pixels, a difference at
    // byte 22 is row 1, column 1, and the pixel starts at byte 20.
    const std::size_t start = row * rowBytes + column * pixelBytes;
    auto pixel = [&](const std::vector<std::uint8_t>& image) {
        std::uint64_t value = 0;
        // Bytes are joined lowest first, so 34 12 in memory prints as 0x1234. The value has room
        // for pixels of up to 8 bytes, and the second bound stops at the end of an image that ends
        // within a pixel.
        for (std::size_t b = 0; b < pixelBytes && start + b < image.size(); ++b) {
            value |= static_cast<std::uint64_t>(image[start + b]) << (8 * b);
        }
        char text[24];
        std::snprintf(text, sizeof text, "0x%0*llX", static_cast<int>(2 * pixelBytes), static_cast<unsigned long long>(value));
        return std::string(text);
    };
    return testing::AssertionFailure() << "first difference at row " << row << ", column " << column << ": expected "
                                       << pixel(expected) << ", actual " << pixel(actual) << " (" << differing
                                       << " differing bytes; kernels: " << KernelSetInUse() << ")";
}

// Leaves columnOffset at its default 0, which only the warp's y channel changes. Seed, offset and
// alpha mode have no place in a channel; a test applies them itself.
ChannelParams ChannelOf(const ColorParams& p)
{
    ChannelParams c;
    c.type = p.type, c.amplitude = p.amplitude, c.octaves = p.octaves;
    c.driftX = p.dx, c.driftY = p.dy;
    c.sx = p.sx, c.sy = p.sy, c.sz = p.sz;
    return c;
}

namespace {

// "(a, b, c)".
std::string Arguments(std::initializer_list<std::int32_t> values)
{
    std::string joined;
    for (std::int32_t v : values) joined += (joined.empty() ? "" : ", ") + std::to_string(v);
    return "(" + joined + ")";
}

// One configuration call as text beside its answer; the call has already been made by the time the
// step exists.
struct Step {
    std::string call;
    HRESULT result;
};

// Success when every step answered S_OK, else the first that did not, by name.
template <std::size_t N>
testing::AssertionResult AllSucceeded(const Step (&steps)[N])
{
    for (const Step& step : steps) {
        // Anything but S_OK counts as a failure, other success codes such as S_FALSE included.
        if (step.result != S_OK) return testing::AssertionFailure() << step.call << " answered " << HresultText(step.result);
    }
    return testing::AssertionSuccess();
}

} // namespace

// The calls are made while the array is being initialized. A braced list is evaluated left to
// right, so the order of the entries is the order of the calls, with Initialize first. A failing
// call does not stop the later ones; AllSucceeded then reports the earliest failure.
testing::AssertionResult ConfigureWarp(INoiseWarp* warp, const WarpParams& p, std::int32_t bits, std::int32_t sourceW,
                                       std::int32_t sourceH, std::int32_t targetW, std::int32_t targetH)
{
    // MakeWarp passes its pointer on even after a failed expectation, which does not end the test.
    if (warp == nullptr) return testing::AssertionFailure() << "no warp object";
    const Step steps[] = {
        {"Initialize" + Arguments({p.seed, p.type, 0}), warp->Initialize(p.seed, p.type, 0)},
        {"SetSourceFormat" + Arguments({sourceW, sourceH, bits}), warp->SetSourceFormat(sourceW, sourceH, bits)},
        {"SetTargetFormat" + Arguments({targetW, targetH, bits}), warp->SetTargetFormat(targetW, targetH, bits)},
        {"SetAmplitude" + Arguments({p.ampX, p.ampY}), warp->SetAmplitude(p.ampX, p.ampY)},
        {"SetOffset" + Arguments({p.offX, p.offY}), warp->SetOffset(p.offX, p.offY)},
        {"SetDrift" + Arguments({p.d[0], p.d[1], p.d[2], p.d[3]}), warp->SetDrift(p.d[0], p.d[1], p.d[2], p.d[3])},
        {"SetScale" + Arguments({p.s[0], p.s[1], p.s[2], p.s[3], p.s[4], p.s[5]}),
         warp->SetScale(p.s[0], p.s[1], p.s[2], p.s[3], p.s[4], p.s[5])},
        {"SetOctaves" + Arguments({p.octaves}), warp->SetOctaves(p.octaves)},
    };
    return AllSucceeded(steps);
}

// Works as ConfigureWarp does. Source and target share width and height here, and only their bit
// depths can differ.
testing::AssertionResult ConfigureColor(INoiseColor* color, const ColorParams& p, std::int32_t targetBits,
                                        std::int32_t width, std::int32_t height, std::int32_t sourceBits)
{
    if (color == nullptr) return testing::AssertionFailure() << "no colour object";
    const Step steps[] = {
        {"Initialize" + Arguments({p.seed, p.type, 0}), color->Initialize(p.seed, p.type, 0)},
        {"SetSourceFormat" + Arguments({width, height, sourceBits}), color->SetSourceFormat(width, height, sourceBits)},
        {"SetTargetFormat" + Arguments({width, height, targetBits}), color->SetTargetFormat(width, height, targetBits)},
        {"SetAmplitude" + Arguments({p.amplitude}), color->SetAmplitude(p.amplitude)},
        {"SetOffset" + Arguments({p.offset}), color->SetOffset(p.offset)},
        {"SetDrift" + Arguments({p.dx, p.dy}), color->SetDrift(p.dx, p.dy)},
        {"SetScale" + Arguments({p.sx, p.sy, p.sz}), color->SetScale(p.sx, p.sy, p.sz)},
        {"SetOctaves" + Arguments({p.octaves}), color->SetOctaves(p.octaves)},
        {"SetAlphaMode" + Arguments({p.alphaMode}), color->SetAlphaMode(p.alphaMode)},
    };
    return AllSucceeded(steps);
}

noise::ValueTable FilledTable(std::int32_t seed, noise::TableForm form)
{
    noise::ValueTable table;
    // The cast wraps a negative seed modulo 2^32, so -1 fills from 0xFFFFFFFF.
    noise::FillValueTable(table, static_cast<std::uint32_t>(seed), form);
    return table;
}

std::string ClassKeyPath()
{
    char text[platform::kGuidTextSize];
    platform::GuidToText(CLSID_Zorvane, text);
    return std::string("CLSID\\") + text;
}

std::string MakeTempDir(const char* tag)
{
#if defined(_WIN32)
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    static int counter = 0;
    // The process id keeps concurrent test programs apart, and the counter keeps calls within one
    // process apart. GetTempPathA ends its path with a backslash, so none is added.
    std::string dir = std::string(base) + "zorvane-" + tag + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(counter++);
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
#else
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/zorvane-" + tag + "-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable, terminated copy of
    // the pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    // An empty string reports failure; ~PrivateRegistry checks for it before removing anything.
    return made != nullptr ? std::string(made) : std::string();
#endif
}

void SetEnv(const char* name, const char* value)
{
#if defined(_WIN32)
    _putenv_s(name, value);
#else
    // The last argument makes setenv replace an existing value.
    setenv(name, value, 1);
#endif
}

void UnsetEnv(const char* name)
{
#if defined(_WIN32)
    // On Windows an empty value removes the variable.
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

PackedMathScope::PackedMathScope(const char* value)
{
    if (value == nullptr) {
        UnsetEnv("ZORVANE_PACKED_MATH");
    } else {
        SetEnv("ZORVANE_PACKED_MATH", value);
    }
}

// Sets the fixed default, not the value found on construction, so when scopes are nested, the end
// of the inner one leaves "0" for the rest of the outer one.
PackedMathScope::~PackedMathScope() { SetEnv("ZORVANE_PACKED_MATH", "0"); }

PrivateRegistry::PrivateRegistry()
{
#if !defined(_WIN32)
    // The old value is copied before SetEnv, which may invalidate the pointer from getenv. The
    // flag tells a variable that was set but empty from one that was not set.
    if (const char* old = std::getenv("ZORVANE_REGISTRY_DIR")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    root_ = MakeTempDir("registry");
    SetEnv("ZORVANE_REGISTRY_DIR", root_.c_str());
#endif
}

PrivateRegistry::~PrivateRegistry()
{
#if !defined(_WIN32)
    if (hadPrevious_) {
        SetEnv("ZORVANE_REGISTRY_DIR", previous_.c_str());
    } else {
        UnsetEnv("ZORVANE_REGISTRY_DIR");
    }
    // Without a directory there is nothing to remove. The quotes keep a path with spaces one
    // argument, and a failed removal is only printed, so it does not change the test result.
    if (!root_.empty()) {
        std::string command = "rm -rf '" + root_ + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", root_.c_str());
    }
#endif
}

} // namespace zorvane::test
