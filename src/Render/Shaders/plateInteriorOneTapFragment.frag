#version 330 core
// The inside of the video plate at 1.5 texels per pixel or less: one tap a pixel.
const bool kOneTap = true;

#include "common.glsl"
#include "composite.glsl"
#include "plateInterior.glsl"
