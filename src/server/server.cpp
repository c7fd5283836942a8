// Module state, the class factory, the texture object and the two object exports.
#include "server/server.h"

#include <atomic>
#include <new>

#include "color/noise_color.h"
#include "kernels/row_kernels.h"
#include "noise_eval/noise_eval.h"
#include "object/interface_object.h"
#include "object/module_lock.h"
#include "platform/platform.h"
#include "warp/noise_warp.h"

namespace zorvane::server {
namespace {

std::atomic<std::int32_t> g_objectRefTotal{0};
std::atomic<std::int32_t> g_serverLockCount{0};
std::atomic<std::int32_t> g_liveInterfaceObjects{0};
std::atomic<std::int32_t> g_liveOuterObjects{0};
std::uint32_t g_debugLevel = 0;

// The outer object: answers IUnknown itself, and a request of one of the three interface
// identifiers with a spare interface object of that kind, renewed, or else with a new one.
class TextureObject final : public IUnknown {
public:
    TextureObject() : controllingUnknown_(this) { g_liveOuterObjects.fetch_add(1); }
    TextureObject(const TextureObject&) = delete;
    TextureObject& operator=(const TextureObject&) = delete;

    // Frees every interface object it made, spares included.
    ~TextureObject()
    {
        while (objects_.next != &objects_) {
            InterfaceObject* object = static_cast<InterfaceObject*>(objects_.next);
            object->Unlink();
            delete object;
        }
        g_liveOuterObjects.fetch_sub(1);
    }

    HRESULT ZORVANE_CALL QueryInterface(REFIID iid, void** result) override
    {
        if (result == nullptr) return E_INVALIDARG;
        *result = nullptr;
        ModuleLockGuard lock;
        IUnknown* answer = nullptr;
        if (iid == IID_IUnknown) {
            answer = this;
        } else if (InterfaceObject* made = ReuseSpare(iid)) {
            answer = made->Interface();
        } else if (InterfaceObject* made = MakeInterfaceObject(iid)) {
            made->SetKind(iid);
            made->InsertAfter(objects_);
            answer = made->Interface();
        }
        if (answer == nullptr) return E_NOINTERFACE;
        answer->AddRef(); // an interface object's own count starts here, at 1
        *result = answer;
        return S_OK;
    }

    ZorvaneULong ZORVANE_CALL AddRef() override
    {
        ModuleLockGuard lock;
        g_objectRefTotal.fetch_add(1, std::memory_order_relaxed);
        return static_cast<ZorvaneULong>(++refCount_);
    }

    ZorvaneULong ZORVANE_CALL Release() override
    {
        std::int32_t remaining;
        {
            ModuleLockGuard lock;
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
    // A spare of the kind asked for, reset to a fresh object's state and linked again; null when
    // there is none. Under the module lock.
    InterfaceObject* ReuseSpare(REFIID iid)
    {
        for (InterfaceLink* link = objects_.next; link != &objects_; link = link->next) {
            InterfaceObject* object = static_cast<InterfaceObject*>(link);
            if (!object->IsSpare() || object->Kind() != iid) continue;
            object->Unlink();
            InterfaceObject* fresh = object->Renew();
            fresh->SetKind(iid);
            fresh->InsertAfter(objects_);
            return fresh;
        }
        return nullptr;
    }

    InterfaceObject* MakeInterfaceObject(REFIID iid)
    {
        // Tested in this order; the identifiers are distinct, so at most one matches.
        if (iid == IID_INoiseColor) return color::MakeNoiseColor(controllingUnknown_);
        if (iid == IID_INoiseWarp) return warp::MakeNoiseWarp(controllingUnknown_);
        if (iid == IID_INoise) return noise_eval::MakeNoiseEval(controllingUnknown_);
        return nullptr;
    }

    std::int32_t refCount_ = 0;
    IUnknown* controllingUnknown_;
    InterfaceLink objects_; // ring head of the interface objects it made, spares included
};

class TextureFactory final : public IClassFactory {
public:
    TextureFactory() { g_liveOuterObjects.fetch_add(1); }
    ~TextureFactory() { g_liveOuterObjects.fetch_sub(1); }
    TextureFactory(const TextureFactory&) = delete;
    TextureFactory& operator=(const TextureFactory&) = delete;

    HRESULT ZORVANE_CALL QueryInterface(REFIID iid, void** result) override
    {
        if (result == nullptr) return E_INVALIDARG;
        *result = nullptr;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *result = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    ZorvaneULong ZORVANE_CALL AddRef() override { return static_cast<ZorvaneULong>(++refCount_); }

    ZorvaneULong ZORVANE_CALL Release() override
    {
        const std::int32_t remaining = --refCount_;
        if (remaining == 0) {
            delete this;
            return 0;
        }
        return static_cast<ZorvaneULong>(remaining);
    }

    HRESULT ZORVANE_CALL CreateInstance(IUnknown* outer, REFIID iid, void** result) override
    {
        if (result == nullptr) return E_INVALIDARG;
        *result = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        TextureObject* object = new (std::nothrow) TextureObject;
        if (object == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(iid, result);
        if (FAILED(hr)) {
            *result = nullptr;
            delete object; // its count was never raised
        }
        return hr;
    }

    HRESULT ZORVANE_CALL LockServer(ZorvaneBool lock) override
    {
        if (lock) {
            g_serverLockCount.fetch_add(1);
        } else {
            g_serverLockCount.fetch_sub(1);
        }
        return S_OK;
    }

private:
    std::atomic<std::int32_t> refCount_{0};
};

} // namespace

std::int32_t ObjectRefTotal() { return g_objectRefTotal.load(); }
std::int32_t ServerLockCount() { return g_serverLockCount.load(); }
std::uint32_t DebugLevel() { return g_debugLevel; }
std::int32_t LiveInterfaceObjects() { return g_liveInterfaceObjects.load(); }
std::int32_t LiveOuterObjects() { return g_liveOuterObjects.load(); }
void CountInterfaceObject(std::int32_t change) { g_liveInterfaceObjects.fetch_add(change); }

void ProcessAttach(void* moduleHandle)
{
    platform::SetModuleHandle(moduleHandle);
    platform::ModuleLockCreate();
    kernels::SelectKernelsAtLoad();
    ReadDebugLevel(&g_debugLevel);
}

void ProcessDetach() { platform::ModuleLockDestroy(); }

} // namespace zorvane::server

using namespace zorvane;

ZORVANE_STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** result)
{
    if (result == nullptr) return E_INVALIDARG;
    *result = nullptr;
    if (clsid != CLSID_Zorvane) return CLASS_E_CLASSNOTAVAILABLE;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    server::TextureFactory* factory = new (std::nothrow) server::TextureFactory;
    if (factory == nullptr) return E_OUTOFMEMORY;
    factory->AddRef();
    *result = static_cast<IClassFactory*>(factory);
    return S_OK;
}

ZORVANE_STDAPI DllCanUnloadNow()
{
    return (server::ServerLockCount() != 0 || server::ObjectRefTotal() != 0) ? S_FALSE : S_OK;
}
