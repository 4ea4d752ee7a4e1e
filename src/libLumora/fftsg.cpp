// Real FFT of length n through a complex FFT of length m = n/2 on the interleaved
// samples z[j] = a[2j] + i a[2j+1], followed (forward) or preceded (inverse) by the
// real-data step that splits the spectra of the even and odd samples:
//   E[k] = (Z[k] + conj Z[m-k]) / 2,  O[k] = (Z[k] - conj Z[m-k]) / (2i),
//   X[k] = E[k] + e^{+2 pi i k / n} O[k],  X[m-k] = conj(E[k] - e^{+2 pi i k / n} O[k]).
// The complex FFT is a radix-4 decimation in frequency with an optional last radix-2
// stage, in two forms: a portable in-place one (outputs of each butterfly stored in
// radix-2 order, so the result is in bit-reversed order, then one bit-reversal
// permutation), and, for m <= 1024 on processors with AVX2 and FMA, an autosort one
// (Stockham) that alternates between `a` and a stack buffer and needs no permutation.
// Tables: w[0..nw-1] holds cos, sin(2 pi k / (2 nw)) pairs for k < nw/2 (a quarter turn
// of the largest complex length 2 nw); w[nw..nw+nc-1] holds cos(2 pi k / (4 nc)) for
// k < nc, which also yields the sines of the real-data step by symmetry.
#include "fftsg.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;

