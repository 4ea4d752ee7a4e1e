// Names HLSL allows and GLSL reserves (keywords, reserved words, built-in functions the
// generated code calls) for variables, parameters, functions, structs and their fields.
// pixel 0 0: 21 2 4 1
struct layout { float sample; float3 input; };
float equal(float smooth, float flat) { return smooth + flat; }
float lessThan(layout precision) { return precision.sample + precision.input.y; }
void PS(float2 uv : TEXCOORD0, out float4 o : COLOR)
{
    float highp = 1, mediump = 2, lowp = 3, common = 4, active = 5, patch = 6;
    float invariant = highp + mediump, attribute = lowp, varying = common, subroutine = active;
    float noperspective = patch, centroid = 0, filter = 0, output = 0;
    layout l;
    l.sample = 1;
    l.input = float3(0, 1, 0);
    float4 mix = float4(uv, 0.5, 1) > 0.4; // a comparison writes GLSL's lessThan
    o = float4(invariant + attribute + varying + subroutine + noperspective + centroid + filter + output,
               lessThan(l), equal(mix.z, 3), 1);
}
