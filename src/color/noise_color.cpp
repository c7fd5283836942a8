// INoiseColor: properties, routine choice and Render.
#include <cstring>
#include <new>

#include "color/composed32.h"
#include "color/noise_color.h"
#include "color/pixel_writers.h"
#include "object/interface_object.h"
#include "render/selection_key.h"

namespace zorvane::color {

using object::WriteIf;
using object::WriteOne;

namespace {

using render::ConversionKey;
using render::Math;
using render::PitchUnit;
using render::SelectionKey;

// Selection key -> renderer. Keys without an entry choose none.
constexpr render::RoutineEntry<Renderer> kRenderers[] = {
    {SelectionKey(8, noise::kTypeLinear), Color8Single},
    {SelectionKey(8, noise::kTypeSmooth), Color8Single},
    {SelectionKey(8, noise::kTypeLinearOctaves), Color8Octaves},
    {SelectionKey(8, noise::kTypeSmoothOctaves), Color8Octaves},
    // 16-bit targets have no packed form: the same renderers whatever the arithmetic.
    {SelectionKey(16, noise::kTypeLinear), Color16Single},
    {SelectionKey(16, noise::kTypeSmooth), Color16Single},
    {SelectionKey(16, noise::kTypeLinearOctaves), Color16Octaves},
    {SelectionKey(16, noise::kTypeSmoothOctaves), Color16Octaves},
    {SelectionKey(16, noise::kTypeLinear, Math::Packed), Color16Single},
    {SelectionKey(16, noise::kTypeSmooth, Math::Packed), Color16Single},
    {SelectionKey(16, noise::kTypeLinearOctaves, Math::Packed), Color16Octaves},
    {SelectionKey(16, noise::kTypeSmoothOctaves, Math::Packed), Color16Octaves},
    {SelectionKey(32, noise::kTypeLinear), Color32Octaves},
    {SelectionKey(32, noise::kTypeSmooth), Color32Octaves},
    {SelectionKey(32, noise::kTypeLinearOctaves), Color32Octaves},
    {SelectionKey(32, noise::kTypeSmoothOctaves), Color32Octaves},
    {SelectionKey(32, noise::kTypeLinearOctaves, render::Math::Scalar, render::ColorKey::On), Color32KeyedOctaves},
    {SelectionKey(32, noise::kTypeSmoothOctaves, render::Math::Scalar, render::ColorKey::On), Color32KeyedOctaves},
    {SelectionKey(8, noise::kTypeLinear, Math::Packed), Color8Packed},
    {SelectionKey(8, noise::kTypeSmooth, Math::Packed), Color8Packed},
    {SelectionKey(8, noise::kTypeLinearOctaves, Math::Packed), Color8Packed},
    {SelectionKey(8, noise::kTypeSmoothOctaves, Math::Packed), Color8Packed},
    {SelectionKey(32, noise::kTypeLinear, Math::Packed), Color32Packed},
    {SelectionKey(32, noise::kTypeSmooth, Math::Packed), Color32Packed},
    {SelectionKey(32, noise::kTypeLinearOctaves, Math::Packed), Color32Packed},
    {SelectionKey(32, noise::kTypeSmoothOctaves, Math::Packed), Color32Packed},
    {SelectionKey(32, noise::kTypeLinearOctaves, Math::Packed, render::ColorKey::On), Color32KeyedPacked},
    {SelectionKey(32, noise::kTypeSmoothOctaves, Math::Packed, render::ColorKey::On), Color32KeyedPacked},
};

// Amplitude-0 conversions by target bits and colour-key switch.
constexpr render::RoutineEntry<PassThrough> kPassThroughs[] = {
    {ConversionKey(8), PassThrough8},
    {ConversionKey(32), PassThrough32},
    {ConversionKey(32, render::ColorKey::On), PassThrough32Keyed},
};

// The byte size (bits x height x width) / 8 of a key image, when both it and the key pitch
// 4 x width stay within 2^31 - 1. The product is never formed where it could overflow.
bool KeyImageFits(std::int32_t width, std::int32_t height, std::int32_t bits, std::uint32_t* size)
{
    // Sizes and pitches are later held in 32-bit fields, so both must stay within a signed 32-bit
    // range. The caller has already refused negative width and height, so the casts to unsigned
    // keep their values.
    constexpr std::uint64_t kLimit = 0x7FFFFFFF;
    // This bounds the pitch of 4 x width: the widest width that passes is 536870911, whose pitch
    // is 2147483644. The same bound keeps rowBits small, so the next product cannot overflow.
    if (static_cast<std::uint64_t>(width) > kLimit / 4) return false;
    const std::uint64_t rowBits = static_cast<std::uint64_t>(bits) * static_cast<std::uint64_t>(width); // < 2^35
    constexpr std::uint64_t kMaxBits = kLimit * 8 + 7; // sizes up to kLimit after the division
    // Dividing the limit by the height gives the same answer as comparing rowBits x height with
    // it, without forming that product first. A height of 0 skips the division and gives size 0.
    // The division by 8 that follows rounds the whole image down, not each row: 3 x 3 at 1 bit is
    // 9 bits, so 1 byte.
    if (height != 0 && rowBits > kMaxBits / static_cast<std::uint64_t>(height)) return false;
    *size = static_cast<std::uint32_t>(rowBits * static_cast<std::uint64_t>(height) / 8);
    return true;
}

} // namespace

// The table has colour-key entries just for the multi-octave 32-bit types, so what the key says
// about the colour key matters as much as the target bits and noise type.
Renderer RendererFor(SelectionKey key) { return render::FindRoutine(kRenderers, key); }

class NoiseColor final : public object::RenderingObject<INoiseColor2, ColorState> {
public:
    explicit NoiseColor(IUnknown* controllingUnknown) : RenderingObject(controllingUnknown) {}

