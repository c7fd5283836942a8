// The texture object and the module's counts of live objects and references.
#include "object/texture_object.h"

#include <atomic>
#include <new>

#include "color/noise_color.h"
#include "noise_eval/noise_eval.h"
#include "object/interface_object.h"
#include "object/module_lock.h"
#include "warp/noise_warp.h"

namespace zorvane::object {
namespace {

std::atomic<std::int32_t> g_objectRefTotal{0};
std::atomic<std::int32_t> g_liveInterfaceObjects{0};
std::atomic<std::int32_t> g_liveOuterObjects{0};

// The interfaces a texture object hands out, each with the maker of its interface object. The
// identifiers are distinct, so at most one entry answers a request.
struct InterfaceMaker {
    const GUID* iid;
    InterfaceObject* (*make)(IUnknown* controllingUnknown); // null when memory runs out
};

const InterfaceMaker kInterfaceMakers[] = {
    {&IID_INoiseColor, color::MakeNoiseColor},
    {&IID_INoiseWarp, warp::MakeNoiseWarp},
    {&IID_INoise, noise_eval::MakeNoiseEval},
    {&IID_INoiseColor2, color::MakeNoiseColor},
    {&IID_INoiseWarp2, warp::MakeNoiseWarp},
    {&IID_INoise2, noise_eval::MakeNoiseEval},
};

const InterfaceMaker* MakerFor(REFIID iid)
{
    for (const InterfaceMaker& maker : kInterfaceMakers) {
        if (iid == *maker.iid) return &maker;
    }
    return nullptr;
}

class TextureObject final : public IUnknown {
public:
    TextureObject() { g_liveOuterObjects.fetch_add(1); }
    TextureObject(const TextureObject&) = delete;
    TextureObject& operator=(const TextureObject&) = delete;

    // Frees every interface object it made: none can be called once the count has ended.
    ~TextureObject()
    {
        while (objects_.next != &objects_) {
            InterfaceObject* object = static_cast<InterfaceObject*>(objects_.next);
            object->Unlink();
            delete object;
        }
        g_liveOuterObjects.fetch_sub(1);
    }

    // IUnknown answers with the texture object itself; an interface it hands out with a new
    // interface object, never one handed out before. No match, or no memory for the object:
    // E_NOINTERFACE.
    HRESULT ZORVANE_CALL QueryInterface(REFIID iid, void** result) override
    {
        if (result == nullptr) return E_INVALIDARG;
        *result = nullptr;
        const ModuleLockGuard lock;
        IUnknown* answer = nullptr;
        if (iid == IID_IUnknown) {
            answer = this;
        } else if (const InterfaceMaker* maker = MakerFor(iid)) {
            if (InterfaceObject* made = maker->make(this)) {
                made->InsertAfter(objects_);
                answer = made->Interface();
            }
        }
        if (answer == nullptr) return E_NOINTERFACE;
        answer->AddRef(); // forwarded to this object's count
        *result = answer;
        return S_OK;
    }

    ZorvaneULong ZORVANE_CALL AddRef() override
    {
        const ModuleLockGuard lock;
        g_objectRefTotal.fetch_add(1, std::memory_order_relaxed);
        return static_cast<ZorvaneULong>(++refCount_);
    }

    ZorvaneULong ZORVANE_CALL Release() override
    {
        std::int32_t remaining;
        {
            const ModuleLockGuard lock;
            g_objectRefTotal.fetch_sub(1, std::memory_order_relaxed);
            remaining = --refCount_;
        }
        if (remaining == 0) {
            delete this;
            return 0;
        }
        return static_cast<ZorvaneULong>(remaining);
    }

private:
    std::int32_t refCount_ = 0; // under the module lock
    InterfaceLink objects_;     // ring head of every interface object it made
};

} // namespace

HRESULT CreateTextureObject(REFIID iid, void** result)
{
    *result = nullptr;
    TextureObject* object = new (std::nothrow) TextureObject;
    if (object == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(iid, result);
    if (FAILED(hr)) {
        *result = nullptr;
        delete object; // its count was never raised, and it made nothing
    }
    return hr;
}

std::int32_t ObjectRefTotal() { return g_objectRefTotal.load(); }
std::int32_t LiveInterfaceObjects() { return g_liveInterfaceObjects.load(); }
std::int32_t LiveOuterObjects() { return g_liveOuterObjects.load(); }
void CountInterfaceObject(std::int32_t change) { g_liveInterfaceObjects.fetch_add(change); }
void CountOuterObject(std::int32_t change) { g_liveOuterObjects.fetch_add(change); }

} // namespace zorvane::object
