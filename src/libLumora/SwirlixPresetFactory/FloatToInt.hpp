// Float-to-integer conversions of the preset language (%, |, &, rand, band, fact, ...).
// Preset text can produce any float, so every conversion is defined for all inputs:
// truncation toward zero, saturating at the 32-bit limits, NaN giving 0.
#pragma once

#include <cstdint>

// v truncated toward zero to a 32-bit integer; values beyond the range saturate, NaN is 0.
inline int32_t float_to_int32(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v < -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The remainder of the preset language's %: of the truncated operands, with the sign of the
// dividend; by 0 or -1 it is 0 (which also keeps INT32_MIN % -1 from trapping).
inline float preset_mod(float l, float r)
{
    const int32_t d = float_to_int32(r);
    if (d == 0 || d == -1)
        return 0.0f;
    return static_cast<float>(float_to_int32(l) % d);
}