    HRESULT ZORVANE_CALL GetAmplitude(std::int32_t* amplitude) override
    {
        // The amplitude is kept as a shift, so it is converted back here instead of being read
        // from a field of its own.
        return WriteOne(amplitude, render::AmplitudeBits(state_.amplitudeShift));
    }
    HRESULT ZORVANE_CALL GetOffset(std::int32_t* offset) override { return WriteOne(offset, state_.offset); }

    HRESULT ZORVANE_CALL GetDrift(std::int32_t* dx, std::int32_t* dy) override
    {
        // The two outputs are handled separately and the call reports S_OK in either case.
        WriteIf(dx, state_.driftX);
        WriteIf(dy, state_.driftY);
        return S_OK;
    }

    HRESULT ZORVANE_CALL GetScale(std::int32_t* sx, std::int32_t* sy, std::int32_t* sz) override
    {
        // SetScale lets in 0 to 2^31 - 1, so what it stored casts back to the same signed number.
        WriteIf(sx, static_cast<std::int32_t>(state_.scaleX));
        WriteIf(sy, static_cast<std::int32_t>(state_.scaleY));
        WriteIf(sz, static_cast<std::int32_t>(state_.scaleZ));
        return S_OK;
    }

    HRESULT ZORVANE_CALL SetSourceFormat(std::int32_t width, std::int32_t height, std::int32_t bits) override
    {
        if (bits != 8 && bits != 16) return E_INVALIDARG;
        return StoreSourceFormat(width, height, bits);
    }

    HRESULT ZORVANE_CALL SetTargetFormat(std::int32_t width, std::int32_t height, std::int32_t bits) override
    {
        // The target's bits are part of the selection keys, so the routines are chosen again
        // through the callback. The row buffers go along because their size depends on the target.
        return ApplyTargetFormat(width, height, bits, {&state_.rows}, [this] { ChooseRoutines(); });
    }

    HRESULT ZORVANE_CALL SetAmplitude(std::int32_t amplitude) override
    {
        if (amplitude < 0 || amplitude > 32) return E_INVALIDARG;
        // No routine is chosen again here: Render tests the shift in each call to decide between
        // conversion and noise.
        state_.amplitudeShift = render::AmplitudeShift(amplitude);
        return S_OK;
    }

    HRESULT ZORVANE_CALL SetOffset(std::int32_t offset) override
    {
        state_.offset = offset;
        return S_OK;
    }

