// The component as any host meets it: the shared library loaded by file, its class object
// taken from DllGetClassObject, interfaces from QueryInterface. Nothing links the core.
#pragma once

#include <string>

#include "tool_error.h"
#include "zorvane/zorvane.h"
#include "zorvane/zorvane_ref.h"

namespace zorvane_render {

// "E_INVALIDARG (0x80070057)".
std::string ResultText(HRESULT result);

// Throws a ToolError when `result` is a failure: "WHAT: REASON; the component refused it:
// NAME (0xCODE)", the reason (the range or the cause, when the tool knows it) left out when
// empty; `usage` marks a refusal of a value the user gave (exit code 2, else 1).
void Check(HRESULT result, const std::string& what, bool usage = false, const std::string& reason = "");

// Owns one reference (the component's own owning pointer).
using zorvane::Ref;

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
