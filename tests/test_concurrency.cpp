// Sixteen threads at once: half make, query and release objects (of their own and of one
// texture object they share) and lock and unlock class objects, half hold objects of their own
// and render with them. The rendering threads must see exactly the frames a single thread
// renders, and at the end nothing is alive. Then one host renders with an object it holds while
// another thread queries the same texture object. Run under ThreadSanitizer by the test suite.
#include <atomic>
#include <thread>

#include "test_support.h"

namespace zorvane::test {
namespace {

constexpr int kThreads = 16;
constexpr std::int32_t kW = 64, kH = 24;

struct Renderers {
    Ptr<INoiseColor> color;
    Ptr<INoiseWarp> warp;
    Ptr<INoise> noise;
};

// Objects of one thread's own texture object, each set up with parameters of its own.
Renderers MakeRenderers(int seed)
{
    Renderers r;
    Ptr<IUnknown> texture = MakeTexture();
    r.color = Query<INoiseColor>(texture.get(), IID_INoiseColor);
    r.warp = Query<INoiseWarp>(r.color.get(), IID_INoiseWarp);
    r.noise = Query<INoise>(texture.get(), IID_INoise);
    EXPECT_HR(S_OK, r.color->Initialize(seed, 18, 0));
    EXPECT_HR(S_OK, r.color->SetSourceFormat(kW, kH, 8));
    EXPECT_HR(S_OK, r.color->SetTargetFormat(kW, kH, 8));
    EXPECT_HR(S_OK, r.color->SetAmplitude(8));
    EXPECT_HR(S_OK, r.color->SetOctaves(1 + seed % 4));
    EXPECT_HR(S_OK, r.color->SetScale(3, 2, 1));
    EXPECT_HR(S_OK, r.warp->Initialize(seed + 100, seed % 2 ? 2 : 18, 0));
    EXPECT_HR(S_OK, r.warp->SetSourceFormat(kW, kH, 8));
    EXPECT_HR(S_OK, r.warp->SetTargetFormat(kW, kH, 8));
    EXPECT_HR(S_OK, r.warp->SetAmplitude(4, 3));
    EXPECT_HR(S_OK, r.noise->Initialize(seed, 2, 0));
    EXPECT_HR(S_OK, r.noise->SetScale(4, 4, 2));
    EXPECT_HR(S_OK, r.noise->SetOctaves(3));
    return r;
}

// Frames 0..frames-1 of both renderers and a row of noise values, as one byte string.
std::vector<std::uint8_t> Frames(Renderers& r, int frames)
{
    std::vector<std::uint8_t> out;
    Surface source(kW, kH);
    for (std::int32_t y = 0; y < kH; ++y) {
        for (std::int32_t x = 0; x < kW; ++x) source.at(x, y) = static_cast<std::uint8_t>(x * 3 + y * 7);
    }
    for (int f = 0; f < frames; ++f) {
        Surface color(kW, kH), warp(kW, kH);
        EXPECT_HR(S_OK, r.color->Render(f, color.row0(), kW, source.row0(), kW));
        EXPECT_HR(S_OK, r.warp->Render(f, warp.row0(), kW, source.row0(), kW));
        const std::vector<std::uint8_t> c = color.Bytes(), w = warp.Bytes();
        out.insert(out.end(), c.begin(), c.end());
        out.insert(out.end(), w.begin(), w.end());
        const std::uint32_t n = r.noise->Noise(f, 2 * f, 3);
        const std::int32_t t = r.noise->Turbulence(f, 5, 7);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((n ^ static_cast<std::uint32_t>(t)) >> (8 * i)));
    }
    return out;
}

TEST(Concurrency, SixteenThreadsMakeQueryReleaseLockAndRender)
{
    constexpr int kFrames = 6;
    const std::int32_t baseObjects = object::LiveInterfaceObjects();
    // What each rendering thread must see, rendered before any thread starts.
    std::vector<std::vector<std::uint8_t>> expected(kThreads);
    for (int t = kThreads / 2; t < kThreads; ++t) {
        Renderers r = MakeRenderers(t);
        expected[t] = Frames(r, kFrames);
    }
    Ptr<IUnknown> shared = MakeTexture();
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            if (t >= kThreads / 2) {
                // Objects of its own, made, used and released on this thread.
                for (int round = 0; round < 3; ++round) {
                    Renderers r = MakeRenderers(t);
                    if (Frames(r, kFrames) != expected[t]) ++failures;
                }
                return;
            }
            const GUID* iids[] = {&IID_INoiseColor, &IID_INoiseWarp, &IID_INoise};
            for (int i = 0; i < 150; ++i) {
                void* factory = nullptr;
                if (DllGetClassObject(CLSID_Zorvane, IID_IClassFactory, &factory) != S_OK) {
                    ++failures;
                    continue;
                }
                auto* f = static_cast<IClassFactory*>(factory);
                if (f->LockServer(1) != S_OK) ++failures;
                void* object = nullptr;
                if (f->CreateInstance(nullptr, IID_IUnknown, &object) != S_OK) ++failures;
                auto* texture = static_cast<IUnknown*>(object);
                // One interface from this thread's texture, one from the shared one, and one
                // more through each of them.
                void* own = nullptr;
                void* fromShared = nullptr;
                void* again = nullptr;
                void* again2 = nullptr;
                if (texture->QueryInterface(*iids[(i + t) % 3], &own) != S_OK) ++failures;
                if (shared->QueryInterface(*iids[(i + 2 * t) % 3], &fromShared) != S_OK) ++failures;
                if (static_cast<IUnknown*>(own)->QueryInterface(*iids[i % 3], &again) != S_OK) ++failures;
                if (static_cast<IUnknown*>(fromShared)->QueryInterface(*iids[(i + 1) % 3], &again2) != S_OK) ++failures;
                static_cast<IUnknown*>(again)->AddRef();
                static_cast<IUnknown*>(again)->Release();
                if (texture->Release() != 2) ++failures; // own and again remain
                static_cast<IUnknown*>(own)->Release();
                if (static_cast<IUnknown*>(again)->Release() != 0) ++failures;
                static_cast<IUnknown*>(again2)->Release();
                static_cast<IUnknown*>(fromShared)->Release();
                if (f->LockServer(0) != S_OK) ++failures;
                if (f->Release() != 0) ++failures;
            }
        });
    }
    go = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(1, object::ObjectRefTotal()) << "only the shared texture object";
    shared.reset();
    EXPECT_EQ(0, object::ObjectRefTotal());
    EXPECT_EQ(0, server::ServerLockCount());
    EXPECT_EQ(baseObjects, object::LiveInterfaceObjects());
    EXPECT_HR(S_OK, DllCanUnloadNow());
}