#if defined(__SSE2__)
// One complex number in one SSE2 register (re in the low lane).
struct Cx {
    __m128d v;
};
// A twiddle factor prepared for multiplication: (re, re) and (-im, im).
struct Tw {
    __m128d rr, ii;
};
inline Cx load(const double* p) { return {_mm_loadu_pd(p)}; }
inline void store(double* p, Cx x) { _mm_storeu_pd(p, x.v); }
inline Cx operator+(Cx a, Cx b) { return {_mm_add_pd(a.v, b.v)}; }
inline Cx operator-(Cx a, Cx b) { return {_mm_sub_pd(a.v, b.v)}; }
inline Tw twiddle(double re, double im) { return {_mm_set1_pd(re), _mm_set_pd(im, -im)}; }
inline Cx operator*(Cx a, Tw w)
{
    const __m128d swapped = _mm_shuffle_pd(a.v, a.v, 1);
    return {_mm_add_pd(_mm_mul_pd(a.v, w.rr), _mm_mul_pd(swapped, w.ii))};
}
// a * i (Sign > 0) or a * -i (Sign < 0).
template <int Sign>
inline Cx rotate(Cx a)
{
    const __m128d swapped = _mm_shuffle_pd(a.v, a.v, 1);
    const __m128d mask = Sign > 0 ? _mm_set_pd(0.0, -0.0) : _mm_set_pd(-0.0, 0.0);
    return {_mm_xor_pd(swapped, mask)};
}
inline Cx conjugate(Cx a) { return {_mm_xor_pd(a.v, _mm_set_pd(-0.0, 0.0))}; }
#else
struct Cx {
    double re, im;
};
struct Tw {
    double re, im;
};
inline Cx load(const double* p) { return {p[0], p[1]}; }
inline void store(double* p, Cx x)
{
    p[0] = x.re;
    p[1] = x.im;
}
inline Cx operator+(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
inline Cx operator-(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
inline Tw twiddle(double re, double im) { return {re, im}; }
inline Cx operator*(Cx a, Tw w) { return {a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re}; }
template <int Sign>
inline Cx rotate(Cx a)
{
    return Sign > 0 ? Cx{-a.im, a.re} : Cx{a.im, -a.re};
}
inline Cx conjugate(Cx a) { return {a.re, -a.im}; }
#endif

// Twiddles e^{Sign 2 pi i j t}, e^{2 ...}, e^{3 ...} from cos/sin of the first one.
template <int Sign>
struct Twiddles {
    Tw w1, w2, w3;
    Twiddles(double c, double s)
    {
        if (Sign < 0)
            s = -s;
        const double c2 = c * c - s * s, s2 = 2.0 * c * s;
        const double c3 = c * c2 - s * s2, s3 = c * s2 + s * c2;
        w1 = twiddle(c, s);
        w2 = twiddle(c2, s2);
        w3 = twiddle(c3, s3);
    }
};

// Radix-4 butterfly on x[0], x[q], x[2q], x[3q] (complex indices), without twiddles.
template <int Sign>
inline void butterfly4(double* x, int q)
{
    const Cx x0 = load(x), x1 = load(x + 2 * q), x2 = load(x + 4 * q), x3 = load(x + 6 * q);
    const Cx t0 = x0 + x2, t1 = x0 - x2, t2 = x1 + x3, t3 = rotate<Sign>(x1 - x3);
    store(x, t0 + t2);
    store(x + 2 * q, t0 - t2);
    store(x + 4 * q, t1 + t3);
    store(x + 6 * q, t1 - t3);
}

// The same with the outputs multiplied by W^2j, W^j, W^3j (radix-2 order).
template <int Sign>
inline void butterfly4(double* x, int q, const Twiddles<Sign>& t)
{
    const Cx x0 = load(x), x1 = load(x + 2 * q), x2 = load(x + 4 * q), x3 = load(x + 6 * q);
    const Cx t0 = x0 + x2, t1 = x0 - x2, t2 = x1 + x3, t3 = rotate<Sign>(x1 - x3);
    store(x, t0 + t2);
    store(x + 2 * q, (t0 - t2) * t.w2);
    store(x + 4 * q, (t1 + t3) * t.w1);
    store(x + 6 * q, (t1 - t3) * t.w3);
}

// Swaps complex element i with element bitreverse(i) for i < m = 2^bits. With
// h = bits / 2, an index splits into (high h bits, middle bit if bits is odd, low h
// bits) and its reverse is (rev low, middle, rev high); each pair is visited once, as
// high < rev(low). `rev` is scratch of 2^h ints.
void bitReverse(double* a, int bits, int* rev)
{
    const int h = bits / 2, middle = bits - 2 * h, size = 1 << h;
    rev[0] = 0;
    for (int k = 0; k < h; ++k)
        for (int x = 1 << k; x < (2 << k); ++x)
            rev[x] = rev[x - (1 << k)] | (1 << (h - 1 - k));
    const int highShift = h + middle;
    for (int mid = 0; mid < (1 << middle); ++mid) {
        for (int g = 0; g < size; ++g) {
            const int iBase = (g << highShift) | (mid << h);
            const int jLow = (mid << h) | rev[g];
            for (int k = g + 1; k < size; ++k) {
                double* x = a + 2 * (iBase | rev[k]);
                double* y = a + 2 * ((k << highShift) | jLow);
                const Cx t = load(x);
                store(x, load(y));
                store(y, t);
            }
        }
    }
}

// Unscaled complex DFT of m (a power of two) interleaved values with kernel
// e^{Sign 2 pi i j k / m}; tw as described above, stepping `twStride` entries per
// unit angle 2 pi / m.
template <int Sign>
void complexFft(int m, double* a, const double* tw, int twStride, int* scratch)
{
    int L = m;
    for (; L >= 4; L >>= 2) {
        const int q = L >> 2;
        const int step = (m / L) * twStride;
        for (int b = 0; b < m; b += L)
            butterfly4<Sign>(a + 2 * b, q);
        for (int j = 1; j < q; ++j) {
            const Twiddles<Sign> t(tw[2 * j * step], tw[2 * j * step + 1]);
            for (int b = j; b < m; b += L)
                butterfly4<Sign>(a + 2 * b, q, t);
        }
    }
    if (L == 2) {
        for (int b = 0; b < m; b += 2) {
            const Cx x0 = load(a + 2 * b), x1 = load(a + 2 * b + 2);
            store(a + 2 * b, x0 + x1);
            store(a + 2 * b + 2, x0 - x1);
        }
    }
    int bits = 0;
    while ((1 << bits) < m)
        ++bits;
    bitReverse(a, bits, scratch);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LUMORA_FFT_AVX2 1
// The autosort kernel works on AVX2 + FMA registers holding two neighbouring complex
// values (two sub-sequences q, q + 1 sharing a twiddle, or in the first pass two
// indices p, p + 1). Chosen at run time when the processor has both extensions.
#define LUMORA_AVX2 __attribute__((target("avx2,fma")))

// A twiddle pair prepared for multiplication: real parts and imaginary parts duplicated.
struct Tw2 {
    __m256d rr, ii;
};

LUMORA_AVX2 inline __m256d swapParts(__m256d x) { return _mm256_permute_pd(x, 0x5); }
LUMORA_AVX2 inline Tw2 prepare(__m256d w) { return {_mm256_movedup_pd(w), _mm256_permute_pd(w, 0xF)}; }
// (xr wr - xi wi, xi wr + xr wi) in each half.
LUMORA_AVX2 inline __m256d multiply(__m256d x, const Tw2& w)
{
    return _mm256_fmaddsub_pd(x, w.rr, _mm256_mul_pd(swapParts(x), w.ii));
}
template <int Sign>
LUMORA_AVX2 inline __m256d rotate2(__m256d x)
{
    const __m256d mask = Sign > 0 ? _mm256_set_pd(0.0, -0.0, 0.0, -0.0) : _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
    return _mm256_xor_pd(swapParts(x), mask);
}

// Largest complex length for the autosort kernel, whose scratch lives on the stack.
constexpr int kAutosortMax = 1024;

// Broadcast of one twiddle, cos/sin pair at tw, into both halves.
template <int Sign>
LUMORA_AVX2 inline __m256d broadcastTwiddle(const double* tw)
{
    __m256d w = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(tw));
    if (Sign < 0)
        w = _mm256_xor_pd(w, _mm256_set_pd(-0.0, 0.0, -0.0, 0.0));
    return w;
}

// Twiddles of indices j and j + 1 (table entries j * step and (j + 1) * step).
template <int Sign>
LUMORA_AVX2 inline __m256d twiddlePair(const double* tw, int j, int step)
{
    __m256d w = _mm256_set_m128d(_mm_loadu_pd(tw + 2 * (j + 1) * step), _mm_loadu_pd(tw + 2 * j * step));
    if (Sign < 0)
        w = _mm256_xor_pd(w, _mm256_set_pd(-0.0, 0.0, -0.0, 0.0));
    return w;
}

// Radix-4 butterfly on two lanes: outputs 0..3 in natural order,
// y0 = (a + c) + (b + d), y1 = W (a - c + S i (b - d)), y2 = W^2 ((a + c) - (b + d)),
// y3 = W^3 (a - c - S i (b - d)).
template <int Sign>
LUMORA_AVX2 inline void radix4(__m256d a, __m256d b, __m256d c, __m256d d, __m256d w1, __m256d* y)
{
    const Tw2 t1 = prepare(w1);
    const __m256d w2 = multiply(w1, t1);
    const Tw2 t2 = prepare(w2);
    const Tw2 t3 = prepare(multiply(w2, t1));
    const __m256d apc = _mm256_add_pd(a, c), amc = _mm256_sub_pd(a, c);
    const __m256d bpd = _mm256_add_pd(b, d), r = rotate2<Sign>(_mm256_sub_pd(b, d));
    y[0] = _mm256_add_pd(apc, bpd);
    y[1] = multiply(_mm256_add_pd(amc, r), t1);
    y[2] = multiply(_mm256_sub_pd(apc, bpd), t2);
    y[3] = multiply(_mm256_sub_pd(amc, r), t3);
}

// Unscaled complex DFT of m <= kAutosortMax interleaved values (Stockham autosort: each
// radix-4 pass reads one buffer and writes the other in natural order, so no bit
// reversal is needed). Pass with sub-length l and stride s: for p < l/4, q < s,
// x[q + s(p + k l/4)], k = 0..3, go to y[q + s(4p + k)].
template <int Sign>
LUMORA_AVX2 void autosortFftAvx2(int m, double* a, const double* tw, int twStride)
{
    alignas(32) double scratch[2 * kAutosortMax];
    double* x = a;
    double* y = scratch;
    int l = m, s = 1;
    for (; l >= 4; l >>= 2, s <<= 2) {
        const int l4 = l / 4;
        const int step = (m / l) * twStride;
        if (s == 1 && l4 == 1) {
            // l = m = 4: one butterfly without twiddles.
            std::copy(x, x + 8, y);
            butterfly4<Sign>(y, 1);
            std::swap(y[2], y[4]);
            std::swap(y[3], y[5]);
        } else if (s == 1) {
            // First pass: neighbouring p share a register; the outputs of p and p + 1
            // are regrouped into runs of two.
            for (int p = 0; p < l4; p += 2) {
                __m256d out[4];
                radix4<Sign>(_mm256_loadu_pd(x + 2 * p), _mm256_loadu_pd(x + 2 * (p + l4)),
                             _mm256_loadu_pd(x + 2 * (p + 2 * l4)), _mm256_loadu_pd(x + 2 * (p + 3 * l4)),
                             twiddlePair<Sign>(tw, p, step), out);
                double* o = y + 8 * p;
                _mm256_storeu_pd(o, _mm256_permute2f128_pd(out[0], out[1], 0x20));
                _mm256_storeu_pd(o + 4, _mm256_permute2f128_pd(out[2], out[3], 0x20));
                _mm256_storeu_pd(o + 8, _mm256_permute2f128_pd(out[0], out[1], 0x31));
                _mm256_storeu_pd(o + 12, _mm256_permute2f128_pd(out[2], out[3], 0x31));
            }
        } else {
            for (int p = 0; p < l4; ++p) {
                const __m256d w1 = broadcastTwiddle<Sign>(tw + 2 * p * step);
                const double* in = x + 2 * s * p;
                double* o = y + 8 * s * p;
                for (int q = 0; q < s; q += 2) {
                    __m256d out[4];
                    radix4<Sign>(_mm256_loadu_pd(in + 2 * q), _mm256_loadu_pd(in + 2 * (q + s * l4)),
                                 _mm256_loadu_pd(in + 2 * (q + 2 * s * l4)),
                                 _mm256_loadu_pd(in + 2 * (q + 3 * s * l4)), w1, out);
                    _mm256_storeu_pd(o + 2 * q, out[0]);
                    _mm256_storeu_pd(o + 2 * (q + s), out[1]);
                    _mm256_storeu_pd(o + 2 * (q + 2 * s), out[2]);
                    _mm256_storeu_pd(o + 2 * (q + 3 * s), out[3]);
                }
            }
        }
        std::swap(x, y);
    }
    if (l == 2) {
        // Last radix-2 pass (s = m / 2), written straight into a.
        if (s == 1) {
            const Cx x0 = load(x), x1 = load(x + 2);
            store(a, x0 + x1);
            store(a + 2, x0 - x1);
        } else {
            for (int q = 0; q < s; q += 2) {
                const __m256d u = _mm256_loadu_pd(x + 2 * q), v = _mm256_loadu_pd(x + 2 * (q + s));
                _mm256_storeu_pd(a + 2 * q, _mm256_add_pd(u, v));
                _mm256_storeu_pd(a + 2 * (q + s), _mm256_sub_pd(u, v));
            }
        }
    } else if (x != a) {
        std::copy(x, x + 2 * m, a);
    }
}

// The real-data step of splitForward (Forward) or splitInverse, two bins k, k + 1 at a
// time, for a cosine table of exactly this length (stride 1). Returns the first bin left
// for the portable loop.
template <bool Forward>
LUMORA_AVX2 int splitAvx2(int n, double* a, const double* c)
{
    const int m = n / 2, quarter = n / 4;
    const __m256d conjMask = _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
    const __m256d half = _mm256_set1_pd(0.5);
    int k = 1;
    for (; k + 1 < m / 2; k += 2) {
        double* xk = a + 2 * k;
        double* xj = a + 2 * (m - k - 1);
        const __m256d zk = _mm256_loadu_pd(xk);
        const __m256d zjRaw = _mm256_loadu_pd(xj);
        const __m256d zj = _mm256_xor_pd(_mm256_permute2f128_pd(zjRaw, zjRaw, 0x01), conjMask);
        const __m256d wr = _mm256_permute4x64_pd(_mm256_castpd128_pd256(_mm_loadu_pd(c + k)), 0x50);
        __m256d wi = _mm256_permute4x64_pd(_mm256_castpd128_pd256(_mm_loadu_pd(c + quarter - k - 1)), 0x05);
        const __m256d e = _mm256_mul_pd(_mm256_add_pd(zk, zj), half);
        __m256d t;
        if (Forward) {
            const __m256d o = _mm256_mul_pd(rotate2<-1>(_mm256_sub_pd(zk, zj)), half);
            t = _mm256_fmaddsub_pd(o, wr, _mm256_mul_pd(swapParts(o), wi));
        } else {
            const __m256d d = _mm256_mul_pd(_mm256_sub_pd(zk, zj), half);
            wi = _mm256_xor_pd(wi, _mm256_set1_pd(-0.0));
            t = rotate2<+1>(_mm256_fmaddsub_pd(d, wr, _mm256_mul_pd(swapParts(d), wi)));
        }
        _mm256_storeu_pd(xk, _mm256_add_pd(e, t));
        const __m256d r = _mm256_xor_pd(_mm256_sub_pd(e, t), conjMask);
        _mm256_storeu_pd(xj, _mm256_permute2f128_pd(r, r, 0x01));
    }
    return k;
}

bool wideVectorsAvailable()
{
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return available;
}

// Cleared by tests to exercise the portable kernel on machines with AVX2.
std::atomic<bool> wideVectorsAllowed{true};

bool useWideVectors()
{
    return wideVectorsAllowed.load(std::memory_order_relaxed) && wideVectorsAvailable();
}
#endif


void makeTwiddles(int nw, double* w)
{
    const double delta = kPi / nw; // 2 pi / (2 nw)
    for (int k = 0; k < nw / 2; ++k) {
        w[2 * k] = std::cos(delta * k);
        w[2 * k + 1] = std::sin(delta * k);
    }
}

void makeCosines(int nc, double* c)
{
    const double delta = kPi / (2.0 * nc); // 2 pi / (4 nc)
    for (int k = 0; k < nc; ++k)
        c[k] = std::cos(delta * k);
}

// Z (complex spectrum of the interleaved samples) -> packed real spectrum X.
void splitForward(int n, double* a, const double* c, int cs, int first)
{
    const int m = n / 2, quarter = n / 4;
    const double r0 = a[0], i0 = a[1];
    a[0] = r0 + i0;
    a[1] = r0 - i0;
    const Tw half = twiddle(0.5, 0.0);
    for (int k = first; k < m / 2; ++k) {
        double* xk = a + 2 * k;
        double* xj = a + 2 * (m - k);
        const Cx zk = load(xk), zj = conjugate(load(xj));
        const Cx e = (zk + zj) * half;
        const Cx o = rotate<-1>(zk - zj) * half;
        const Cx t = o * twiddle(c[k * cs], c[(quarter - k) * cs]);
        store(xk, e + t);
        store(xj, conjugate(e - t));
    }
}

// Packed real spectrum X -> Z, whose unscaled inverse complex DFT is m times the samples.
void splitInverse(int n, double* a, const double* c, int cs, int first)
{
    const int m = n / 2, quarter = n / 4;
    const double r0 = a[0], rm = a[1];
    a[0] = 0.5 * (r0 + rm);
    a[1] = 0.5 * (r0 - rm);
    const Tw half = twiddle(0.5, 0.0);
    for (int k = first; k < m / 2; ++k) {
        double* xk = a + 2 * k;
        double* xj = a + 2 * (m - k);
        const Cx zk = load(xk), zj = conjugate(load(xj));
        const Cx e = (zk + zj) * half;
        const Cx d = (zk - zj) * half;
        const Cx p = rotate<+1>(d * twiddle(c[k * cs], -c[(quarter - k) * cs]));
        store(xk, e + p);
        store(xj, conjugate(e - p));
    }
}

} // namespace

void rdft(int n, int isgn, double* a, int* ip, double* w)
{
    if (n > 4 * ip[0]) {
        makeTwiddles(n >> 2, w);
        ip[0] = n >> 2;
    }
    const int nw = ip[0];
    if (n > 4 * ip[1]) {
        makeCosines(n >> 2, w + nw);
        ip[1] = n >> 2;
    }
    const int nc = ip[1];
    const int m = n >> 1;
    if (m < 1)
        return;
    const int twStride = m >= 4 ? 2 * nw / m : 1;
    const int cs = n >= 4 ? 4 * nc / n : 1;
#if defined(LUMORA_FFT_AVX2)
    if (m <= kAutosortMax && useWideVectors()) {
        // The pair loop needs the cosines at stride 1, i.e. tables built for this n.
        if (isgn >= 0) {
            autosortFftAvx2<+1>(m, a, w, twStride);
            const int first = cs == 1 ? splitAvx2<true>(n, a, w + nw) : 1;
            splitForward(n, a, w + nw, cs, first);
        } else {
            const int first = cs == 1 ? splitAvx2<false>(n, a, w + nw) : 1;
            splitInverse(n, a, w + nw, cs, first);
            autosortFftAvx2<-1>(m, a, w, twStride);
        }
        return;
    }
#endif
    if (isgn >= 0) {
        complexFft<+1>(m, a, w, twStride, ip + 2);
        splitForward(n, a, w + nw, cs, 1);
    } else {
        splitInverse(n, a, w + nw, cs, 1);
        complexFft<-1>(m, a, w, twStride, ip + 2);
    }
}

void rdftAllowWideVectors(bool allowed)
{
#if defined(LUMORA_FFT_AVX2)
    wideVectorsAllowed.store(allowed, std::memory_order_relaxed);
#else
    (void)allowed;
#endif
}
