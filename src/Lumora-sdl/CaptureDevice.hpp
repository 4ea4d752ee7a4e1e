// Choosing among SDL's audio capture devices, and the generated audio played when there
// is none.
#pragma once

#include <string>
#include <vector>

// Index of the first device whose name contains `wanted` (case-sensitive; an empty text
// matches the first device), 0 when none does, -1 when there are no devices.
int chooseCaptureDevice(const std::vector<std::string>& names, const std::string& wanted);

// The device a toggle moves to from counter `toggleIndex` (which it advances): the next
// index, back to 0 after the last.
int nextCaptureDevice(unsigned& toggleIndex, int deviceCount);

// One block of generated audio: 512 frames of random amplitude up to 16384, the sign
// alternating from frame to frame, from the C random generator (left, then right).
void generateFakePCM(short samples[2][512]);