// A host that balances its counts across interfaces keeps rendering with the object it holds
// while a second thread queries the same texture object for the same interface, over and over:
// every answer is a new object, and the held one keeps its state and its frames.
TEST(Concurrency, AHeldObjectKeepsItsStateWhileAnotherThreadQueries)
{
    constexpr int kFrames = 40, kQueries = 400;
    const std::int32_t baseObjects = object::LiveInterfaceObjects();
    Ptr<IUnknown> texture = MakeTexture();
    INoiseColor* color = nullptr;
    INoise* noise = nullptr;
    ASSERT_HR(S_OK, texture->QueryInterface(IID_INoiseColor, reinterpret_cast<void**>(&color)));
    ASSERT_HR(S_OK, texture->QueryInterface(IID_INoise, reinterpret_cast<void**>(&noise)));
    ASSERT_HR(S_OK, color->Initialize(9, 18, 0));
    ASSERT_HR(S_OK, color->SetSourceFormat(kW, kH, 8));
    ASSERT_HR(S_OK, color->SetTargetFormat(kW, kH, 8));
    ASSERT_HR(S_OK, color->SetAmplitude(6));
    ASSERT_HR(S_OK, color->SetOctaves(2));
    ASSERT_HR(S_OK, color->SetOffset(77));
    Surface source(kW, kH);
    for (std::int32_t y = 0; y < kH; ++y) {
        for (std::int32_t x = 0; x < kW; ++x) source.at(x, y) = static_cast<std::uint8_t>(x + 5 * y);
    }
    std::vector<std::vector<std::uint8_t>> expected;
    for (int f = 0; f < kFrames; ++f) {
        Surface frame(kW, kH);
        ASSERT_HR(S_OK, color->Render(f, frame.row0(), kW, source.row0(), kW));
        expected.push_back(frame.Bytes());
    }
    // A reference taken through INoise, given back through INoiseColor.
    EXPECT_EQ(4u, noise->AddRef());
    EXPECT_EQ(3u, color->Release());

    std::atomic<int> sameObject{0}, queryFailures{0};
    std::atomic<bool> done{false};
    std::thread querier([&] {
        for (int i = 0; i < kQueries; ++i) {
            void* face = nullptr;
            IUnknown* from = (i & 1) ? static_cast<IUnknown*>(color) : texture.get();
            if (from->QueryInterface(IID_INoiseColor, &face) != S_OK) {
                ++queryFailures;
                continue;
            }
            auto* other = static_cast<INoiseColor*>(face);
            if (other == color) ++sameObject;
            other->SetOffset(-40); // would show in the held object's frames if it were the same one
            other->Release();
        }
        done = true;
    });
    int frameFailures = 0, offsetFailures = 0, rounds = 0;
    while (!done.load() || rounds < 2) {
        for (int f = 0; f < kFrames; ++f) {
            Surface frame(kW, kH);
            if (color->Render(f, frame.row0(), kW, source.row0(), kW) != S_OK || frame.Bytes() != expected[f]) ++frameFailures;
            std::int32_t offset = 0;
            if (color->GetOffset(&offset) != S_OK || offset != 77) ++offsetFailures;
        }
        ++rounds;
    }
    querier.join();
    EXPECT_EQ(0, queryFailures.load());
    EXPECT_EQ(0, sameObject.load()) << "QueryInterface handed out the object the host holds";
    EXPECT_EQ(0, frameFailures) << "frames of the held object changed, in " << rounds << " rounds";
    EXPECT_EQ(0, offsetFailures) << "the held object's offset no longer reads 77";
    EXPECT_EQ(baseObjects + 2 + kQueries, object::LiveInterfaceObjects()) << "one object per query, kept";
    EXPECT_EQ(2u, noise->Release());
    EXPECT_EQ(1u, noise->Release());
    texture.reset();
    EXPECT_EQ(baseObjects, object::LiveInterfaceObjects());
    EXPECT_HR(S_OK, DllCanUnloadNow());
}

} // namespace
} // namespace zorvane::test
