// Render allocates nothing: this program replaces the global operator new and delete (and, with
// the GNU C library outside the sanitizers, malloc, calloc and realloc) with counting versions,
// and counts what each renderer's Render does, its first call included.
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "test_support.h"

namespace {

std::atomic<bool> g_counting {false};
std::atomic<int> g_news {0};
std::atomic<int> g_mallocs {0};

void* CountedNew(std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed)) ++g_news;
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

} // namespace
} // namespace zorvane::test
