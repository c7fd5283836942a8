// Render allocates nothing: this program replaces the global operator new and delete (and, with
// the GNU C library outside the sanitizers, malloc, calloc and realloc) with counting versions,
// and counts what each renderer's Render does, its first call included. The counting operator
// new can also fail on purpose, for the calls that must answer E_OUTOFMEMORY and change nothing.
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "render/scratch_rows.h"
#include "test_support.h"

namespace {

std::atomic<bool> g_counting {false};
std::atomic<int> g_news {0};
std::atomic<int> g_mallocs {0};
std::atomic<bool> g_newFails {false}; // every operator new (and calloc, where counted) fails while set

void* CountedNew(std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed)) ++g_news;
    if (g_newFails.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

} // namespace

// Never inlined: a memory checker that replaces these functions (valgrind does) must see every
// call, or it would pair its own allocations with this program's frees.
#define ZORVANE_REPLACED __attribute__((noinline))
ZORVANE_REPLACED void* operator new(std::size_t size) { return CountedNew(size); }
ZORVANE_REPLACED void* operator new[](std::size_t size) { return CountedNew(size); }
ZORVANE_REPLACED void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return CountedNew(size);
    } catch (...) {
        return nullptr;
    }
}
ZORVANE_REPLACED void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
ZORVANE_REPLACED void operator delete(void* p) noexcept { std::free(p); }
ZORVANE_REPLACED void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms go through the plain ones, so that a checker that replaces only those still
// sees each block freed as it was allocated.
ZORVANE_REPLACED void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
ZORVANE_REPLACED void operator delete[](void* p, std::size_t) noexcept { ::operator delete[](p); }

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ZORVANE_COUNTS_MALLOC 1
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* malloc(std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed)) ++g_mallocs;
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed)) ++g_mallocs;
    if (g_newFails.load(std::memory_order_relaxed)) return nullptr; // the module's scratch rows
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed)) ++g_mallocs;
    return __libc_realloc(p, size);
}
}
#endif

