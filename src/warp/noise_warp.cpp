// INoiseWarp: properties, renderer choice and Render.
#include <new>

#include "object/interface_object.h"
#include "render/selection_key.h"
#include "warp/noise_warp.h"

namespace zorvane::warp {

using object::WriteIf;

namespace {

// Selection key -> renderer. Keys without an entry choose none.
using render::Math;
using render::SelectionKey;

// Three depths, four noise types and two kinds of arithmetic give 24 keys, each with its own
// entry. Linear and smooth types share a renderer throughout, so the choice between them has to
// reach it through the state. The scalar 32-bit rows have no single-octave renderer, and a new
// depth or type needs a row for both kinds of arithmetic, or Render fails for it.
constexpr render::RoutineEntry<WarpRenderer> kRenderers[] = {
    {SelectionKey(8, noise::kTypeLinear), Warp8Single},
    {SelectionKey(8, noise::kTypeSmooth), Warp8Single},
    {SelectionKey(8, noise::kTypeLinearOctaves), Warp8Octaves},
    {SelectionKey(8, noise::kTypeSmoothOctaves), Warp8Octaves},
    {SelectionKey(16, noise::kTypeLinear), Warp16Single},
    {SelectionKey(16, noise::kTypeSmooth), Warp16Single},
    {SelectionKey(16, noise::kTypeLinearOctaves), Warp16Octaves},
    {SelectionKey(16, noise::kTypeSmoothOctaves), Warp16Octaves},
    // With the packed arithmetic every type takes the octave sum (one term for one octave).
    {SelectionKey(16, noise::kTypeLinear, render::Math::Packed), Warp16Octaves},
    {SelectionKey(16, noise::kTypeSmooth, render::Math::Packed), Warp16Octaves},
    {SelectionKey(16, noise::kTypeLinearOctaves, render::Math::Packed), Warp16Octaves},
    {SelectionKey(16, noise::kTypeSmoothOctaves, render::Math::Packed), Warp16Octaves},
    {SelectionKey(32, noise::kTypeLinear), Warp32Octaves},
    {SelectionKey(32, noise::kTypeSmooth), Warp32Octaves},
    {SelectionKey(32, noise::kTypeLinearOctaves), Warp32Octaves},
    {SelectionKey(32, noise::kTypeSmoothOctaves), Warp32Octaves},
    {SelectionKey(8, noise::kTypeLinear, Math::Packed), Warp8Packed},
    {SelectionKey(8, noise::kTypeSmooth, Math::Packed), Warp8Packed},
    {SelectionKey(8, noise::kTypeLinearOctaves, Math::Packed), Warp8Packed},
    {SelectionKey(8, noise::kTypeSmoothOctaves, Math::Packed), Warp8Packed},
    {SelectionKey(32, noise::kTypeLinear, Math::Packed), Warp32Packed},
    {SelectionKey(32, noise::kTypeSmooth, Math::Packed), Warp32Packed},
    {SelectionKey(32, noise::kTypeLinearOctaves, Math::Packed), Warp32Packed},
    {SelectionKey(32, noise::kTypeSmoothOctaves, Math::Packed), Warp32Packed},
};

// Both ends are allowed: 0 switches the axis off. Callers test this before the bit count is turned
// into a shift.
bool ValidAmplitude(std::int32_t bits) { return bits >= 0 && bits <= 32; }

// The width is widened before the multiplication: 1073741824 pixels of 32 bits make 4294967296
// bytes, which 32-bit arithmetic could not hold.
std::int64_t RowBytes(std::int32_t width, std::int32_t bits) { return static_cast<std::int64_t>(width) * (bits / 8); }

// A pitch whose magnitude is at least one row of `width` pixels of `bits` bits: shorter rows
// would overlap, and the last one would reach past the surface. (The renderers cut the pitch to
// whole pixels, render::PitchRowBytes; a row being whole pixels, that cut passes the same pitches.)
bool PitchHoldsRow(std::int32_t pitch, std::int32_t width, std::int32_t bits)
{
    // The 64-bit value lets even the most negative pitch be negated without overflow. A row of 53
    // pixels at 16 bits takes 106 bytes, so pitches of 106 and -106 pass and 105 does not.
    const std::int64_t bytes = render::PitchBytes(pitch, render::PitchUnit::Bytes, bits / 8);
    return (bytes < 0 ? -bytes : bytes) >= RowBytes(width, bits);
}

} // namespace

// Gives null for a key that has no entry; Render answers that with E_FAIL.
WarpRenderer RendererFor(render::SelectionKey key) { return render::FindRoutine(kRenderers, key); }

// The setters only check and store values in the state; the noise and the copying happen in the
// renderer that Render calls with that state. The renderer is picked when the target format is
// applied, from the key the base class reports.
class NoiseWarp final : public object::RenderingObject<INoiseWarp2, WarpState> {
public:
    explicit NoiseWarp(IUnknown* controllingUnknown) : RenderingObject(controllingUnknown) {}

