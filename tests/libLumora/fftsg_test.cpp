// rdft against FFTW (the oracle) and against the defining sums, for the packing,
// scaling, table handling and work-area bounds that the sample buffer relies on.
#include "fftsg.hpp"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Work areas sized as documented (2 + sqrt(n/2) ints, n/2 doubles) plus guard cells.
struct WorkAreas {
    static constexpr int kGuard = 8;
    static constexpr double kGuardValue = -12345.0;
    std::vector<int> ip;
    std::vector<double> w;
    int ipSize, wSize;
    explicit WorkAreas(int n)
        : ipSize(2 + static_cast<int>(std::ceil(std::sqrt(n / 2.0)))), wSize(std::max(1, n / 2))
    {
        ip.assign(ipSize + kGuard, -7);
        std::fill(ip.begin(), ip.begin() + ipSize, 0);
        w.assign(wSize + kGuard, kGuardValue);
    }
    bool guardsIntact() const
    {
        for (int i = 0; i < kGuard; ++i)
            if (ip[ipSize + i] != -7 || w[wSize + i] != kGuardValue)
                return false;
        return true;
    }
};

std::vector<double> randomSignal(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x)
        v = dist(rng);
    return x;
}

// FFTW r2c (kernel e^{-i...}) rearranged into rdft's packing (sine sums, so the
// imaginary parts change sign).
std::vector<double> fftwForward(const std::vector<double>& x)
{
    const int n = static_cast<int>(x.size());
    std::vector<double> in(x);
    std::vector<fftw_complex> out(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> packed(n);
    packed[0] = out[0][0];
    packed[1] = out[n / 2][0];
    for (int k = 1; k < n / 2; ++k) {
        packed[2 * k] = out[k][0];
        packed[2 * k + 1] = -out[k][1];
    }
    return packed;
}

// The unscaled inverse of rdft's packing through FFTW c2r: half of c2r of the
// conjugated spectrum.
std::vector<double> fftwInverse(const std::vector<double>& packed)
{
    const int n = static_cast<int>(packed.size());
    std::vector<fftw_complex> in(n / 2 + 1);
    in[0][0] = packed[0];
    in[0][1] = 0.0;
    in[n / 2][0] = packed[1];
    in[n / 2][1] = 0.0;
    for (int k = 1; k < n / 2; ++k) {
        in[k][0] = packed[2 * k];
        in[k][1] = -packed[2 * k + 1];
    }
    std::vector<double> out(n);
    fftw_plan plan = fftw_plan_dft_c2r_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    for (double& v : out)
        v *= 0.5;
    return out;
}

double maxAbs(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

double maxDiff(const std::vector<double>& a, const std::vector<double>& b)
{
    double m = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

const int kSizes[] = {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 8192};

// Rounding of an FFT grows like log n; 1e-15 per level of the largest value is generous
// for double precision and far below any packing or twiddle mistake.
double bound(int n, double scale)
{
    return 4e-16 * (std::log2(n) + 1) * std::max(1.0, scale) * 4;
}

} // namespace

// Both kernels: the vector one where the processor has it, and the portable one.
const bool kWideVectors[] = {true, false};

struct KernelRun {
    bool wide;
    int n;
};

// Every size with each kernel; selects the kernel as it is visited.
std::vector<KernelRun> runs()
{
    std::vector<KernelRun> all;
    for (bool wide : kWideVectors)
        for (int n : kSizes)
            all.push_back({wide, n});
    return all;
}

std::string describe(const KernelRun& run)
{
    rdftAllowWideVectors(run.wide);
    return "n " + std::to_string(run.n) + (run.wide ? " wide" : " portable");
}

TEST(Rdft, ForwardMatchesFftwOnRandomInput)
{
    for (const KernelRun& run : runs()) {
        SCOPED_TRACE(describe(run));
        const int n = run.n;
        WorkAreas work(n);
        std::vector<double> a = randomSignal(n, 100 + n);
        const std::vector<double> expected = fftwForward(a);
        rdft(n, 1, a.data(), work.ip.data(), work.w.data());
        EXPECT_LE(maxDiff(a, expected), bound(n, maxAbs(expected)));
        EXPECT_TRUE(work.guardsIntact());
    }
}

TEST(Rdft, InverseMatchesFftwOnRandomSpectrum)
{
    for (const KernelRun& run : runs()) {
        SCOPED_TRACE(describe(run));
        const int n = run.n;
        WorkAreas work(n);
        std::vector<double> a = randomSignal(n, 200 + n);
        const std::vector<double> expected = fftwInverse(a);
        rdft(n, -1, a.data(), work.ip.data(), work.w.data());
        EXPECT_LE(maxDiff(a, expected), bound(n, maxAbs(expected)));
        EXPECT_TRUE(work.guardsIntact());
    }
}

TEST(Rdft, RoundTripScalesByHalfLength)
{
    for (const KernelRun& run : runs()) {
        SCOPED_TRACE(describe(run));
        const int n = run.n;
        WorkAreas work(n);
        const std::vector<double> x = randomSignal(n, 300 + n);
        std::vector<double> a = x;
        rdft(n, 1, a.data(), work.ip.data(), work.w.data());
        rdft(n, -1, a.data(), work.ip.data(), work.w.data());
        for (double& v : a)
            v *= 2.0 / n;
        EXPECT_LE(maxDiff(a, x), bound(n, 1.0));
    }
}

// Independent of FFTW: the defining cosine and sine sums, evaluated in long double.
TEST(Rdft, ForwardMatchesDefiningSums)
{
    const int n = 1024;
    WorkAreas work(n);
    const std::vector<double> x = randomSignal(n, 7);
    std::vector<double> a = x;
    rdft(n, 1, a.data(), work.ip.data(), work.w.data());
    for (int k = 0; k <= n / 2; ++k) {
        long double re = 0, im = 0;
        for (int j = 0; j < n; ++j) {
            const long double angle = 2.0L * kPi * ((static_cast<long>(j) * k) % n) / n;
            re += x[j] * std::cos(angle);
            im += x[j] * std::sin(angle);
        }
        if (k == 0) {
            EXPECT_NEAR(a[0], static_cast<double>(re), 1e-11);
        } else if (k == n / 2) {
            EXPECT_NEAR(a[1], static_cast<double>(re), 1e-11);
        } else {
            EXPECT_NEAR(a[2 * k], static_cast<double>(re), 1e-11) << "bin " << k;
            EXPECT_NEAR(a[2 * k + 1], static_cast<double>(im), 1e-11) << "bin " << k;
        }
    }
}

// Tones centred on a bin put n/2 into exactly one value: cosines into the real part,
// sines into the imaginary part with a positive sign; constants and the alternating
// sequence into a[0] and a[1].
TEST(Rdft, BinCentredInputsLandInOneValue)
{
    const int n = 1024;
    struct Case {
        const char* what;
        int bin;       // -1: constant 0.75, -2: alternating +1/-1
        bool sine;
        int index;     // the one nonzero output value
        double value;
    };
    const Case cases[] = {
        {"constant", -1, false, 0, 1024 * 0.75},
        {"alternating", -2, false, 1, 1024.0},
        {"cosine bin 1", 1, false, 2, 512.0},
        {"sine bin 1", 1, true, 3, 512.0},
        {"cosine bin 3", 3, false, 6, 512.0},
        {"sine bin 22", 22, true, 45, 512.0},
        {"cosine bin 255", 255, false, 510, 512.0},
        {"sine bin 256", 256, true, 513, 512.0},
        {"cosine bin 511", 511, false, 1022, 512.0},
        {"sine bin 511", 511, true, 1023, 512.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkAreas work(n);
        std::vector<double> a(n);
        for (int j = 0; j < n; ++j) {
            if (c.bin == -1)
                a[j] = 0.75;
            else if (c.bin == -2)
                a[j] = j % 2 ? -1.0 : 1.0;
            else {
                const double angle = 2.0 * kPi * ((j * c.bin) % n) / n;
                a[j] = c.sine ? std::sin(angle) : std::cos(angle);
            }
        }
        const std::vector<double> expected = fftwForward(a);
        rdft(n, 1, a.data(), work.ip.data(), work.w.data());
        EXPECT_LE(maxDiff(a, expected), 1e-11);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(a[i], i == c.index ? c.value : 0.0, 1e-10) << "value " << i;
    }
}

TEST(Rdft, FirstCallBuildsTablesForQuarterLength)
{
    WorkAreas work(1024);
    std::vector<double> a(1024, 1.0);
    rdft(1024, 1, a.data(), work.ip.data(), work.w.data());
    EXPECT_EQ(work.ip[0], 256);
    EXPECT_EQ(work.ip[1], 256);
    const std::vector<double> tables(work.w.begin(), work.w.begin() + 512);
    rdft(1024, -1, a.data(), work.ip.data(), work.w.data());
    EXPECT_EQ(work.ip[0], 256);
    EXPECT_EQ(work.ip[1], 256);
    EXPECT_EQ(std::vector<double>(work.w.begin(), work.w.begin() + 512), tables);
}

// Tables built for 1024 serve every smaller length without a rebuild.
static void smallerLengthsReuseTables()
{
    WorkAreas work(1024);
    std::vector<double> big = randomSignal(1024, 1);
    rdft(1024, 1, big.data(), work.ip.data(), work.w.data());
    for (int n : {2, 4, 8, 16, 64, 256, 512}) {
        SCOPED_TRACE(n);
        std::vector<double> a = randomSignal(n, 400 + n);
        const std::vector<double> expectedForward = fftwForward(a);
        rdft(n, 1, a.data(), work.ip.data(), work.w.data());
        EXPECT_LE(maxDiff(a, expectedForward), bound(n, maxAbs(expectedForward)));
        const std::vector<double> expectedInverse = fftwInverse(a);
        rdft(n, -1, a.data(), work.ip.data(), work.w.data());
        EXPECT_LE(maxDiff(a, expectedInverse), bound(n, maxAbs(expectedInverse)));
        EXPECT_EQ(work.ip[0], 256);
        EXPECT_EQ(work.ip[1], 256);
    }
}

TEST(Rdft, TablesOfLargerLengthServeSmallerOnes)
{
    for (bool wide : kWideVectors) {
        rdftAllowWideVectors(wide);
        SCOPED_TRACE(wide ? "wide" : "portable");
        smallerLengthsReuseTables();
    }
}
