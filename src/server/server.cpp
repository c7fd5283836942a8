// Module state, the class factory and the two object exports.
#include "server/server.h"

#include <atomic>
#include <new>

#include "kernels/row_kernels.h"
#include "object/texture_object.h"
#include "platform/platform.h"

namespace zorvane::server {
namespace {

// LockServer on every factory adjusts this one count, and DllCanUnloadNow compares it with 0. It
// is atomic because factories may be called from several threads.
std::atomic<std::int32_t> g_serverLockCount{0};
// Keeps this 0 when the settings key cannot be opened: ReadDebugLevel then returns without writing
// its destination.
std::uint32_t g_debugLevel = 0;

// The reference count starts at 0, not 1, so whoever creates a factory must call AddRef before
// handing it out. The factory counts itself as an outer object from construction to destruction.
class TextureFactory final : public IClassFactory {
public:
    TextureFactory() { object::CountOuterObject(1); }
    ~TextureFactory() { object::CountOuterObject(-1); }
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
        // The decremented value is kept in a local: another thread may change the member before a
        // second read, and after the delete it no longer exists.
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
        // Aggregation is refused after the result is cleared, so the caller gets a null pointer
        // along with the error.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return object::CreateTextureObject(iid, result);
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

std::int32_t ServerLockCount() { return g_serverLockCount.load(); }
std::uint32_t DebugLevel() { return g_debugLevel; }

void ProcessAttach(void* moduleHandle)
{
    platform::SetModuleHandle(moduleHandle);
    platform::ModuleLockCreate();
    kernels::SelectKernelsAtLoad();
    // This can write to the registry at load: a missing value is stored as 0 and one above 6 is
    // stored as 6.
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
    // Testing the interface before the allocation leaves nothing to free on refusal, and makes the
    // plain cast below enough without a QueryInterface.
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    server::TextureFactory* factory = new (std::nothrow) server::TextureFactory;
    if (factory == nullptr) return E_OUTOFMEMORY;
    // Raises the count from 0 to 1; that reference is the caller's, and its Release deletes the
    // factory.
    factory->AddRef();
    *result = static_cast<IClassFactory*>(factory);
    return S_OK;
}

ZORVANE_STDAPI DllCanUnloadNow()
{
    return (server::ServerLockCount() != 0 || object::ObjectRefTotal() != 0) ? S_FALSE : S_OK;
}