    HRESULT ZORVANE_CALL GetAmplitude(std::int32_t* ampX, std::int32_t* ampY) override
    {
        // The state holds shifts rather than the bit counts SetAmplitude took, so each is
        // converted back here.
        WriteIf(ampX, render::AmplitudeBits(state_.amplitudeShift[kAxisX]));
        WriteIf(ampY, render::AmplitudeBits(state_.amplitudeShift[kAxisY]));
        return S_OK;
    }

    HRESULT ZORVANE_CALL GetOffset(std::int32_t* offX, std::int32_t* offY) override
    {
        WriteIf(offX, state_.offset[kAxisX]);
        WriteIf(offY, state_.offset[kAxisY]);
        return S_OK;
    }

    HRESULT ZORVANE_CALL GetDrift(std::int32_t* d0, std::int32_t* d1, std::int32_t* d2, std::int32_t* d3) override
    {
        // The first two values belong to the x displacement and the last two to the y
        // displacement; DisplacementChannel splits the array the same way, at 2 * axis.
        std::int32_t* out[4] = {d0, d1, d2, d3};
        for (int i = 0; i < 4; ++i) WriteIf(out[i], state_.drift[i]);
        return S_OK;
    }

    HRESULT ZORVANE_CALL GetScale(std::int32_t* s0, std::int32_t* s1, std::int32_t* s2, std::int32_t* s3,
                                  std::int32_t* s4, std::int32_t* s5) override
    {
        std::int32_t* out[6] = {s0, s1, s2, s3, s4, s5};
        // The first three shifts are the x channel's and the last three the y channel's. The cast
        // back to signed keeps the value, since SetScale stores no negative one.
        for (int i = 0; i < 6; ++i) WriteIf(out[i], static_cast<std::int32_t>(state_.scaleShift[i]));
        return S_OK;
    }

    HRESULT ZORVANE_CALL SetSourceFormat(std::int32_t width, std::int32_t height, std::int32_t bits) override
    {
        // Only the depth is judged here. Whether it equals the target's depth is left to Render,
        // so the two formats need not be set in a fixed order.
        if (bits != 8 && bits != 16 && bits != 32) return E_INVALIDARG;
        return StoreSourceFormat(width, height, bits);
    }

    HRESULT ZORVANE_CALL SetTargetFormat(std::int32_t width, std::int32_t height, std::int32_t bits) override
    {
        // Each axis needs a row buffer of its own because the fetch kernel takes the x and y terms
        // of a row together. The renderer choice is passed as a callback, as it depends on the
        // target depth.
        return ApplyTargetFormat(width, height, bits, {&state_.rows[kAxisX], &state_.rows[kAxisY]},
                                 [this] { ChooseRenderer(); });
    }

    HRESULT ZORVANE_CALL SetAmplitude(std::int32_t ampX, std::int32_t ampY) override
    {
        // Both values are tested before either is stored, so a refused call leaves the old pair in
        // place.
        if (!ValidAmplitude(ampX) || !ValidAmplitude(ampY)) return E_INVALIDARG;
        state_.amplitudeShift[kAxisX] = render::AmplitudeShift(ampX);
        state_.amplitudeShift[kAxisY] = render::AmplitudeShift(ampY);
        return S_OK;
    }

    HRESULT ZORVANE_CALL SetOffset(std::int32_t offX, std::int32_t offY) override
    {
        // Any value is accepted, because fetch positions are clamped into the source. An offset
        // has no effect while its axis has amplitude 0, since the walk leaves such an axis alone.
        state_.offset[kAxisX] = offX;
        state_.offset[kAxisY] = offY;
        return S_OK;
    }

    HRESULT ZORVANE_CALL SetDrift(std::int32_t d0, std::int32_t d1, std::int32_t d2, std::int32_t d3) override
    {
        const std::int32_t values[4] = {d0, d1, d2, d3};
        for (int i = 0; i < 4; ++i) state_.drift[i] = values[i];
        return S_OK;
    }

