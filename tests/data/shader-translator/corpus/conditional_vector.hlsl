// A vector condition selects component by component: scalar or int branches take the
// condition's size, a float vector condition means "component != 0", int branches stay
// int; swizzles of a bool scalar or vector, and any/all over bool vectors.
// pixel 0 0: 1 2 -1 7
// pixel 1 0: 1.5 7 0 1
// pixel 2 0: 1 0 0 1
// pixel 3 0: 1.5 7 1 1
void PS(float2 uv : TEXCOORD0, out float4 o : COLOR)
{
    float3 c = float3(uv, 0.5);
    float3 a = (c > 0.3) ? 1 : 0;
    float3 w = c ? 2 : 3;
    float3 z = float3(uv.x - 0.125, 1, 0) ? 1.5 : -1;
    int3 k = (c < 0.3) ? int3(1, 2, 3) : 7;
    bool b = uv.x > 0.5;
    bool2 bb = b.xx;
    bool3 bv = (c > 0.3).zzx;
    if (uv.x < 0.25) o = float4(a.z, w.y, z.x, k.z);
    else if (uv.x > 0.5 && uv.x < 0.75) o = float4(all(bv), all(c > 0.55), any(!bb), all(bb));
    else o = float4(z.y, k.x, bb.y, bv.x);
}
