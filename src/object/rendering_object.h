// What the colour-noise and the warp objects have in common: the lattice table and its
// seeding, the formats, the octave count, the noise type and the clip rectangle, with the
// methods that read and set them, and the lattice's period. `State` derives from RenderState and
// adds the object's own fields; `Interface` is INoiseColor2 or INoiseWarp2, whose shared methods
// have one signature. Reached through the first version of its interface, the object is the
// same with a period that nobody can set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "noise/lattice.h"
#include "object/interface_object.h"
#include "render/packed_math.h"
#include "render/scratch_rows.h"
#include "render/selection_key.h"
#include "render/surfaces.h"

namespace zorvane::object {

struct RenderState {
    noise::ValueTable valueTable;
    std::int32_t sourceWidth = 0;
    std::int32_t sourceHeight = 0;
    std::int32_t sourceBits = 0;
    std::int32_t targetWidth = 0;
    std::int32_t targetHeight = 0;
    std::int32_t targetBits = 0;
    std::int32_t packedMath = 0; // 1 when the last probe found the packed path usable
    std::int32_t octaves = 1;    // 1 whenever the type is not a multi-octave one
    Rect clipRect {0, 0, 0, 0};
    std::int32_t noiseType = noise::kNoTypeSet;
    std::uint32_t scratchCapacity = 0; // entries in each scratch row
    noise::LatticePeriod period;       // pixels, rows and frames; 0: none
};

inline void WriteIf(std::int32_t* destination, std::int32_t value)
{
    if (destination != nullptr) *destination = value;
}

inline HRESULT WriteOne(std::int32_t* destination, std::int32_t value)
{
    if (destination == nullptr) return E_INVALIDARG;
    *destination = value;
    return S_OK;
}

// GetPeriod of every object: all three written, or with a null pointer none.
inline HRESULT WritePeriod(const noise::LatticePeriod& period, std::int32_t* width, std::int32_t* height,
                           std::int32_t* frames)
{
    if (width == nullptr || height == nullptr || frames == nullptr) return E_INVALIDARG;
    *width = period.x;
    *height = period.y;
    *frames = period.z;
    return S_OK;
}

template <class Interface, class State>
class RenderingObject : public ForwardingObject<Interface> {
public:
    explicit RenderingObject(IUnknown* controllingUnknown) : ForwardingObject<Interface>(controllingUnknown)
    {
        // Never read unfilled: the generator's sequence before any seeding is the seed-1 one.
        noise::FillValueTable(state_.valueTable, 1, noise::TableForm::Bits16);
    }

    // Probes and refills first, then checks the type; no routine is chosen here.
    HRESULT ZORVANE_CALL Initialize(std::int32_t seed, std::int32_t type, std::int32_t) override
    {
        state_.packedMath = render::ProbePackedMath();
        noise::FillValueTable(state_.valueTable, static_cast<std::uint32_t>(seed), noise::FormFor(state_.packedMath));
        if (!noise::IsRenderableType(type)) return E_INVALIDARG;
        if (!noise::IsMultiOctaveType(type)) state_.octaves = 1;
        state_.noiseType = type;
        return S_OK;
    }

    HRESULT ZORVANE_CALL GetSourceFormat(std::int32_t* width, std::int32_t* height, std::int32_t* bits) override
    {
        WriteIf(width, state_.sourceWidth);
        WriteIf(height, state_.sourceHeight);
        WriteIf(bits, state_.sourceBits);
        return S_OK;
    }

    HRESULT ZORVANE_CALL GetTargetFormat(std::int32_t* width, std::int32_t* height, std::int32_t* bits) override
    {
        WriteIf(width, state_.targetWidth);
        WriteIf(height, state_.targetHeight);
        WriteIf(bits, state_.targetBits);
        return S_OK;
    }

    HRESULT ZORVANE_CALL GetOctaves(std::int32_t* count) override { return WriteOne(count, state_.octaves); }

    HRESULT ZORVANE_CALL GetClipRect(Rect* rect) override
    {
        if (rect == nullptr) return E_INVALIDARG;
        *rect = state_.clipRect;
        return S_OK;
    }

    HRESULT ZORVANE_CALL SetOctaves(std::int32_t count) override
    {
        if (count < 1) return E_INVALIDARG;
        if (count > 1 && !noise::IsMultiOctaveType(state_.noiseType)) return E_INVALIDARG;
        state_.octaves = count;
        return S_OK;
    }

    HRESULT ZORVANE_CALL SetClipRect(const Rect* rect) override
    {
        if (rect == nullptr || !render::ClipRectFits(*rect, state_.targetWidth, state_.targetHeight)) return E_INVALIDARG;
        state_.clipRect = *rect;
        return S_OK;
    }

    HRESULT ZORVANE_CALL SetPeriod(std::int32_t width, std::int32_t height, std::int32_t frames) override
    {
        if (!noise::IsLatticePeriod(width) || !noise::IsLatticePeriod(height) || !noise::IsLatticePeriod(frames)) {
            return E_INVALIDARG;
        }
        state_.period = {width, height, frames};
        return S_OK;
    }

    HRESULT ZORVANE_CALL GetPeriod(std::int32_t* width, std::int32_t* height, std::int32_t* frames) override
    {
        return WritePeriod(state_.period, width, height, frames);
    }

protected:
    // The selection key of the object's present state.
    render::SelectionKey CurrentKey(render::ColorKey colorKey = render::ColorKey::Off) const
    {
        return render::SelectionKey(state_.targetBits, state_.noiseType, render::MathOf(state_.packedMath), colorKey);
    }

    // The source format once its bits are known to be acceptable; a negative size is refused.
    HRESULT StoreSourceFormat(std::int32_t width, std::int32_t height, std::int32_t bits)
    {
        if (width < 0 || height < 0) return E_INVALIDARG;
        state_.sourceWidth = width;
        state_.sourceHeight = height;
        state_.sourceBits = bits;
        return S_OK;
    }

    // SetTargetFormat of both objects: checks the format, grows the scratch rows of the given
    // channels to the width whatever the noise type (before anything changes, so that running
    // out of memory leaves the object as it was), stores the format, resets the clip to the
    // whole target through the object's own SetClipRect, and lets `choose` pick the routines.
    template <std::size_t N, class Choose>
    HRESULT ApplyTargetFormat(std::int32_t width, std::int32_t height, std::int32_t bits,
                              render::ChannelRows* const (&channels)[N], Choose&& choose)
    {
        if (!render::IsTargetBits(bits) || width < 0 || height < 0) return E_INVALIDARG;
        const std::uint32_t wanted = static_cast<std::uint32_t>(width);
        const bool grow = wanted > state_.scratchCapacity;
        render::ChannelRows grown[N];
        for (std::size_t i = 0; grow && i < N; ++i) {
            grown[i] = render::ChannelRows::Allocate(wanted);
            if (!grown[i]) return E_OUTOFMEMORY;
        }
        state_.targetBits = bits;
        state_.targetHeight = height;
        state_.targetWidth = width;
        const Rect whole {0, 0, width, height};
        this->SetClipRect(&whole);
        choose();
        if (grow) {
            for (std::size_t i = 0; i < N; ++i) *channels[i] = std::move(grown[i]);
            state_.scratchCapacity = wanted;
        }
        return S_OK;
    }

    State state_;
};

} // namespace zorvane::object
