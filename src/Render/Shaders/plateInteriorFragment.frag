#version 330 core
// The inside of the video plate, shrunk by more than 1.5 texels per pixel: four taps a pixel.
const bool kOneTap = false;

#include "common.glsl"
#include "composite.glsl"
#include "plateInterior.glsl"
