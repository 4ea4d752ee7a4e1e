// Macros come from the active text only, each from its #define on: the branch not taken
// defines nothing, and a use takes the definition in force where it stands.
// pixel 0 0: 0.75 2 3 1
#if 1
#define K 0.75
#else
#define K 0.25
#endif
#if 0
#define DROPPED
#endif
#define N 2
void PS(float2 uv : TEXCOORD0, out float4 o : COLOR)
{
    float before = N;
#define N 3
    float after = N;
#ifdef DROPPED
    o = float4(0, 0, 0, 0);
#else
    o = float4(K, before, after, 1);
#endif
}
