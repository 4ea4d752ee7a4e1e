// The built-in idle preset: two textured shapes (the "L" mark and the headphones) that
// drift with the music over a slowly turning feedback zoom.
#include "SwirlixPresetFactory/IdlePresets.hpp"

#include <sstream>

#include "SwirlixPresetFactory/SwirlixPreset.hpp"

// allocate matches this string exactly and also passes it on as the preset's name.
const std::string IdlePresets::IDLE_PRESET_NAME = "Quenby & Talvik - Feedback (Lumora idle HDR mix).swrl";

namespace {

// Starting values, written one per line after the section header. Several are later reassigned by
// equations: kPerFrame sets rot, dx, dy and the red, green and blue of ob_ and ib_, and the
// per-pixel line sets zoom.
const char* const kHeader[] = {
    "fRating=2.000000", "fGammaAdj=1.700000", "fDecay=0.940000", "fVideoEchoZoom=1.000000",
    "fVideoEchoAlpha=0.000000", "nVideoEchoOrientation=0", "nWaveMode=0", "bAdditiveWaves=1", "bWaveDots=0",
    "bWaveThick=0", "bModWaveAlphaByVolume=0", "bMaximizeWaveColor=0", "bTexWrap=1", "bDarkenCenter=0",
    "bRedBlueStereo=0", "bBrighten=0", "bDarken=0", "bSolarize=0", "bInvert=0", "fWaveAlpha=0.001000",
    "fWaveScale=0.010000", "fWaveSmoothing=0.630000", "fWaveParam=-1.000000", "fModWaveAlphaStart=0.710000",
    "fModWaveAlphaEnd=1.300000", "fWarpAnimSpeed=1.000000", "fWarpScale=1.331000", "fZoomExponent=1.000000",
    "fShader=0.000000", "zoom=13.290894", "rot=-0.020000", "cx=0.500000", "cy=0.500000", "dx=-0.280000",
    "dy=-0.320000", "warp=0.010000", "sx=1.000000", "sy=1.000000", "wave_r=0.650000", "wave_g=0.650000",
    "wave_b=0.650000", "wave_x=0.500000", "wave_y=0.500000", "ob_size=0.000000", "ob_r=0.010000",
    "ob_g=0.000000", "ob_b=0.000000", "ob_a=1.000000", "ib_size=0.000000", "ib_r=0.950000", "ib_g=0.850000",
    "ib_b=0.650000", "ib_a=1.000000", "nMotionVectorsX=64.000000", "nMotionVectorsY=0.000000",
    "mv_dx=0.000000", "mv_dy=0.000000", "mv_l=0.900000", "mv_r=1.000000", "mv_g=1.000000", "mv_b=1.000000",
    "mv_a=0.000000",
};

// The values of a shape, after "shapecode_N_"; the image name differs per shape.
void shapeValues(std::ostream& out, int id, const char* image, const char* x, const char* y, const char* sides,
                 const char* rad)
{
    // With id 3 the first line becomes shapecode_3_enabled=1. The id must match the number in the
    // shape's per-frame keys, as both name the same shape.
    const std::string prefix = "shapecode_" + std::to_string(id) + "_";
    // Position, radius and sides arrive as text and are written as given, so no number formatting
    // can alter them.
    const std::string values[] = {
        "enabled=1", std::string("sides=") + sides, "additive=0", "thickOutline=0", "textured=1",
        std::string("ImageURL=") + image, std::string("x=") + x, std::string("y=") + y,
        std::string("rad=") + rad, "ang=0", "tex_ang=0", "tex_zoom=0.71", "r=1", "g=1", "b=1", "a=1", "r2=1",
        "g2=1", "b2=1", "a2=1", "border_r=0", "border_g=0", "border_b=0", "border_a=0",
    };
    for (const std::string& value : values)
        out << prefix << value << "\n";
}

// q1, q2 and q8 are computed in kPerFrame. Each colour has the form 0.5 + 0.5*sin(...), which
// stays within 0 to 1, and the differing factors and offsets keep the channels out of step.
const char* const kShape3PerFrame[] = {
    "x = x + q1;",
    "y = y + q2;",
    "r =0.5 + 0.5*sin(q8*0.613 + 1);",
    "g = 0.5 + 0.5*sin(q8*0.763 + 2);",
    "b = 0.5 + 0.5*sin(q8*0.771 + 5);",
    "r2 = 0.5 + 0.5*sin(q8*0.635 + 4);",
    "g2 = 0.5 + 0.5*sin(q8*0.616+ 1);",
    "b2 = 0.5 + 0.5*sin(q8*0.538 + 3);",
};

// Both alphas follow q3, so the shape fades in during the first 60 frames, and bass enlarges its
// radius.
const char* const kShape4PerFrame[] = {
    "x = x + q1;", "y = y + q2;", "rad = rad + bass * 0.1;", "a = q3;", "a2 = q3;",
};

// The order matters, since each line uses results of earlier ones: volume feeds the amplitude
// targets, these feed xamp and yamp, then direction, speed, position and finally dx and dy.
// Targets change every 15 frames and the amplitude closes half the gap per frame: from 0 towards
// 0.4 it goes 0.2, 0.3, 0.35. Beyond the amplitude the direction points back to the centre. q8
// builds on oldq8, which is then updated and returns to 0 above 1000. q3 is frame/60, so 0.5 at
// frame 30.
const char* const kPerFrame[] = {
    "ob_r = 0.5 + 0.4*sin(time*1.324);",
    "ob_g = 0.5 + 0.4*cos(time*1.371);",
    "ob_b = 0.5+0.4*sin(2.332*time);",
    "ib_r = 0.5 + 0.25*sin(time*1.424);",
    "ib_g = 0.25 + 0.25*cos(time*1.871);",
    "ib_b = 1-ob_b;",
    "volume = 0.15*(bass+bass_att+treb+treb_att+mid+mid_att);",
    "xamptarg = if(equal(frame%15,0),min(0.5*volume*bass_att,0.5),xamptarg);",
    "xamp = xamp + 0.5*(xamptarg-xamp);",
    "xdir = if(above(abs(xpos),xamp),-sign(xpos),if(below(abs(xspeed),0.1),2*above(xpos,0)-1,xdir));",
    "xaccel = xdir*xamp - xpos - xspeed*0.055*below(abs(xpos),xamp);",
    "xspeed = xspeed + xdir*xamp - xpos - xspeed*0.055*below(abs(xpos),xamp);",
    "xpos = xpos + 0.001*xspeed;",
    "dx = xpos*0.05;",
    "yamptarg = if(equal(frame%15,0),min(0.3*volume*treb_att,0.5),yamptarg);",
    "yamp = yamp + 0.5*(yamptarg-yamp);",
    "ydir = if(above(abs(ypos),yamp),-sign(ypos),if(below(abs(yspeed),0.1),2*above(ypos,0)-1,ydir));",
    "yaccel = ydir*yamp - ypos - yspeed*0.055*below(abs(ypos),yamp);",
    "yspeed = yspeed + ydir*yamp - ypos - yspeed*0.055*below(abs(ypos),yamp);",
    "ypos = ypos + 0.001*yspeed;",
    "dy = ypos*0.05;",
    "wave_a = 0;",
    "q8 = oldq8 + 0.0003*(pow(1+1.2*bass+0.4*bass_att+0.1*treb+0.1*treb_att+0.1*mid+0.1*mid_att,6)/fps);",
    "oldq8 = q8;",
    "q7 = 0.003*(pow(1+1.2*bass+0.4*bass_att+0.1*treb+0.1*treb_att+0.1*mid+0.1*mid_att,6)/fps);",
    "rot = 0.4 + 1.5*sin(time*0.273) + 0.4*sin(time*0.379+3);",
    "q1 = 0.05*sin(time*1.14);",
    "q2 = 0.03*sin(time*0.93+2);",
    "q3 = if(above(frame,60),1, frame/60.0);",
    "oldq8 = if(above(oldq8,1000),0,oldq8);",
};

} // namespace