namespace zorvane::test {
namespace {

// Counts the allocations made while it lives.
class Counting {
public:
    Counting()
    {
        g_news = 0;
        g_mallocs = 0;
        g_counting = true;
    }
    ~Counting() { g_counting = false; }
    int News() const { return g_news; }
    int Mallocs() const { return g_mallocs; }
};

// Whether the counters see this program's allocations: not under a runtime that replaces
// operator new or malloc itself, as valgrind does.
bool NewCounted()
{
    Counting counting;
    int* volatile p = new int(3);
    delete p;
    return counting.News() == 1;
}

bool MallocCounted()
{
    Counting counting;
    void* volatile p = std::malloc(24);
    std::free(p);
    return counting.Mallocs() == 1;
}

// Natively both counters work (malloc's with the GNU C library); a test that cannot count says so.
TEST(Allocations, TheCountersSeeAllocations)
{
    if (!NewCounted()) GTEST_SKIP() << "operator new is replaced by the runtime here (valgrind): nothing to count";
    {
        Counting counting;
        int* volatile one = new int(3);
        delete one;
        std::vector<int> grown(100);
        EXPECT_EQ(2, counting.News());
    }
#if defined(ZORVANE_COUNTS_MALLOC)
    if (!MallocCounted()) std::printf("malloc is not counted here (the runtime replaces it)\n");
#else
    std::printf("malloc is not counted in this build; operator new is\n");
#endif
}

constexpr std::int32_t kW = 61;
constexpr std::int32_t kH = 23;

TEST(Allocations, RenderAllocatesNothing)
{
    struct Case {
        const char* what;
        bool warp;
        std::int32_t type, bits;
        bool keyed;
    };
    const Case cases[] = {
        {"Color8Single", false, 2, 8, false},   {"Color8Octaves", false, 18, 8, false},
        {"Color32Single", false, 1, 32, false}, {"Color32KeyedOctaves", false, 18, 32, true},
        {"Warp8Single", true, 2, 8, false},     {"Warp8Octaves", true, 18, 8, false},
        {"Warp32Octaves", true, 18, 32, false},
    };
    const bool news = NewCounted();
    const bool mallocs = MallocCounted();
    if (!news && !mallocs) GTEST_SKIP() << "the runtime replaces operator new and malloc here (valgrind): nothing to count";
    std::vector<std::uint8_t> source(4 * kW * kH, 77), target(4 * kW * kH);
    std::vector<std::uint32_t> table(256, 0x123456u), key(kW * kH, 0xFF00FFu);
    for (const Case& c : cases) {
        const std::int32_t bytes = c.bits / 8;
        Ptr<INoiseColor> color;
        Ptr<INoiseWarp> warp;
        if (c.warp) {
            warp = MakeInterface<INoiseWarp>(IID_INoiseWarp);
            ASSERT_HR(S_OK, warp->Initialize(3, c.type, 0));
            ASSERT_HR(S_OK, warp->SetSourceFormat(kW, kH, c.bits));
            ASSERT_HR(S_OK, warp->SetTargetFormat(kW, kH, c.bits));
            ASSERT_HR(S_OK, warp->SetAmplitude(5, 4));
            if (c.type > 16) {
                ASSERT_HR(S_OK, warp->SetOctaves(6));
            }
        } else {
            color = MakeInterface<INoiseColor>(IID_INoiseColor);
            ASSERT_HR(S_OK, color->Initialize(3, c.type, 0));
            ASSERT_HR(S_OK, color->SetSourceFormat(kW, kH, 8));
            ASSERT_HR(S_OK, color->SetTargetFormat(kW, kH, c.bits));
            ASSERT_HR(S_OK, color->SetAmplitude(9));
            if (c.type > 16) {
                ASSERT_HR(S_OK, color->SetOctaves(6));
            }
            if (c.bits == 32) {
                ASSERT_HR(S_OK, color->SetColorTable(4 * 256, table.data()));
                ASSERT_HR(S_OK, color->SetKeyImage(key.data(), kW, kH, 32));
                ASSERT_HR(S_OK, color->SetKeyEnable(c.keyed ? 1 : 0));
            }
        }
        for (std::int32_t frame : {0, 1, 4000}) {
            Counting counting;
            const HRESULT hr = c.warp ? warp->Render(frame, target.data(), kW * bytes, source.data(), kW * bytes)
                                      : color->Render(frame, target.data(), kW * bytes, source.data(), kW);
            const int newCalls = counting.News(), mallocCalls = counting.Mallocs();
            g_counting = false;
            EXPECT_HR(S_OK, hr) << c.what;
            if (news) {
                EXPECT_EQ(0, newCalls) << c.what << " frame " << frame << ": operator new calls in Render";
            }
            if (mallocs) {
                EXPECT_EQ(0, mallocCalls) << c.what << " frame " << frame << ": malloc calls in Render";
            }
        }
    }
}

// While it lives, operator new fails (the nothrow forms return null).
class NewFails {
public:
    NewFails() { g_newFails = true; }
    ~NewFails() { g_newFails = false; }
};

// A colour table or key image whose copy cannot be allocated: E_OUTOFMEMORY, and the object
// keeps the table or image it had, as the frames show.
TEST(Allocations, ACopyThatCannotBeAllocatedAnswersOutOfMemoryAndChangesNothing)
{
    if (!NewCounted()) GTEST_SKIP() << "operator new is replaced by the runtime here (valgrind): it cannot be made to fail";
    std::vector<std::uint8_t> source(kW * kH);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 5);
    std::vector<std::uint32_t> table(256), otherTable(256), key(kW * kH), otherKey(kW * kH);
    for (std::uint32_t i = 0; i < 256; ++i) {
        table[i] = 0xFF000000u | i * 0x010203u;
        otherTable[i] = 0x80000000u | (255 - i) * 0x030201u;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = i % 3 == 0 ? 0x00FF00FFu : 0xFF102030u + static_cast<std::uint32_t>(i);
        otherKey[i] = i % 2 == 0 ? 0x00FF00FFu : 0xFF405060u;
    }
    Ptr<INoiseColor> color = MakeInterface<INoiseColor>(IID_INoiseColor);
    ASSERT_HR(S_OK, color->Initialize(3, 18, 0));
    ASSERT_HR(S_OK, color->SetSourceFormat(kW, kH, 8));
    ASSERT_HR(S_OK, color->SetTargetFormat(kW, kH, 32));
    ASSERT_HR(S_OK, color->SetAmplitude(6));
    ASSERT_HR(S_OK, color->SetKeyColor(0x00FF00FFu));
    ASSERT_HR(S_OK, color->SetKeyEnable(1));
    ASSERT_HR(S_OK, color->SetColorTable(4 * 256, table.data()));
    ASSERT_HR(S_OK, color->SetKeyImage(key.data(), kW, kH, 32));
    auto frame = [&]() {
        std::vector<std::uint8_t> target(4 * kW * kH, 0xA5);
        EXPECT_HR(S_OK, color->Render(2, target.data(), 4 * kW, source.data(), kW));
        return target;
    };
    const std::vector<std::uint8_t> before = frame();
    {
        NewFails fails;
        EXPECT_HR(E_OUTOFMEMORY, color->SetColorTable(4 * 256, otherTable.data()));
        EXPECT_HR(E_OUTOFMEMORY, color->SetKeyImage(otherKey.data(), kW, kH, 32));
        EXPECT_HR(E_OUTOFMEMORY, color->SetKeyImage(otherKey.data(), 1, 1, 32)) << "nor a smaller one";
    }
    EXPECT_TRUE(SameImage(before, frame(), 4 * kW, 4)) << "the table and the key image the object had";
    // The same calls with memory to spare change the frame, so the comparison above can tell.
    ASSERT_HR(S_OK, color->SetColorTable(4 * 256, otherTable.data()));
    const std::vector<std::uint8_t> otherTableFrame = frame();
    EXPECT_NE(before, otherTableFrame);
    ASSERT_HR(S_OK, color->SetKeyImage(otherKey.data(), kW, kH, 32));
    EXPECT_NE(otherTableFrame, frame());
}

// Every other call that allocates, with no memory: the factory and the texture object are not
// made (E_OUTOFMEMORY), an interface is not handed out (E_NOINTERFACE, as for an interface the
// object does not have), a larger target is refused (E_OUTOFMEMORY) and the object renders its
// old target as before; nothing is left behind (the test entry counts the objects).
TEST(Allocations, EveryObjectThatCannotBeAllocatedIsRefusedByName)
{
    if (!NewCounted()) GTEST_SKIP() << "operator new is replaced by the runtime here (valgrind): it cannot be made to fail";
    IClassFactory* factory = nullptr;
    ASSERT_HR(S_OK, DllGetClassObject(CLSID_Zorvane, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    IUnknown* texture = nullptr;
    ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&texture)));
    INoiseWarp* warp = nullptr;
    ASSERT_HR(S_OK, texture->QueryInterface(IID_INoiseWarp, reinterpret_cast<void**>(&warp)));
    ASSERT_HR(S_OK, warp->Initialize(4, 18, 0));
    ASSERT_HR(S_OK, warp->SetSourceFormat(kW, kH, 8));
    ASSERT_HR(S_OK, warp->SetTargetFormat(kW, kH, 8));
    ASSERT_HR(S_OK, warp->SetAmplitude(5, 5));
    std::vector<std::uint8_t> source(kW * kH);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7);
    auto frame = [&]() {
        std::vector<std::uint8_t> target(kW * kH, 0xA5);
        EXPECT_HR(S_OK, warp->Render(3, target.data(), kW, source.data(), kW));
        return target;
    };
    const std::vector<std::uint8_t> before = frame();
    // The answers are checked once memory is back: a failing check allocates its message.
    HRESULT classObject, instance, interfaces[3], unknownAnswer;
