// An open registry key owned by one object: closed when the owner goes or takes another key, so
// no path out of a function leaves a key open.
#pragma once

#include "platform/platform.h"

namespace zorvane::platform {

// `Close` closes a key; tests give their own.
template <void (*Close)(RegKey)>
class BasicRegKeyOwner {
public:
    BasicRegKeyOwner() = default;
    BasicRegKeyOwner(const BasicRegKeyOwner&) = delete;
    BasicRegKeyOwner& operator=(const BasicRegKeyOwner&) = delete;
    ~BasicRegKeyOwner() { reset(); }

    RegKey get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }

    // The slot an opening call writes the new key to; the key held before is closed first.
    RegKey* put()
    {
        reset();
        return &key_;
    }
    void reset()
    {
        if (key_ != nullptr) Close(key_);
        key_ = nullptr;
    }

private:
    RegKey key_ = nullptr;
};

using RegKeyOwner = BasicRegKeyOwner<RegCloseKey>;

} // namespace zorvane::platform
