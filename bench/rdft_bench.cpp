// rdft forward + inverse against FFTW r2c + c2r (FFTW_MEASURE plans), both at n = 1024,
// and the sample buffer's spectrum update for both channels against the same work done
// with FFTW.
#include "support/Bench.hpp"

#include "PCM.hpp"
#include "fftsg.hpp"

#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kN = 1024;

std::vector<double> signal(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(kN);
    for (double& v : x)
        v = dist(rng);
    return x;
}

double benchRdft()
{
    std::vector<int> ip(34, 0);
    std::vector<double> w(kN / 2, 0.0);
    std::vector<double> a = signal(1);
    return bench::secondsPerCall([&] {
        rdft(kN, 1, a.data(), ip.data(), w.data());
        rdft(kN, -1, a.data(), ip.data(), w.data());
        for (double& v : a) // keeps the values bounded over many round trips
            v *= 2.0 / kN;
        bench::keep(a.data());
    });
}

double benchFftw()
{
    double* in = fftw_alloc_real(kN);
    fftw_complex* out = fftw_alloc_complex(kN / 2 + 1);
    fftw_plan forward = fftw_plan_dft_r2c_1d(kN, in, out, FFTW_MEASURE);
    fftw_plan inverse = fftw_plan_dft_c2r_1d(kN, out, in, FFTW_MEASURE);
    const std::vector<double> x = signal(1);
    std::copy(x.begin(), x.end(), in);
    const double seconds = bench::secondsPerCall([&] {
        fftw_execute(forward);
        fftw_execute(inverse);
        for (int i = 0; i < kN; ++i)
            in[i] *= 1.0 / kN;
        bench::keep(in);
    });
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    fftw_free(in);
    fftw_free(out);
    return seconds;
}

// Both channels: add a block, read both spectra (which runs the update).
double benchSpectrum()
{
    PCM pcm;
    std::vector<float> block(2 * 512);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (float& v : block)
        v = dist(rng);
    float left[512], right[512];
    return bench::secondsPerCall([&] {
        pcm.addPCMfloat_2ch(block.data(), block.size());
        pcm.getSpectrum(left, CHANNEL_L, 512, 0.0f);
        pcm.getSpectrum(right, CHANNEL_R, 512, 0.0f);
        bench::keep(left);
        bench::keep(right);
    });
}

// The same work written directly on FFTW: ring copy newest first with the level
// division, r2c, power spectrum, for both channels, plus the same add.
double benchSpectrumFftw()
{
    constexpr int kRing = 2048;
    std::vector<float> ringL(kRing), ringR(kRing);
    int start = 0;
    double level = 0.5;
    std::vector<float> block(2 * 512);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (float& v : block)
        v = dist(rng);
    double* in = fftw_alloc_real(kN);
    fftw_complex* out = fftw_alloc_complex(kN / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(kN, in, out, FFTW_MEASURE);
    float spectrum[2][512];
    const double seconds = bench::secondsPerCall([&] {
        for (int i = 0; i < 512; ++i) {
            ringL[(start + i) % kRing] = block[2 * i];
            ringR[(start + i) % kRing] = block[2 * i + 1];
        }
        start = (start + 512) % kRing;
        for (int c = 0; c < 2; ++c) {
            const std::vector<float>& ring = c ? ringR : ringL;
            const double scale = 1.0 / level;
            for (int i = 0; i < kN; ++i)
                in[i] = ring[(start - 1 - i + kRing) % kRing] * scale;
            fftw_execute(plan);
            for (int k = 0; k < 512; ++k) {
                const double re = out[k + 1][0], im = out[k + 1][1];
                spectrum[c][k] = static_cast<float>((k + 1) / 512.0 * (re * re + im * im));
            }
        }
        bench::keep(spectrum);
    });
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
    return seconds;
}

} // namespace

int main()
{
    const double ours = benchRdft();
    const double fftw = benchFftw();
    bench::figure("rdft", "FFTW r2c/c2r", ours, fftw, "<= 2x");
    // The kernel used on processors without AVX2 and FMA, for information.
    rdftAllowWideVectors(false);
    const double portable = benchRdft();
    rdftAllowWideVectors(true);
    bench::figure("rdft portable kernel", "FFTW r2c/c2r", portable, fftw);
    const double spectrum = benchSpectrum();
    const double spectrumFftw = benchSpectrumFftw();
    bench::figure("PCM add + getSpectrum both channels", "same on FFTW", spectrum, spectrumFftw);
    return 0;
}