#if defined(ZORVANE_COUNTS_MALLOC)
    HRESULT widerTarget = S_OK;
#endif
    void *classResult = &source, *instanceResult = &source, *interfaceResults[3] = {&source, &source, &source};
    IUnknown* unknown = nullptr;
    const GUID* const iids[3] = {&IID_INoiseColor, &IID_INoiseWarp, &IID_INoise};
    {
        NewFails fails;
        classObject = DllGetClassObject(CLSID_Zorvane, IID_IClassFactory, &classResult);
        instance = factory->CreateInstance(nullptr, IID_INoiseColor, &instanceResult);
        for (int i = 0; i < 3; ++i) interfaces[i] = texture->QueryInterface(*iids[i], &interfaceResults[i]);
        // The texture object itself needs no memory to answer.
        unknownAnswer = texture->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
#if defined(ZORVANE_COUNTS_MALLOC)
        widerTarget = warp->SetTargetFormat(8 * kW, kH, 8); // wider than the rows held
#endif
    }
    EXPECT_HR(E_OUTOFMEMORY, classObject);
    EXPECT_EQ(nullptr, classResult);
    EXPECT_HR(E_OUTOFMEMORY, instance);
    EXPECT_EQ(nullptr, instanceResult);
    for (int i = 0; i < 3; ++i) {
        EXPECT_HR(E_NOINTERFACE, interfaces[i]) << "interface " << i;
        EXPECT_EQ(nullptr, interfaceResults[i]) << "interface " << i;
    }
    EXPECT_HR(S_OK, unknownAnswer);
    if (unknown != nullptr) unknown->Release();