// Assembles the preset as text: the section header, the starting values, each shape's values
// followed by its equations, then the per-frame equations and one per-pixel equation.
std::string IdlePresets::presetText()
{
    std::ostringstream out;
    out << "[preset00]\n";
    for (const char* line : kHeader)
        out << line << "\n";
    shapeValues(out, 3, "L.tga", "0.68", "0.5", "20", "0.41222");
    // Equation numbers start at 1 and follow the array order, giving keys such as
    // shape_3_per_frame1. The counter is reset for each later group, so inserting an equation
    // renumbers those after it.
    int n = 1;
    for (const char* eqn : kShape3PerFrame)
        out << "shape_3_per_frame" << n++ << "=" << eqn << "\n";
    shapeValues(out, 4, "headphones.tga", "0.68", "0.58", "4", "0.6");
    n = 1;
    for (const char* eqn : kShape4PerFrame)
        out << "shape_4_per_frame" << n++ << "=" << eqn << "\n";
    n = 1;
    for (const char* eqn : kPerFrame)
        out << "per_frame_" << n++ << "=" << eqn << "\n";
    // With the natural logarithm, zoom is about 0.107 at rad 0 (0.347 - 0.24) and about -0.33 at
    // rad 0.5. It falls without limit as rad nears sqrt(2), where the logarithm's argument reaches
    // 0.
    out << "per_pixel_1=zoom =( log(sqrt(2)-rad) -0.24)*1;\n";
    return out.str();
}

std::unique_ptr<Preset> IdlePresets::allocate(SwirlixPresetFactory* factory, const std::string& name,
                                              PresetOutputs& outputs)
{
    // Any other name gives null before any text is generated.
    if (name != IDLE_PRESET_NAME)
        return nullptr;
    // The stream is local and ends with this call, so the SwirlixPreset constructor has to read
    // all it needs from it before returning.
    std::istringstream in(presetText());
    return std::unique_ptr<Preset>(new SwirlixPreset(factory, in, IDLE_PRESET_NAME, outputs));
}
