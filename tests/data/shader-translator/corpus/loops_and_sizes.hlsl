// The for initialiser without a type and the static const int array size on every
// version, the oldest included (no constant arrays here, which 1.10 lacks).
// uniform gain: 2
// pixel 0 0: 5 3 7.5 4.5
static const int N = 3;
uniform float gain;
void PS(float2 uv : TEXCOORD0, out float4 o : COLOR)
{
    float a[N];
    int i;
    for (i = 0; i < N; i++) a[i] = i * 2 + 1;
    float s = 0;
    for (gain = fmod(7.5, 2); gain < 4; gain += 1) s += gain;
    o = float4(a[N - 1], a[1], s, gain);
}
