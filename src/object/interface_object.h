// The common base of the three interface objects. They have no reference count of their own:
// QueryInterface, AddRef and Release go to the texture object that made the interface object,
// whose one count covers all of its interface objects and is what AddRef and Release return.
// A host may take a reference through one interface and give it back through another, so no
// count tells when one interface object is no longer held: every interface object stays
// allocated, valid and untouched until its texture object is freed, which frees all of them
// (object/texture_object.h).
#pragma once

#include <cstdint>

#include "zorvane/zorvane.h"

namespace zorvane::object {

// Counts the interface objects alive in the module (see LiveInterfaceObjects).
void CountInterfaceObject(std::int32_t change);

// A link in the texture object's ring of the interface objects it made. The texture object
// holds one link as the ring's head.
struct InterfaceLink {
    InterfaceLink* prev = this;
    InterfaceLink* next = this;

    void InsertAfter(InterfaceLink& head)
    {
        prev = &head;
        next = head.next;
        head.next->prev = this;
        head.next = this;
    }
    void Unlink()
    {
        prev->next = next;
        next->prev = prev;
        prev = next = this;
    }
};

class InterfaceObject : public InterfaceLink {
public:
    InterfaceObject() { CountInterfaceObject(1); }
    InterfaceObject(const InterfaceObject&) = delete;
    InterfaceObject& operator=(const InterfaceObject&) = delete;
    virtual ~InterfaceObject() { CountInterfaceObject(-1); }

    // The interface pointer handed to hosts.
    virtual IUnknown* Interface() = 0;
};

// The interface `I` is the first base, so the object begins with the interface's table.
template <class I>
class ForwardingObject : public I, public InterfaceObject {
public:
    explicit ForwardingObject(IUnknown* controllingUnknown) : controllingUnknown_(controllingUnknown) {}

    HRESULT ZORVANE_CALL QueryInterface(REFIID iid, void** result) override
    {
        return controllingUnknown_->QueryInterface(iid, result);
    }

    ZorvaneULong ZORVANE_CALL AddRef() override { return controllingUnknown_->AddRef(); }

    // The texture object's Release may free this object with itself: nothing of it is read
    // after the call.
    ZorvaneULong ZORVANE_CALL Release() override { return controllingUnknown_->Release(); }

    IUnknown* Interface() override { return static_cast<I*>(this); }

protected:
    IUnknown* ControllingUnknown() const { return controllingUnknown_; }

private:
    IUnknown* const controllingUnknown_;
};

} // namespace zorvane::object