    HRESULT ZORVANE_CALL SetDrift(std::int32_t dx, std::int32_t dy) override
    {
        state_.driftX = dx;
        state_.driftY = dy;
        return S_OK;
    }

    HRESULT ZORVANE_CALL SetScale(std::int32_t sx, std::int32_t sy, std::int32_t sz) override
    {
        // All three values are tested before one is stored, so a refused call leaves the old
        // scales whole. A negative value would turn into a huge unsigned scale.
        if (sx < 0 || sy < 0 || sz < 0) return E_INVALIDARG;
        state_.scaleX = static_cast<std::uint32_t>(sx);
        state_.scaleY = static_cast<std::uint32_t>(sy);
        state_.scaleZ = static_cast<std::uint32_t>(sz);
        return S_OK;
    }

    HRESULT ZORVANE_CALL Render(std::int32_t frame, void* target, std::int32_t targetPitch, const void* source,
                                std::int32_t sourcePitch) override
    {
        if (target == nullptr) return E_INVALIDARG;
        if (source == nullptr && (state_.targetBits == 8 || state_.targetBits == 16)) return E_INVALIDARG;
        if (targetPitch < MinimumTargetPitch()) return E_INVALIDARG;
        if (sourcePitch < state_.sourceWidth) return E_INVALIDARG;
        const Surfaces surfaces {frame, static_cast<std::uint8_t*>(target), targetPitch,
                                 static_cast<const std::uint8_t*>(source), sourcePitch};
        if (!render::AddsNoise(state_.amplitudeShift)) {
            if (passThrough_ == nullptr) return E_FAIL;
            // The conversion reads every target row from the source.
            if (source != nullptr && !SourceCovers(state_.targetWidth, state_.targetHeight)) return E_INVALIDARG;
            if (!SurfacesFit(surfaces, true)) return E_INVALIDARG;
            passThrough_(state_, surfaces);
            return S_OK;
        }
        if (renderer_ == nullptr) return E_FAIL;
        const Rect& clip = state_.clipRect;
        const bool empty = clip.left >= clip.right || clip.top >= clip.bottom;
        if (!empty && source != nullptr && !SourceCovers(clip.right, clip.bottom)) return E_INVALIDARG;
        // A 16-bit target reads 16-bit source values: a source described as 8-bit would be read
        // twice as far as it reaches.
        if (!empty && state_.targetBits == 16 && state_.sourceBits != 16) return E_INVALIDARG;
        if (!SurfacesFit(surfaces, false)) return E_INVALIDARG;
        renderer_(state_, surfaces);
        return S_OK;
    }

    HRESULT ZORVANE_CALL SampleTexel(std::int32_t x, std::int32_t y, std::int32_t frame, const void* source,
                                     std::int32_t sourcePitch, std::uint32_t* result) override
    {
        if (source == nullptr) return E_INVALIDARG;
        if (sourcePitch < state_.sourceWidth) return E_INVALIDARG;
        if (result == nullptr) return E_INVALIDARG;
        const bool hasFormat = state_.sourceBits == 8 || state_.sourceBits == 16;
        // Only a texel of the source image can be read.
        if (hasFormat && (x < 0 || x >= state_.sourceWidth || y < 0 || y >= state_.sourceHeight)) return E_INVALIDARG;
        if (hasFormat && !TexelFits(x, y, source, sourcePitch)) return E_INVALIDARG;
        if (!noise::IsRenderableType(state_.noiseType)) return E_FAIL;
        *result = TexelValue(x, y, frame, static_cast<const std::uint8_t*>(source), sourcePitch);
        return S_OK;
    }

    // The copy is made before anything changes: when it cannot be allocated the object keeps
    // its table and its count.
    HRESULT ZORVANE_CALL SetColorTable(std::uint32_t byteCount, const void* table) override
    {
        if (table == nullptr && byteCount != 0) return E_INVALIDARG;
        // Padded with zeros to the entries the 32-bit routines read, so no lookup needs a bound.
        const std::uint32_t copyBytes = color::ColorTable32::CopyBytes(byteCount);
        std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[copyBytes]());
        if (!copy) return E_OUTOFMEMORY;
        if (byteCount != 0) std::memcpy(copy.get(), table, byteCount);
        state_.colorTable = std::move(copy);
        state_.colorTableBytes = byteCount;
        return S_OK;
    }

