// Real discrete Fourier transform used by the sample buffer (spectra and waveform
// low-pass). In place, no allocation: the caller owns the data and both work areas.
#pragma once

// rdft(n, isgn, a, ip, w): n a power of two (>= 2).
//
// Forward (isgn >= 0), with R[k] = sum_j a[j] cos(2 pi j k / n) and
// I[k] = sum_j a[j] sin(2 pi j k / n):
//   a[0] = R[0], a[1] = R[n/2], a[2k] = R[k], a[2k+1] = I[k] for 0 < k < n/2.
// Inverse (isgn < 0), unscaled, from data packed as above:
//   a[j] = (R[0] + R[n/2] cos(pi j)) / 2 + sum_{k=1}^{n/2-1} (R[k] cos(2 pi j k / n) + I[k] sin(2 pi j k / n)),
//   so inverse(forward(x)) = x * n/2.
//
// ip: at least 2 + sqrt(n/2) ints; ip[0] = 0 before the first call. ip[0] holds the size
// nw of the twiddle table in w[0..nw-1], ip[1] the size nc of the cosine table in
// w[nw..nw+nc-1]; both are (re)built for n/4 when n > 4 * ip[0] (resp. ip[1]), so tables
// built for a larger n also serve smaller ones. ip[2..] is scratch for bit reversal.
// w: at least n/2 doubles.
void rdft(int n, int isgn, double* a, int* ip, double* w);

// Tests only: false makes rdft use its portable kernel even where AVX2 is available
// (results agree to rounding).
void rdftAllowWideVectors(bool allowed);
