// The component as any host meets it: the shared library loaded by file, its class object
// taken from DllGetClassObject, interfaces from QueryInterface. Nothing links the core.
#pragma once

#include <string>

#include "tool_error.h"
#include "zorvane/zorvane.h"

namespace zorvane_render {

// "E_INVALIDARG (0x80070057)".
std::string ResultText(HRESULT result);

// Throws a ToolError when `result` is a failure: "WHAT: REASON; the component refused it:
// NAME (0xCODE)", the reason (the range or the cause, when the tool knows it) left out when
// empty; `usage` marks a refusal of a value the user gave (exit code 2, else 1).
void Check(HRESULT result, const std::string& what, bool usage = false, const std::string& reason = "");

// Owns one reference.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { reset(); }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    // The slot a call that hands out a reference writes to. The reference held before is
    // released first, so filling the same Ref twice leaks nothing.
    void** out()
    {
        reset();
        return reinterpret_cast<void**>(&p_);
    }
    void reset()
    {
        if (p_ != nullptr) p_->Release();
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

class Component {
public:
    // Loads the library at `path`, or next to this program when empty.
    explicit Component(const std::string& path);
    ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // A new texture object's interface `iid`; the texture lives as long as the interface.
    void Create(const GUID& iid, void** result);

private:
    void* library_ = nullptr;
    ZorvaneGetClassObjectFn getClassObject_ = nullptr;
};

} // namespace zorvane_render