    // As SetColorTable: the copy first, so that running out of memory changes nothing.
    HRESULT ZORVANE_CALL SetKeyImage(const void* image, std::int32_t width, std::int32_t height,
                                     std::int32_t bits) override
    {
        if (width < 0 || height < 0) return E_INVALIDARG;
        if (bits != 1 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return E_INVALIDARG;
        if (image == nullptr) return E_INVALIDARG;
        std::uint32_t size = 0;
        if (!KeyImageFits(width, height, bits, &size)) return E_INVALIDARG;
        std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
        if (!copy) return E_OUTOFMEMORY;
        std::memcpy(copy.get(), image, static_cast<std::size_t>(size));
        state_.keyImage = std::move(copy);
        state_.keyImageBytes = size;
        state_.keyPitch = 4 * width;
        return S_OK;
    }

    HRESULT ZORVANE_CALL GetKeyEnable(std::int32_t* enable) override { return WriteOne(enable, state_.keyEnable); }

    HRESULT ZORVANE_CALL SetKeyEnable(std::int32_t enable) override
    {
        if (enable != 0 && enable != 1) return E_INVALIDARG;
        state_.keyEnable = enable;
        // The key switch is part of the renderer's and the conversion's key, so both pointers
        // would be stale without this.
        ChooseRoutines();
        return S_OK;
    }

    HRESULT ZORVANE_CALL GetKeyColor(std::uint32_t* color) override
    {
        if (color == nullptr) return E_INVALIDARG;
        *color = state_.keyColor;
        return S_OK;
    }

    HRESULT ZORVANE_CALL SetKeyColor(std::uint32_t color) override
    {
        // All 32 bits are kept because the two kinds of key test differ: with 0x01FF00FF the
        // renderers' test matches no pixel, while the conversions' test matches pixels whose
        // colour bits are 0xFF00FF.
        state_.keyColor = color;
        return S_OK;
    }

    HRESULT ZORVANE_CALL GetAlphaMode(std::int32_t* mode) override { return WriteOne(mode, state_.alphaMode); }

    HRESULT ZORVANE_CALL SetAlphaMode(std::int32_t mode) override
    {
        // AlphaByte treats everything but 0 as half alpha, so other modes are refused here rather
        // than taken for mode 1.
        if (mode != 0 && mode != 1) return E_INVALIDARG;
        state_.alphaMode = mode;
        return S_OK;
    }

private:
    // SampleTexel's value once its arguments are known to be good: the source value (0 with no
    // source format), plus the term and the offset unless the amplitude is 0, then the clamped
    // index (8-bit source), the colour-table entry (16-bit source) or the value itself.
    std::uint32_t TexelValue(std::int32_t x, std::int32_t y, std::int32_t frame, const std::uint8_t* source,
                             std::int32_t sourcePitch) const
    {
        std::int32_t value = 0;
        if (state_.sourceBits == 8) {
            value = render::RowAddress(source, y, render::PixelRowBytes<std::uint8_t>(sourcePitch))[x];
        }
        if (state_.sourceBits == 16) {
            const std::uint8_t* row =
                render::RowAddress(source, y, render::PixelRowBytes<std::uint16_t, PitchUnit::Pixels>(sourcePitch));
            value = color::Load16(row + 2 * static_cast<std::ptrdiff_t>(x));
        }
        if (render::AddsNoise(state_.amplitudeShift)) {
            const std::int32_t term =
                render::PointTermAt(state_.valueTable, NoiseChannel(state_), x, y, render::Frame16(frame),
                                    state_.amplitudeShift, noise::IsMultiOctaveType(state_.noiseType), state_.octaves);
            value = noise::WrapAdd(noise::WrapAdd(value, term), state_.offset);
        }
        if (state_.sourceBits == 8) return color::ClampIndex(value);
        if (state_.sourceBits == 16) return color::Table16(state_.colorTable.get(), state_.colorTableBytes).Entry(value);
        return static_cast<std::uint32_t>(value);
    }

    // The target pitch a row of the target needs, in the pitch's unit: 32-bit pitches count
    // bytes, so a row of w pixels needs 4 w of them; the others count pixels.
    std::int64_t MinimumTargetPitch() const
    {
        // The width is widened before the multiplication, since 4 x width can pass the 32-bit
        // range. A 640-pixel row needs a pitch of 2560 at 32 bits and 640 at 8 or 16.
        return state_.targetBits == 32 ? 4 * static_cast<std::int64_t>(state_.targetWidth) : state_.targetWidth;
    }

    // The rows of the target and of the source (when there is one) that this Render touches lie
    // in the address space (render::RowsFit): the clip's rows, from each row's start to the
    // clip's right edge, for a renderer; every target row, as far as a row is converted, for a
    // conversion (amplitude 0). Pitches count bytes, or 16-bit values on a 16-bit target, and
    // are at least a row here, so positive.
    bool SurfacesFit(const Surfaces& surfaces, bool conversion) const
    {
        const PitchUnit unit = state_.targetBits == 16 ? PitchUnit::Pixels : PitchUnit::Bytes;
        const std::int32_t pixelBytes = state_.targetBits / 8;
        const std::int32_t sourceValueBytes = state_.targetBits == 16 ? 2 : 1;
        const std::int64_t targetRowBytes = render::PitchRowBytes(surfaces.targetPitch, unit, pixelBytes);
        const std::int64_t sourceRowBytes = render::PitchRowBytes(surfaces.sourcePitch, unit, sourceValueBytes);
        std::int32_t first = state_.clipRect.top, last = state_.clipRect.bottom - 1;
        std::int64_t pixels = state_.clipRect.right; // from each row's start
        if (render::ClipIsEmpty(state_.clipRect)) last = first - 1;
        if (conversion) {
            // PassThrough8 and Convert32: every row, as many pixels as the pitch holds and the
            // source's width reaches.
            first = 0;
            last = state_.targetHeight - 1;
            pixels = targetRowBytes / pixelBytes;
            if (surfaces.source != nullptr && state_.sourceWidth < pixels) pixels = state_.sourceWidth;
        }
        if (!render::RowsFit(surfaces.target, {first, last, targetRowBytes, pixels * pixelBytes})) return false;
        return surfaces.source == nullptr ||
               render::RowsFit(surfaces.source, {first, last, sourceRowBytes, pixels * sourceValueBytes});
    }

    // The one source texel SampleTexel reads lies in the address space, as Render's rows do.
    bool TexelFits(std::int32_t x, std::int32_t y, const void* source, std::int32_t sourcePitch) const
    {
        const std::int32_t valueBytes = state_.sourceBits == 16 ? 2 : 1;
        const PitchUnit unit = state_.sourceBits == 16 ? PitchUnit::Pixels : PitchUnit::Bytes;
        return render::RowsFit(source, {y, y, render::PitchRowBytes(sourcePitch, unit, valueBytes),
                                        (static_cast<std::int64_t>(x) + 1) * valueBytes});
    }

    // The source image described by SetSourceFormat reaches at least this far.
    bool SourceCovers(std::int32_t columns, std::int32_t rows) const
    {
        // Callers pass either the full target size or the clip's right and bottom edges; both are
        // exclusive ends, so equality is enough.
        return state_.sourceWidth >= columns && state_.sourceHeight >= rows;
    }

    // This has to run after each change to the target bits or the key switch, or Render would call
    // a routine meant for another pixel size or key setting.
    void ChooseRoutines()
    {
        const render::ColorKey colorKey = render::ColorKeyOf(state_.keyEnable);
        renderer_ = RendererFor(CurrentKey(colorKey));
        passThrough_ = render::FindRoutine(kPassThroughs, ConversionKey(state_.targetBits, colorKey));
    }

    // Both pointers stay null until a choice finds an entry, and Render answers a null one with
    // E_FAIL.
    Renderer renderer_ = nullptr;
    PassThrough passThrough_ = nullptr;
};

object::InterfaceObject* MakeNoiseColor(IUnknown* controllingUnknown)
{
    return new (std::nothrow) NoiseColor(controllingUnknown);
}

} // namespace zorvane::color
