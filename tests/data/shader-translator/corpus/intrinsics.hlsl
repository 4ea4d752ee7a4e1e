void PS(float4 _vDiffuse : COLOR, float2 _uv : TEXCOORD0, float2 _rad_ang : TEXCOORD1, out float4 _return_value : COLOR)
{
    float3 n = normalize(float3(_uv, 1));
    float l = length(n) + length(_uv - float2(0.5, 0.5));
    float3 r = reflect(n, float3(0, 0, 1)) + cross(n, float3(1, 0, 0));
    float s = step(0.5, _uv.x) + smoothstep(0, 1, _uv.y);
    float t = atan2(_uv.y, _uv.x) + pow(abs(_uv.x), 2.2) + exp(-_uv.y) + log(1 + _uv.x);
    float u = min(max(_uv.x, 0.2), 0.8) + clamp(_uv.y, 0.1, 0.9) + sign(_uv.x - 0.5);
    float v = floor(_uv.x * 4) + ceil(_uv.y) + sqrt(_uv.x) + rsqrt(1 + _uv.y);
    float w = lerp(0.2, 0.8, _uv.x) + ddx(_uv.x) + ddy(_uv.y) + abs(sin(_uv.x)) * cos(_uv.y) + tan(0.1);
    _return_value = float4(l + r.x, s + t, u + v, w);
}
