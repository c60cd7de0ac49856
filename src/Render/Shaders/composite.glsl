// The layers of a frame's composite, shared by the programs that draw them: the one-pass composite
// (compositeFragment), the layers that stay while the look stays (compositeLayersFragment) and the video plate
// drawn over those (compositePlateFragment). Every program reads the same record, after common.glsl:
//
//   u_rows[0] output width, height, plate x, y      u_rows[1] plate width, height, corner radius
//   u_rows[2] shadow opacity, blur, offset y         u_rows[3] colour A   u_rows[4] colour B
//   u_rows[5] gradient direction x, y, background kind (0 none, 1 solid, 2 gradient, 3 picture)
//   u_rows[6] zoom centre x, y (video unit coordinates), zoom scale
//   u_rows[7] title-bar height, title-bar style (1 light, 2 dark)
//
// The window is the plate plus the title-bar band above it; its rounded corners, anti-aliased edge and shadow
// belong to the window as a whole.
uniform vec4 u_rows[8];
uniform sampler2D u_texture0; // the video frame
uniform sampler2D u_texture1; // the background picture, or a 1×1 placeholder

// A small per-pixel offset of half a colour step either way, so that wide gradients show no bands in 8 bits.
float dither(vec2 p)
{
    return (fract(52.9829189 * fract(dot(p, vec2(0.06711056, 0.00583715)))) - 0.5) / 255.0;
}

// Samples a texture that is drawn at `texelsPerPixel` texels per output pixel without mipmaps: four bilinear
// taps spread over the pixel's footprint once it is shrunk by more than 1.5, so a large capture shown small
// does not shimmer; all four at the same spot (one plain bilinear sample) otherwise. Always four taps: a
// software renderer runs both sides of a branch anyway.
vec4 sampleScaled(sampler2D image, vec2 uv, vec2 uvPerPixel, float texelsPerPixel)
{
    vec2 d = texelsPerPixel > 1.5 ? uvPerPixel * 0.25 : vec2(0.0);
    return 0.25 * (textureLod(image, uv + vec2(-d.x, -d.y), 0.0) + textureLod(image, uv + vec2(d.x, -d.y), 0.0) +
                   textureLod(image, uv + vec2(-d.x, d.y), 0.0) + textureLod(image, uv + vec2(d.x, d.y), 0.0));
}

// Colours come straight and unclamped from the settings; clamped first, so the result is a valid premultiplied
// colour whatever they hold.
vec4 premultiplied(vec4 colour)
{
    colour = clamp(colour, 0.0, 1.0);
    return vec4(colour.rgb * colour.a, colour.a);
}

vec4 backgroundColour(vec2 p, vec2 outputSize)
{
    int kind = int(u_rows[5].z + 0.5);
    if (kind == 1)
        return premultiplied(u_rows[3]);
    if (kind == 2) {
        vec2 direction = u_rows[5].xy;
        float length2 = dot(direction, direction);
        direction = length2 > 1e-12 ? direction * inversesqrt(length2) : vec2(1.0, 0.0);
        // From the frame's corner that lies furthest against the direction (0) to the one furthest along it (1).
        float extent = abs(direction.x) * outputSize.x + abs(direction.y) * outputSize.y;
        float t = clamp(dot(p - outputSize * 0.5, direction) / max(extent, 1e-3) + 0.5, 0.0, 1.0);
        vec4 colour = premultiplied(mix(clamp(u_rows[3], 0.0, 1.0), clamp(u_rows[4], 0.0, 1.0), t));
        return vec4(colour.rgb + dither(p) * colour.a, colour.a);
    }
    if (kind == 3) {
        // The picture covers the frame: scaled to fill it, centred, the overflow cropped.
        vec2 imageSize = vec2(textureSize(u_texture1, 0));
        float imageAspect = imageSize.x / max(imageSize.y, 1.0);
        float frameAspect = outputSize.x / max(outputSize.y, 1.0);
        vec2 shown = imageAspect > frameAspect ? vec2(frameAspect / imageAspect, 1.0)
                                               : vec2(1.0, imageAspect / frameAspect);
        vec2 uv = 0.5 + (p / outputSize - 0.5) * shown;
        // One tap, from the picture's mipmaps when it has them: a picture is smooth enough for that, and every
        // tap costs every pixel of the frame on a software renderer.
        vec2 uvPerPixel = shown / outputSize;
        return textureGrad(u_texture1, uv, vec2(uvPerPixel.x, 0.0), vec2(0.0, uvPerPixel.y));
    }
    return vec4(0.0);
}

