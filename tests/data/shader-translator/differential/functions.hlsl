float square(float x) { return x * x; }
float2 twice(float2 v) { return v * 2; }
float pick(float a, float b) { return a > b ? a : b; }
float pick(int a, int b) { return a; }
float sum(float a, float b = 1) { return a + b; }
void PS(float4 col : COLOR, float2 uv : TEXCOORD0, out float4 o : COLOR)
{
    float a = square(col.x) + pick(col.x, col.y) + sum(col.z);
    float2 t = twice(uv) + twice(col.zw);
    float b = pick(1, 2);
    o = float4(t, a, b);
}