#if defined(ZORVANE_COUNTS_MALLOC)
    EXPECT_HR(E_OUTOFMEMORY, widerTarget);
#endif
    Rect clip {};
    EXPECT_HR(S_OK, warp->GetClipRect(&clip));
    EXPECT_EQ(kW, clip.right) << "the refused target format changed the clip";
    EXPECT_TRUE(SameImage(before, frame(), kW)) << "the refused target format changed the frame";
    warp->Release();
    texture->Release();
    factory->Release();
}

} // namespace
// The renderers' rows start on a 64-byte boundary (the C runtime gives 8 or 16, which splits
// wide vector loads across cache lines) and are zero-filled whatever calloc's block was; a row
// whose size does not fit the address space is refused, not wrapped into a small block.
TEST(Allocations, ScratchRowsAreZeroFilledOn64ByteBoundaries)
{
    struct Case {
        std::uint32_t entries;
        int blocks; // allocated at once, so that calloc hands out blocks at several offsets
    };
    for (const Case c : {Case {0, 3}, Case {1, 9}, Case {3, 9}, Case {61, 9}, Case {2048, 5}, Case {100000, 2}}) {
        std::vector<render::ScratchRow<std::uint8_t>> bytes;
        std::vector<render::ScratchRow<std::int32_t>> words;
        for (int k = 0; k < c.blocks; ++k) {
            bytes.push_back(render::NewScratchRow<std::uint8_t>(c.entries + static_cast<std::uint32_t>(k)));
            words.push_back(render::NewScratchRow<std::int32_t>(c.entries));
        }
        for (int k = 0; k < c.blocks; ++k) {
            ASSERT_NE(nullptr, bytes[k].get()) << c.entries << " bytes";
            ASSERT_NE(nullptr, words[k].get()) << c.entries << " words";
            EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(bytes[k].get()) % 64) << c.entries + k << " bytes, block " << k;
            EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(words[k].get()) % 64) << c.entries << " words, block " << k;
            const std::uint32_t n = c.entries == 0 ? 1 : c.entries;
            for (std::uint32_t i = 0; i < n; ++i) {
                ASSERT_EQ(0, words[k][i]) << "word " << i << " of a row of " << c.entries;
                words[k][i] = -1; // written over to its end: a row too short faults under the sanitizers
            }
        }
    }
    const render::ChannelRows rows = render::ChannelRows::Allocate(257);
    ASSERT_TRUE(rows);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(rows.memory.get()) % 64) << "the kernels' memory";
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(rows.frame.get()) % 64) << "the frame columns";
    if constexpr (sizeof(std::size_t) == 4) {
        // 2^32 - 1 entries of 70 KB each: the byte count wraps in 32 bits.
        EXPECT_EQ(nullptr, render::NewScratchRow<kernels::RowMemory>(0xFFFFFFFFu).get());
        EXPECT_EQ(nullptr, render::NewScratchRow<std::uint32_t>(0x3FFFFFFFu).get()) << "a row of 4 GB less 4 bytes";
    }
}

} // namespace zorvane::test
