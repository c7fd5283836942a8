// The owning interface pointer (zorvane/zorvane_ref.h), as the tool uses it: out() releases the
// reference it held before handing out its slot again (a reference filled twice into the same Ref
// must not leak), and the Ref releases what it holds when it goes.
#include <gtest/gtest.h>

#include "component.h"

namespace {

// An object that counts the calls on its reference count.
struct Counted : IUnknown {
    int addRefs = 0;
    int releases = 0;
    HRESULT ZORVANE_CALL QueryInterface(REFIID, void** result) override
    {
        *result = nullptr;
        return E_NOINTERFACE;
    }
    ZorvaneULong ZORVANE_CALL AddRef() override { return static_cast<ZorvaneULong>(++addRefs); }
    ZorvaneULong ZORVANE_CALL Release() override { return static_cast<ZorvaneULong>(++releases); }
};

// Writes `object` to an out-parameter, as DllGetClassObject or QueryInterface does.
void HandOut(Counted* object, void** slot)
{
    object->AddRef();
    *slot = static_cast<IUnknown*>(object);
}

TEST(ToolRef, OutReleasesTheReferenceHeldBefore)
{
    Counted first, second;
    {
        zorvane_render::Ref<IUnknown> ref;
        HandOut(&first, ref.out());
        EXPECT_EQ(&first, ref.get());
        void** slot = ref.out();
        EXPECT_EQ(1, first.releases) << "out() on a full Ref must release what it held";
        EXPECT_EQ(nullptr, *slot) << "out() must hand out an empty slot";
        HandOut(&second, slot);
        EXPECT_EQ(0, second.releases);
    }
    EXPECT_EQ(1, first.releases) << "the first object released twice";
    EXPECT_EQ(1, second.releases) << "the Ref must release what it holds when it goes";
}

} // namespace
