// warp: the warp entry's inputs. uv is the texture coordinate, uv_orig the position the
// warp vertex shader passes on (clip space here); rad and ang come as zero.
// pixel 1 2: 0.375 0.625 -2.25 1
// pixel 3 0: 0.875 0.125 6.75 1
shader_body
{
    ret = float3(uv, uv_orig.x * 10 + uv_orig.y + rad + ang);
}
