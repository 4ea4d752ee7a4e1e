
#define M_PI 3.14159265359
#define M_PI_2 6.28318530718
#define M_INV_PI_2 0.159154943091895

uniform float4 rand_frame;  // four random values in [0, 1), drawn anew each frame
uniform float4 rand_preset; // four random values in [0, 1], drawn once when the preset loads
uniform float4 _c0;  // .xy: aspect multipliers that paste an image over the whole window; .zw: their inverses
uniform float4 _c1, _c2, _c3, _c4;  // _c1: reserved (zero); _c2: time, fps, frame, progress; _c3: bass, mid, treb, vol; _c4: the same levels, attenuated
uniform float4 _c5;  // .xy: scale and bias for reading blur1; .zw: scale and bias for reading blur2
uniform float4 _c6;  // .xy: scale and bias for reading blur3; .zw: blur1_min, blur1_max
uniform float4 _c7;  // .xy: size of the render texture in texels; .zw: its inverse
uniform float4 _c8;  // four cosines of time at fast rates, mapped to [0, 1]
uniform float4 _c9;  // four sines of time at fast rates, mapped to [0, 1]
uniform float4 _c10; // four cosines of time at slow rates, mapped to [0, 1]
uniform float4 _c11; // four sines of time at slow rates, mapped to [0, 1]
uniform float4 _c12; // .xyz: number of mip levels of the render texture (log2 of its width); .w: reserved
uniform float4 _c13; // blur2_min, blur2_max, blur3_min, blur3_max
uniform float4 _qa;  // q1 to q4, from the preset's per-frame equations
uniform float4 _qb;  // q5 to q8
uniform float4 _qc;  // q9 to q12
uniform float4 _qd;  // q13 to q16
uniform float4 _qe;  // q17 to q20
uniform float4 _qf;  // q21 to q24
uniform float4 _qg;  // q25 to q28
uniform float4 _qh;  // q29 to q32

// Rotation matrices for texture lookups: each turns a 3D point about all three axes.
// Use as mul(float4(p, 1), rot_xx) or mul(p, (float3x3)rot_xx).
uniform float4x3 rot_s1;  // static: random rotations with a small translation, chosen at preset load
uniform float4x3 rot_s2;
uniform float4x3 rot_s3;
uniform float4x3 rot_s4;
uniform float4x3 rot_d1;  // slowly changing rotations
uniform float4x3 rot_d2;
uniform float4x3 rot_d3;
uniform float4x3 rot_d4;
uniform float4x3 rot_f1;  // faster changing rotations
uniform float4x3 rot_f2;
uniform float4x3 rot_f3;
uniform float4x3 rot_f4;
uniform float4x3 rot_vf1; // very fast changing rotations
uniform float4x3 rot_vf2;
uniform float4x3 rot_vf3;
uniform float4x3 rot_vf4;
uniform float4x3 rot_uf1; // ultra fast changing rotations
uniform float4x3 rot_uf2;
uniform float4x3 rot_uf3;
uniform float4x3 rot_uf4;
uniform float4x3 rot_rand1; // new random rotations every frame
uniform float4x3 rot_rand2;
uniform float4x3 rot_rand3;
uniform float4x3 rot_rand4;

// Macro names preset shaders use for the values above.
#define time     _c2.x
#define fps      _c2.y
#define frame    _c2.z
#define progress _c2.w
#define bass     _c3.x
#define mid      _c3.y
#define treb     _c3.z
#define vol      _c3.w
#define bass_att _c4.x
#define mid_att  _c4.y
#define treb_att _c4.z
#define vol_att  _c4.w
// q1 to q32: the preset's q variables, four per vector.
#define q1  _qa.x
#define q2  _qa.y
#define q3  _qa.z
#define q4  _qa.w
#define q5  _qb.x
#define q6  _qb.y
#define q7  _qb.z
#define q8  _qb.w
#define q9  _qc.x
#define q10 _qc.y
#define q11 _qc.z
#define q12 _qc.w
#define q13 _qd.x
#define q14 _qd.y
#define q15 _qd.z
#define q16 _qd.w
#define q17 _qe.x
#define q18 _qe.y
#define q19 _qe.z
#define q20 _qe.w
#define q21 _qf.x
#define q22 _qf.y
#define q23 _qf.z
#define q24 _qf.w
#define q25 _qg.x
#define q26 _qg.y
#define q27 _qg.z
#define q28 _qg.w
#define q29 _qh.x
#define q30 _qh.y
#define q31 _qh.z
#define q32 _qh.w

// Aspect, texture size, roaming values, mip levels and blur ranges.
#define aspect   _c0
#define texsize  _c7
#define roam_cos _c8
#define roam_sin _c9
#define slow_roam_cos _c10
#define slow_roam_sin _c11
#define mip_x    _c12.x
#define mip_y    _c12.y
#define mip_xy   _c12.xy
#define mip_avg  _c12.z
#define blur1_min _c6.z
#define blur1_max _c6.w
#define blur2_min _c13.x
#define blur2_max _c13.y
#define blur3_min _c13.z
#define blur3_max _c13.w

// Upper-case spellings of the prefixed main samplers.
#define sampler_FC_main sampler_fc_main
#define sampler_PC_main sampler_pc_main
#define sampler_FW_main sampler_fw_main
#define sampler_PW_main sampler_pw_main

// Lower-case spellings of the texture reads.
#define tex2d tex2D
#define tex3d tex3D

// The previous frame and the three blur levels; each blur level is scaled back to its range.
#define GetMain(uv)  (tex2D(sampler_main,uv).xyz)
#define GetPixel(uv) (tex2D(sampler_main,uv).xyz)
#define GetBlur1(uv) (tex2D(sampler_blur1,uv).xyz*_c5.x + _c5.y)
#define GetBlur2(uv) (tex2D(sampler_blur2,uv).xyz*_c5.z + _c5.w)
#define GetBlur3(uv) (tex2D(sampler_blur3,uv).xyz*_c6.x + _c6.y)
#define lum(x) (dot(x,float3(0.32,0.49,0.29)))
