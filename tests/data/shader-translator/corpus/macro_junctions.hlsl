// Macro expansions stay apart from the text next to them, a comma list fills a
// constructor's arguments, a value in one pair of parentheses keeps them (a cast), and a
// use with the wrong argument count inside another use's arguments is text that leaves
// that use whole (here a function named like a macro).
// pixel 0 0: 0.25 1.25 2.375 1.5
#define NEG(a) -a
#define E
#define T(a) a
#define LUMA 0.25, 0.5, 0.125
#define TOF (float)
#define SCALE(a) ((a) * 2.0)
#define LUM(x) dot(x, float3(0.25, 0.5, 0.25))
float LUM(float a, float b) { return a * b; }
void PS(float2 uv : TEXCOORD0, out float4 o : COLOR)
{
    float x = 0.25;
    float y = NEG(-x);
    float z = 1.0-E-x;
    T(float)k = 0.5;
    float3 c = float3(LUMA);
    int n = 3;
    float h = TOF n / 2;
    float s = SCALE(LUM(0.5, 0.5) + 0.25);
    o = float4(y, z, c.x + c.y + c.z + h, k + s);
}
