// BT.709 in limited range, as 8-bit video codes over 255 (a unorm target rounds them to the nearest code):
// luma 16…235, colour differences 16…240 around 128.
const vec3 kLumaWeights = vec3(0.2126, 0.7152, 0.0722);

float limitedLuma(vec3 rgb)
{
    return (16.0 + 219.0 * dot(rgb, kLumaWeights)) / 255.0;
}

float limitedBlueDifference(vec3 rgb)
{
    return (128.0 + 224.0 * (rgb.b - dot(rgb, kLumaWeights)) / 1.8556) / 255.0;
}

float limitedRedDifference(vec3 rgb)
{
    return (128.0 + 224.0 * (rgb.r - dot(rgb, kLumaWeights)) / 1.5748) / 255.0;
}