// A window button of the title bar: a disc with a slightly darker rim, over `under` (premultiplied, opaque).
vec3 windowButton(vec3 under, vec2 p, vec2 centre, float radius, vec3 fill, vec3 rim)
{
    float d = length(p - centre) - radius;
    float disc = clamp(0.5 - d, 0.0, 1.0);
    float rimWidth = max(radius * 0.12, 0.6);
    vec3 colour = mix(fill, rim, clamp(d + rimWidth + 0.5, 0.0, 1.0));
    return mix(under, colour, disc);
}

// The title bar at `local` pixels from the window's top-left: a softly graded band with a highlight along
// its top, a separator along its bottom and the three window buttons (close, minimise, zoom) on the left.
vec4 titleBarColour(vec2 local, float barHeight, bool dark)
{
    float t = clamp(local.y / barHeight, 0.0, 1.0);
    vec3 top = dark ? vec3(0.235, 0.235, 0.247) : vec3(0.980, 0.980, 0.984);
    vec3 bottom = dark ? vec3(0.188, 0.188, 0.200) : vec3(0.918, 0.918, 0.925);
    vec3 colour = mix(top, bottom, t);

    vec3 highlight = dark ? vec3(0.330, 0.330, 0.345) : vec3(1.0);
    colour = mix(colour, highlight, clamp(1.5 - local.y, 0.0, 1.0) * 0.8);
    vec3 separator = dark ? vec3(0.090, 0.090, 0.098) : vec3(0.800, 0.800, 0.812);
    colour = mix(colour, separator, clamp(local.y - barHeight + 1.5, 0.0, 1.0));

    float radius = barHeight * 0.22;
    float spacing = barHeight * 0.72;
    vec2 centre = vec2(barHeight * 0.62, barHeight * 0.5);
    colour = windowButton(colour, local, centre, radius, vec3(1.000, 0.373, 0.341), vec3(0.886, 0.275, 0.247));
    centre.x += spacing;
    colour = windowButton(colour, local, centre, radius, vec3(0.996, 0.737, 0.180), vec3(0.882, 0.631, 0.086));
    centre.x += spacing;
    colour = windowButton(colour, local, centre, radius, vec3(0.157, 0.784, 0.251), vec3(0.071, 0.675, 0.157));
    return vec4(colour, 1.0);
}

// The video at video unit coordinates uv, the plate being plateSize pixels. With oneTap, a single bilinear tap:
// for a plate that shows the video at 1.5 texels per pixel or less, where the four taps of sampleScaled() would
// all fall on one spot anyway.
vec4 videoColourAt(vec2 uv, vec2 plateSize, bool oneTap)
{
    if (oneTap)
        return textureLod(u_texture0, uv, 0.0);
    float zoomScale = max(u_rows[6].z, 1e-4);
    vec2 uvPerPixel = 1.0 / (plateSize * zoomScale);
    vec2 videoSize = vec2(textureSize(u_texture0, 0));
    return sampleScaled(u_texture0, uv, uvPerPixel, max(uvPerPixel.x * videoSize.x, uvPerPixel.y * videoSize.y));
}

