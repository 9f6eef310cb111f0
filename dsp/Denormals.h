#pragma once

// The offset that rides on a recursive signal path with its sign flipped every call, so that no
// state decays into the subnormal range: some 300 dB below full scale, far above the subnormals.
inline constexpr double kDenormalOffset = 1e-15;
