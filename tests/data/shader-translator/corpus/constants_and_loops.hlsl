// A for initialiser without a type is seen by every pass (the fmod helper it calls is
// written, the uniform it assigns gets its local copy); a static const int sizes arrays;
// an unsized constant array takes its size from its initialiser and is indexed at run
// time.
// uniform gain: 2
// pixel 0 0: 2 1 7.5 4.5
// pixel 3 0: 8 4 7.5 4.5
static const int N = 4;
static const float w[] = {1, 2, 3, 4};
uniform float gain;
void PS(float2 uv : TEXCOORD0, out float4 o : COLOR)
{
    float a[N];
    int i;
    float s = 0;
    for (i = 0; i < N; i++) a[i] = w[i] * 2;
    for (gain = fmod(7.5, 2); gain < 4; gain += 1) s += gain;
    int k = int(uv.x * 4);
    o = float4(a[k], w[k], s, gain);
}
