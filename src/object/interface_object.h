// The common base of the three interface objects. QueryInterface goes to the texture object
// that made the interface object. AddRef and Release change two counts: the texture object's
// one count, which covers all of its interface objects and is what they return, and the
// interface object's own count of the references obtained through it (as tear-off interfaces
// keep). A host may take a reference through one interface and give it back through another,
// so an interface object whose own count reaches 0 is not freed: it becomes a spare, still
// valid to call, and the texture object's next QueryInterface for the same interface reuses it,
// reset to a fresh object's state. So a host that queries and releases once per frame does not
// grow, and one that balances its counts across interfaces never calls a freed object. The
// texture object frees all of them with itself.
#pragma once

#include <cstdint>
#include <new>

#include "object/module_lock.h"
#include "zorvane/zorvane.h"

namespace zorvane::server {

// Counts the interface objects alive in the module (see LiveInterfaceObjects).
void CountInterfaceObject(std::int32_t change);

// A link in the texture object's ring of the interface objects it made. The texture object
// holds one link as the ring's head; an interface object unlinks itself when it is freed.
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

    // Ends this object and makes a fresh one of the same kind, for the same texture object, in
    // its place (construction cannot fail); returns the new object, unlinked. Only the texture
    // object calls it, under the module lock, on a spare that is unlinked.
    virtual InterfaceObject* Renew() = 0;

    // A spare: its own count reached 0 and nothing has taken a reference through it since.
    virtual bool IsSpare() const = 0;

    // The interface identifier the object answers, set by the texture object that made it.
    const GUID& Kind() const { return kind_; }
    void SetKind(const GUID& kind) { kind_ = kind; }

private:
    GUID kind_ {};
};

// Renew for a concrete interface object of type T made with the controlling unknown alone.
template <class T>
InterfaceObject* RenewInPlace(T* object, IUnknown* controllingUnknown)
{
    object->~T();
    return ::new (static_cast<void*>(object)) T(controllingUnknown);
}

// The interface `I` is the first base, so the object begins with the interface's table.
template <class I>
class ForwardingObject : public I, public InterfaceObject {
public:
    explicit ForwardingObject(IUnknown* controllingUnknown) : controllingUnknown_(controllingUnknown) {}

    HRESULT ZORVANE_CALL QueryInterface(REFIID iid, void** result) override
    {
        return controllingUnknown_->QueryInterface(iid, result);
    }

    ZorvaneULong ZORVANE_CALL AddRef() override
    {
        const ModuleLockGuard lock;
        ++ownCount_;
        return controllingUnknown_->AddRef();
    }

    // A reference given back through this object after its own count reached 0 (the host took
    // it through another interface) counts on the texture object alone. The texture object's
    // Release may free this object with itself: nothing of it is read afterwards.
    ZorvaneULong ZORVANE_CALL Release() override
    {
        const ModuleLockGuard lock;
        if (ownCount_ > 0) --ownCount_;
        return controllingUnknown_->Release();
    }

    IUnknown* Interface() override { return static_cast<I*>(this); }
    bool IsSpare() const override { return ownCount_ == 0; }

protected:
    IUnknown* ControllingUnknown() const { return controllingUnknown_; }

private:
    IUnknown* controllingUnknown_;
    std::int32_t ownCount_ = 0; // changed and read only under the module lock
};

} // namespace zorvane::server