// The video unit coordinates shown at an output pixel of the plate: zoom centre + (plate unit coordinates
// - 0.5) / zoom scale.
vec2 videoUnitAt(vec2 p, vec2 plateOrigin, vec2 plateSize)
{
    vec2 zoomCentre = u_rows[6].xy;
    float zoomScale = max(u_rows[6].z, 1e-4);
    vec2 plateUnit = (p - plateOrigin) / plateSize;
    return zoomCentre + (plateUnit - 0.5) / zoomScale;
}

// The video at an output pixel of the plate.
vec4 videoColour(vec2 p, vec2 plateOrigin, vec2 plateSize, bool oneTap)
{
    return videoColourAt(videoUnitAt(p, plateOrigin, plateSize), plateSize, oneTap);
}

// The window's shadow: a wide soft shadow at the configured blur and offset, plus a tight contact shadow that
// outlines the window's edge, as a desktop draws an active window's shadow. The contact shadow is narrow
// against the corner radius, so the blur across the nearest edge (erf of the distance) is all it needs.
float windowShadow(vec2 p, vec2 centre, vec2 halfSize, float radius)
{
    float opacity = clamp(u_rows[2].x, 0.0, 1.0);
    float blur = u_rows[2].y;
    float offsetY = u_rows[2].z;
    if (opacity <= 0.0 || blur <= 0.0)
        return 0.0;
    float wideSigma = blur * 0.5;
    vec2 wideCentre = centre + vec2(0.0, offsetY);
    float wide = 0.0;
    float d = roundedRectDistance(p, wideCentre, halfSize, radius);
    if (d < 3.0 * wideSigma)
        wide = d < -3.0 * wideSigma ? 1.0 : blurredRoundedRect(p, wideCentre, halfSize, radius, wideSigma);
    float contactSigma = max(blur * 0.045, 0.7);
    float contactDistance = roundedRectDistance(p, centre + vec2(0.0, offsetY * 0.15), halfSize, radius);
    float contact = 0.5 - 0.5 * erf2(vec2(contactDistance * 0.70710678 / contactSigma, 0.0)).x;
    wide *= opacity;
    contact *= opacity * 0.55;
    return 1.0 - (1.0 - wide) * (1.0 - contact);
}

// Where the window lies in the frame, from the record.
struct Window {
    vec2 plateOrigin;
    vec2 plateSize;
    vec2 origin; // the window's top-left: the title bar's, or the plate's without one
    vec2 centre;
    vec2 halfSize;
    float titleBar;
    float radius;
};

Window window()
{
    Window w;
    w.plateOrigin = u_rows[0].zw;
    w.plateSize = max(u_rows[1].xy, vec2(1.0));
    w.titleBar = max(u_rows[7].x, 0.0);
    w.origin = w.plateOrigin - vec2(0.0, w.titleBar);
    w.halfSize = vec2(w.plateSize.x, w.plateSize.y + w.titleBar) * 0.5;
    w.centre = w.origin + w.halfSize;
    w.radius = clamp(u_rows[1].z, 0.0, min(w.halfSize.x, w.halfSize.y));
    return w;
}

// How much of the pixel at p the window covers (its anti-aliased, rounded edge).
float windowCoverage(vec2 p, Window w)
{
    return clamp(0.5 - roundedRectDistance(p, w.centre, w.halfSize, w.radius), 0.0, 1.0);
}

// The title bar over the band above the plate; every pixel above the plate's top that the window covers
// belongs to it.
vec4 titleBarAt(vec2 p, Window w)
{
    return titleBarColour(p - w.origin, w.titleBar, u_rows[7].y > 1.5);
}

// What lies under the window at p: the background darkened by the window's shadow.
vec4 backdrop(vec2 p, Window w)
{
    vec4 under = backgroundColour(p, u_rows[0].xy);
    float shadow = windowShadow(p, w.centre, w.halfSize, w.radius);
    return vec4(under.rgb * (1.0 - shadow), shadow + under.a * (1.0 - shadow));
}
