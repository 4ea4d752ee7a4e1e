struct Light { float3 color; float power; };
cbuffer Params : register(b0) { float4 tint; float gain; };
static const float scale = 2.0;
float shade(Light l) { return l.power * scale; }
void PS(float4 col : COLOR, out float4 o : COLOR)
{
    Light l;
    l.color = col.xyz * tint.xyz;
    l.power = gain;
    float k = shade(l);
    o = float4(l.color * k, 1);
}