    HRESULT ZORVANE_CALL SetScale(std::int32_t s0, std::int32_t s1, std::int32_t s2, std::int32_t s3,
                                  std::int32_t s4, std::int32_t s5) override
    {
        const std::int32_t values[6] = {s0, s1, s2, s3, s4, s5};
        // All six are checked before the first is stored: 4, 4, 3, 5, -1, 2 is refused and changes
        // nothing. The check also makes the cast to unsigned below exact.
        for (std::int32_t value : values) {
            if (value < 0) return E_INVALIDARG;
        }
        for (int i = 0; i < 6; ++i) state_.scaleShift[i] = static_cast<std::uint32_t>(values[i]);
        return S_OK;
    }

    // Every check comes before the renderer runs, so a failing call leaves the target untouched.
    // Their order matters, as the later ones rely on the depths being equal.
    HRESULT ZORVANE_CALL Render(std::int32_t frame, void* target, std::int32_t targetPitch, const void* source,
                                std::int32_t sourcePitch) override
    {
        if (target == nullptr || source == nullptr) return E_INVALIDARG;
        // The object itself is not ready, as opposed to a bad argument: no target format has led
        // to a renderer yet, or the key has no entry in the table.
        if (renderer_ == nullptr) return E_FAIL;
        // Renderers read source pixels of the target's size: a source of another size would be
        // read past its end.
        if (state_.sourceBits != state_.targetBits) return E_INVALIDARG;
        // Each surface is measured against its own width, as source and target may differ in size.
        // The pitch tests run first, so SurfacesFit only sees pitches that hold a whole row.
        if (!PitchHoldsRow(targetPitch, state_.targetWidth, state_.targetBits) ||
            !PitchHoldsRow(sourcePitch, state_.sourceWidth, state_.sourceBits) ||
            !SurfacesFit(target, targetPitch, source, sourcePitch)) {
            return E_INVALIDARG;
        }
        // Fetches are clamped into the source, which needs at least one pixel.
        if (state_.sourceWidth < 1 || state_.sourceHeight < 1) return E_FAIL;
        // The state is passed as non-const because the evaluators work in its row buffers; their
        // contents do not outlast the next Render. Both pitches are in bytes and may be negative
        // for bottom-up surfaces.
        renderer_(state_, {frame, static_cast<std::uint8_t*>(target), targetPitch,
                           static_cast<const std::uint8_t*>(source), sourcePitch});
        return S_OK;
    }

    HRESULT ZORVANE_CALL SampleTexel(std::int32_t, std::int32_t, std::int32_t, const void*, std::int32_t,
                                     std::uint32_t*) override
    {
        // The output pointer is left unwritten, so a caller must look at the result before using
        // the texel.
        return E_NOTIMPL;
    }

private:
    // The clip's target rows, and every source row (a fetch is clamped into the whole source),
    // lie in the address space; nothing is touched when the clip is empty. After the bits test,
    // so that both surfaces have the target's pixels.
    bool SurfacesFit(const void* target, std::int32_t targetPitch, const void* source, std::int32_t sourcePitch) const
    {
        const Rect& clip = state_.clipRect;
        // Leaves early because an empty clip has no last row: bottom - 1 could lie above top.
        if (render::ClipIsEmpty(clip)) return true;
        const std::int32_t pixelBytes = state_.targetBits / 8;
        // Bottom and right are exclusive. At 8 bits, a clip with top 2, bottom 27 and right 60
        // touches rows 2 to 26 and reaches 60 bytes into each, counted from column 0 and not from
        // the clip's left edge.
        const render::TouchedRows targetRows {clip.top, clip.bottom - 1,
                                              render::PitchRowBytes(targetPitch, render::PitchUnit::Bytes, pixelBytes),
                                              static_cast<std::int64_t>(clip.right) * pixelBytes};
        // The clip does not limit the source, since a displacement can lead from any target pixel
        // to any source row. The target's pixel size serves here too because the depths are equal
        // by now.
        const render::TouchedRows sourceRows {0, state_.sourceHeight - 1,
                                              render::PitchRowBytes(sourcePitch, render::PitchUnit::Bytes, pixelBytes),
                                              RowBytes(state_.sourceWidth, state_.sourceBits)};
        return render::RowsFit(target, targetRows) && render::RowsFit(source, sourceRows);
    }

    void ChooseRenderer()
    {
        // A key without an entry stores null, which also drops the renderer of an earlier format.
        renderer_ = RendererFor(CurrentKey());
    }

    // Null until a target format has been applied with a key the table knows; Render tests it
    // before each use.
    WarpRenderer renderer_ = nullptr;
};

object::InterfaceObject* MakeNoiseWarp(IUnknown* controllingUnknown)
{
    // The nothrow form turns a failed allocation into a null pointer for the caller to test,
    // instead of an exception.
    return new (std::nothrow) NoiseWarp(controllingUnknown);
}

} // namespace zorvane::warp
