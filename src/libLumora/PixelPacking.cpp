// BGRA -> BGR packing: eight pixels per step with a byte shuffle where the processor
// has SSSE3 or AVX2 (chosen at run time, so the build needs no machine flags), else a
// per-pixel loop. A frame is about a million pixels, packed for every recorded frame.
#include "PixelPacking.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define LUMORA_PACK_X86 1
#endif

namespace Pixels {
namespace {

void packPortable(const uint8_t* src, uint8_t* dst, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
}

#if defined(LUMORA_PACK_X86)
// Both kernels store exactly 24 bytes per eight pixels, so nothing past the end of
// `dst` is touched; the last count % 8 pixels go through the portable loop.

__attribute__((target("ssse3"))) void packSsse3(const uint8_t* src, uint8_t* dst, std::size_t count)
{
    // Four pixels of a register -> their 12 colour bytes at the bottom.
    const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8, src += 32, dst += 24) {
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), drop);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16)), drop);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm_srli_si128(b, 4));
    }
    packPortable(src, dst, count - i);
}

__attribute__((target("avx2"))) void packAvx2(const uint8_t* src, uint8_t* dst, std::size_t count)
{
    // The shuffle works within each 128-bit half (12 bytes at the bottom of each); the
    // permute then joins the two runs of 12.
    const __m256i drop = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8, src += 32, dst += 24) {
        const __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)), drop);
        const __m256i packed = _mm256_permutevar8x32_epi32(v, join);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_extracti128_si256(packed, 1));
    }
    packPortable(src, dst, count - i);
}
#endif

std::vector<Packer> available()
{
    std::vector<Packer> list{{"portable", packPortable}};
#if defined(LUMORA_PACK_X86)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3"))
        list.push_back({"ssse3", packSsse3});
    if (__builtin_cpu_supports("avx2"))
        list.push_back({"avx2", packAvx2});
#endif
    return list;
}

} // namespace

std::vector<Packer> packers()
{
    return available();
}

void bgraToBgr(const uint8_t* bgra, uint8_t* bgr, std::size_t count)
{
    static const PackFunction best = available().back().pack;
    best(bgra, bgr, count);
}

} // namespace Pixels
