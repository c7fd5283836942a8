// The common base of the three interface objects. An interface object has no reference count of
// its own: QueryInterface, AddRef and Release go to the texture object that made it, whose one
// count covers all of its interface objects. The texture object owns them and frees them with
// itself, through the InterfaceObject handle.
#pragma once

#include "zorvane/zorvane.h"

namespace zorvane::server {

class InterfaceObject {
public:
    InterfaceObject() = default;
    InterfaceObject(const InterfaceObject&) = delete;
    InterfaceObject& operator=(const InterfaceObject&) = delete;
    virtual ~InterfaceObject() = default;

    // The interface pointer handed to hosts.
    virtual IUnknown* Interface() = 0;

    // The texture object's list of the interface objects it made.
    InterfaceObject* next = nullptr;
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
    ZorvaneULong ZORVANE_CALL Release() override { return controllingUnknown_->Release(); }

    IUnknown* Interface() override { return static_cast<I*>(this); }

private:
    IUnknown* controllingUnknown_;
};

// Makers of the interface objects; null when memory runs out.
InterfaceObject* MakeNoiseEval(IUnknown* controllingUnknown);
InterfaceObject* MakeNoiseColor(IUnknown* controllingUnknown);
InterfaceObject* MakeNoiseWarp(IUnknown* controllingUnknown);

} // namespace zorvane::server
