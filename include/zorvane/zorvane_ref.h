/* zorvane::Ref<I>: an owning pointer to one of the component's interfaces, for C++ hosts. It
 * holds one reference and releases it when it goes or is reset. out() is the slot a call that
 * hands out a reference writes to (DllGetClassObject, CreateInstance, QueryInterface); it
 * releases the reference held before, so filling the same Ref twice leaks nothing.
 *
 *   zorvane::Ref<INoiseColor> color;
 *   factory->CreateInstance(nullptr, zorvane::IID_INoiseColor, color.out());
 *   color->SetAmplitude(8);                            // released when `color` goes
 */
#ifndef ZORVANE_REF_H
#define ZORVANE_REF_H

#include "zorvane/zorvane.h"

namespace zorvane {

template <class T>
class Ref {
public:
    Ref() = default;
    // Takes over the reference `p` holds (no AddRef).
    explicit Ref(T* p) : p_(p) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    Ref& operator=(Ref&& other) noexcept
    {
        if (this != &other) {
            reset();
            p_ = other.p_;
            other.p_ = nullptr;
        }
        return *this;
    }
    ~Ref() { reset(); }

    void reset()
    {
        if (p_ != nullptr) p_->Release();
        p_ = nullptr;
    }
    // Gives up the reference without releasing it.
    T* release()
    {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void** out()
    {
        reset();
        return reinterpret_cast<void**>(&p_);
    }

private:
    T* p_ = nullptr;
};

} // namespace zorvane

#endif
