// The common base of the three interface objects. QueryInterface goes to the texture object
// that made the interface object. AddRef and Release change two counts: the texture object's
// one count, which covers all of its interface objects and is what they return, and the
// interface object's own count of the references obtained through it (as tear-off interfaces
// keep). When its own count reaches 0 the interface object is freed, so a host that queries and
// releases once per frame does not grow; the texture object frees whatever is left with itself.
#pragma once

#include <cstdint>

#include "zorvane/zorvane.h"

namespace zorvane::server {

// Counts the interface objects alive in the module (see LiveInterfaceObjects).
void CountInterfaceObject(std::int32_t change);

// The module lock, entered again by its holder as often as needed.
void EnterModuleLock();
void LeaveModuleLock();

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

    ZorvaneULong ZORVANE_CALL AddRef() override
    {
        EnterModuleLock();
        ++ownCount_;
        const ZorvaneULong shared = controllingUnknown_->AddRef();
        LeaveModuleLock();
        return shared;
    }

    // Unlinked under the lock before the texture object's count falls, so a texture object
    // freed by this very Release never sees this object again.
    ZorvaneULong ZORVANE_CALL Release() override
    {
        EnterModuleLock();
        const bool last = --ownCount_ == 0;
        if (last) Unlink();
        const ZorvaneULong shared = controllingUnknown_->Release();
        LeaveModuleLock();
        if (last) delete this;
        return shared;
    }

    IUnknown* Interface() override { return static_cast<I*>(this); }

private:
    IUnknown* controllingUnknown_;
    std::int32_t ownCount_ = 0; // changed only under the module lock
};

// Makers of the interface objects; null when memory runs out.
InterfaceObject* MakeNoiseEval(IUnknown* controllingUnknown);
InterfaceObject* MakeNoiseColor(IUnknown* controllingUnknown);
InterfaceObject* MakeNoiseWarp(IUnknown* controllingUnknown);

} // namespace zorvane::server
