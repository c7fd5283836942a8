// How both rendering objects keep an amplitude: as the right shift that scales the noise down to
// it, 32 minus the amplitude in bits. An amplitude of 0 is the shift 32, which stands for "no
// noise": the colour object converts the source instead of rendering, the warp leaves that axis
// alone.
#pragma once

#include <cstdint>

namespace zorvane::render {

// The shift of amplitude 0: no noise is added.
constexpr std::int32_t kNoNoiseShift = 32;

// The shift kept for an amplitude in bits (0 to 32), and back.
constexpr std::int32_t AmplitudeShift(std::int32_t amplitudeBits) { return kNoNoiseShift - amplitudeBits; }
constexpr std::int32_t AmplitudeBits(std::int32_t amplitudeShift) { return kNoNoiseShift - amplitudeShift; }

// Whether a kept shift adds any noise.
constexpr bool AddsNoise(std::int32_t amplitudeShift) { return amplitudeShift != kNoNoiseShift; }

} // namespace zorvane::render
