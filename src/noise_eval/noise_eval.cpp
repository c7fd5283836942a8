// INoise: the lattice noise evaluated directly. Coordinates are read as unsigned 16-bit numbers
// (logical shifts), the interpolation bits of the type are honoured, and the table is always
// the 16-bit one. A period (INoise2) reduces the cell indices first; Turbulence, made of Noise,
// follows it.
#include <algorithm>
#include <new>

#include "noise/lattice.h"
#include "noise_eval/noise_eval.h"
#include "object/interface_object.h"
#include "object/rendering_object.h"

namespace zorvane::noise_eval {

using noise::Lsr;
using noise::ShiftKind;

class NoiseEval final : public object::ForwardingObject<INoise2> {
public:
    explicit NoiseEval(IUnknown* controllingUnknown) : ForwardingObject(controllingUnknown)
    {
        // Never read unfilled: the generator's sequence before any seeding is the seed-1 one.
        noise::FillValueTable(valueTable_, 1, noise::TableForm::Bits16);
    }

    HRESULT ZORVANE_CALL Initialize(std::int32_t seed, std::int32_t type, std::int32_t) override
    {
        noise::FillValueTable(valueTable_, static_cast<std::uint32_t>(seed), noise::TableForm::Bits16);
        if (noise::IsRenderableType(type)) {
            noiseType_ = type;
            return S_OK;
        }
        if (type == noise::kTypeReserved || type == noise::kTypeReservedOctaves) return E_NOTIMPL;
        noiseType_ = noise::kNoTypeSet;
        return E_INVALIDARG;
    }

    HRESULT ZORVANE_CALL SetScale(std::int32_t shiftX, std::int32_t shiftY, std::int32_t shiftZ) override
    {
        shiftX_ = static_cast<std::uint32_t>(shiftX);
        shiftY_ = static_cast<std::uint32_t>(shiftY);
        shiftZ_ = static_cast<std::uint32_t>(shiftZ);
        return S_OK;
    }

    HRESULT ZORVANE_CALL SetOctaves(std::int32_t count) override
    {
        octaves_ = count;
        return S_OK;
    }

    std::uint32_t ZORVANE_CALL Lerp(std::uint32_t a, std::uint32_t b, std::uint32_t t) override
    {
        return noise::LinearLerp(a, b, t);
    }

    // A weight above 65535 acts as its low 16 bits.
    std::uint32_t ZORVANE_CALL SmoothLerp(std::uint32_t a, std::uint32_t b, std::uint32_t t) override
    {
        return noise::FadeLerp(a, b, t & 0xFFFFu);
    }

    std::uint32_t ZORVANE_CALL Noise(std::int32_t x, std::int32_t y, std::int32_t z) override
    {
        std::uint32_t (ZORVANE_CALL NoiseEval::*interpolate)(std::uint32_t, std::uint32_t, std::uint32_t);
        if (noiseType_ == noise::kTypeLinear || noiseType_ == noise::kTypeLinearOctaves) {
            interpolate = &NoiseEval::Lerp;
        } else if (noiseType_ == noise::kTypeSmooth || noiseType_ == noise::kTypeSmoothOctaves) {
            interpolate = &NoiseEval::SmoothLerp;
        } else {
            return 0;
        }
        const std::uint32_t lx = noise::LatticeCoordinate(x, shiftX_, ShiftKind::Logical);
        const std::uint32_t ly = noise::LatticeCoordinate(y, shiftY_, ShiftKind::Logical);
        const std::uint32_t lz = noise::LatticeCoordinate(z, shiftZ_, ShiftKind::Logical);
        const std::uint32_t xi = lx >> 16, yi = ly >> 16, zi = lz >> 16;
        const std::uint32_t fx = lx & 0xFFFFu, fy = ly & 0xFFFFu, fz = lz & 0xFFFFu;
        const noise::CellMasks m = noise::MasksOf(period_, shiftX_, shiftY_, shiftZ_);
        const std::uint32_t z0 = noise::Reduced(zi, m.z), z1 = noise::Reduced(zi + 1, m.z);
        std::uint32_t alongY[2];
        for (std::uint32_t i = 0; i < 2; ++i) {
            std::uint32_t alongZ[2];
            for (std::uint32_t j = 0; j < 2; ++j) {
                const std::uint32_t xc = noise::Reduced(xi + i, m.x), yc = noise::Reduced(yi + j, m.y);
                const std::uint32_t v0 = noise::LatticeValue(valueTable_, xc, yc, z0);
                const std::uint32_t v1 = noise::LatticeValue(valueTable_, xc, yc, z1);
                alongZ[j] = (this->*interpolate)(v0, v1, fz) >> 16;
            }
            alongY[i] = (this->*interpolate)(alongZ[0], alongZ[1], fy) >> 16;
        }
        return (this->*interpolate)(alongY[0], alongY[1], fx);
    }

    // Every term uses the same noise value (the shifts do not change between terms), so the
    // result is the sum of T / i for i = 1..octaves, each quotient truncated on its own. The
    // quotient takes each value over a whole run of divisors, and is 0 once i exceeds |T|, so
    // the sum is added run by run: exact for any count, and quick even for INT_MAX.
    std::int32_t ZORVANE_CALL Turbulence(std::int32_t x, std::int32_t y, std::int32_t z) override
    {
        if (octaves_ <= 0) return 0;
        return TruncatedQuotientSum(noise::CentredTerm(Noise(x, y, z)), octaves_);
    }

    HRESULT ZORVANE_CALL SetPeriod(std::int32_t width, std::int32_t height, std::int32_t frames) override
    {
        if (!noise::IsLatticePeriod(width) || !noise::IsLatticePeriod(height) || !noise::IsLatticePeriod(frames)) {
            return E_INVALIDARG;
        }
        period_ = {width, height, frames};
        return S_OK;
    }

    HRESULT ZORVANE_CALL GetPeriod(std::int32_t* width, std::int32_t* height, std::int32_t* frames) override
    {
        return object::WritePeriod(period_, width, height, frames);
    }

private:
    // Sum over i = 1..n of t / i (truncated toward zero), wrapped to 32 bits as the term-by-term
    // wrapping sum would be.
    static std::int32_t TruncatedQuotientSum(std::int32_t t, std::int32_t n)
    {
        const std::int64_t magnitude = t < 0 ? -static_cast<std::int64_t>(t) : t;
        const std::int64_t last = n < magnitude ? n : magnitude;
        std::int64_t sum = 0;
        for (std::int64_t i = 1; i <= last;) {
            const std::int64_t quotient = magnitude / i;
            const std::int64_t runEnd = std::min(magnitude / quotient, last); // same quotient up to here
            sum += quotient * (runEnd - i + 1);
            i = runEnd + 1;
        }
        if (t < 0) sum = -sum;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(sum)));
    }

    noise::ValueTable valueTable_;
    std::uint32_t shiftX_ = 0;
    std::uint32_t shiftY_ = 0;
    std::uint32_t shiftZ_ = 0;
    std::int32_t octaves_ = 0;
    std::int32_t noiseType_ = noise::kNoTypeSet;
    noise::LatticePeriod period_; // along x, y and z; 0: none
};

object::InterfaceObject* MakeNoiseEval(IUnknown* controllingUnknown)
{
    return new (std::nothrow) NoiseEval(controllingUnknown);
}

} // namespace zorvane::noise_eval
