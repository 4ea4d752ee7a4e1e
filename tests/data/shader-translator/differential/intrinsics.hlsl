sampler2D tex;
sampler3D vol;
uniform float4 c0;
void PS(float4 col : COLOR, float2 uv : TEXCOORD0, out float4 o : COLOR)
{
    float3 a = lerp(col.xyz, c0.xyz, 0.5);
    float b = sin(c0.x) + cos(c0.y) * atan2(c0.z, c0.w);
    float3 n = normalize(col.xyz) + cross(col.xyz, c0.xyz);
    float l = length(uv) + dot(col, c0) + pow(abs(col.x), 2);
    float4 t = tex2D(tex, uv) + tex3D(vol, col.xyz) + tex2Dproj(tex, col);
    float3 s = saturate(a) + frac(col.xyz) + floor(c0.xyz);
    float m = max(col.x, c0.x) + min(col.y, 1) + clamp(col.z, 0, 1) + step(0.5, col.w);
    float e = exp(col.x) + log(abs(col.y) + 1) + sqrt(abs(col.z)) + rsqrt(abs(col.w) + 1);
    float f = fmod(col.x, 0.3) + smoothstep(0, 1, col.y) + sign(col.z);
    int ii = 3;
    float g = sin(ii);
    o = t + float4(s + n + a, b + l + m + e + f + g);
}
