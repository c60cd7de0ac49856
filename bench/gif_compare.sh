#!/usr/bin/env bash
# GIF quality and cost against other encoders: the same 10-second clip encoded by Tavrin's exporter (the
# "balanced" quality: 720 px wide, 15 fps, 200 colours, Bayer dither), by FFmpeg (palettegen with 200 colours,
# paletteuse with Bayer dithering) and by gifski when it is installed, all at Tavrin's output size and 15 fps.
# For each: wall time (process start included) as the median and the 95th percentile of GIF_COMPARE_RUNS runs
# (5 unless set), file size, and the mean SSIM (FFmpeg's ssim filter, all planes) of the decoded GIF's frames
# against the source's frames at 15 fps. The machine's load (/proc/loadavg) is printed before and after. The reference frames and the
# other encoders' input are scaled with area averaging, close to what the compositor's filtered sampling does,
# so that a different scaler does not count against an encoder.
#
# Two clips: "screen", a screen-like recording (bench_GifExport --make-screen-clip), and "testsrc2", FFmpeg's
# moving colour test pattern. Set GIF_COMPARE_CLIP=<movie> to compare one clip of your own instead.
#
# Usage: bench/gif_compare.sh [build folder]
set -euo pipefail
build=${1:-build}
tool="$build/bench/bench_GifExport"
[ -x "$tool" ] || { echo "gif_compare: $tool is missing (build first)" >&2; exit 1; }
command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || { echo "gif_compare: needs ffmpeg and ffprobe" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

runs=${GIF_COMPARE_RUNS:-5}
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "gif_compare: GIF_COMPARE_RUNS must be a whole number from 1" >&2; exit 1; }

now() { date +%s.%N; }
elapsed() { echo "$1 $2" | awk '{ printf "%.3f", $2 - $1 }'; }
# "median p95" of the numbers on standard input (nearest rank).
spread() {
    sort -g | awk '{ v[NR] = $1 } END {
        n = NR; m = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        r = int(0.95 * n + 0.999999); if (r < 1) r = 1; if (r > n) r = n
        printf "%.2f %.2f", m, v[r] }'
}
# Runs a command `runs` times and prints "median p95" of its wall times.
timed() {
    local times="" start end
    for ((i = 0; i < runs; ++i)); do
        start=$(now)
        "$@"
        end=$(now)
        times+="$(elapsed "$start" "$end")"$'\n'
    done
    printf "%s" "$times" | spread
}
kib() { echo $(( $(stat -c %s "$1") / 1024 )); }

# Mean SSIM of a GIF against the source clip at 15 fps and the GIF's size.
ssim() {
    local gif=$1 clip=$2 size=$3
    ffmpeg -nostdin -hide_banner -i "$gif" -i "$clip" -filter_complex \
        "[0:v]fps=15,format=yuv444p,setpts=PTS-STARTPTS[a];[1:v]fps=15,scale=${size/x/:}:flags=area,format=yuv444p,setpts=PTS-STARTPTS[b];[a][b]ssim" \
        -f null - 2>&1 | sed -n 's/.*SSIM .* All:\([0-9.]*\).*/\1/p' | tail -1
}

row() { printf "%-10s %-8s %9s %9s %10s %10s\n" "$@"; }

compare() {
    local name=$1 clip=$2
    local dir="$work/$name"
    mkdir -p "$dir"

    local bundle times
    bundle=$("$tool" --make-project "$clip" "$dir" 2>"$dir/tool.log") || { cat "$dir/tool.log" >&2; return 1; }
    tavrin() {
        "$tool" --export "$bundle" "$dir/tavrin.gif" balanced >/dev/null 2>"$dir/tool.log" || { cat "$dir/tool.log" >&2; exit 1; }
    }
    times=$(timed tavrin)
    local size
    size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$dir/tavrin.gif")
    row "$name" tavrin $times "$(kib "$dir/tavrin.gif")" "$(ssim "$dir/tavrin.gif" "$clip" "$size")"

    ffmpeg_gif() {
        ffmpeg -nostdin -v error -y -i "$clip" -filter_complex \
            "fps=15,scale=${size/x/:}:flags=area,split[a][b];[a]palettegen=max_colors=200[p];[b][p]paletteuse=dither=bayer" \
            -loop 0 "$dir/ffmpeg.gif"
    }
    times=$(timed ffmpeg_gif)
    row "$name" ffmpeg $times "$(kib "$dir/ffmpeg.gif")" "$(ssim "$dir/ffmpeg.gif" "$clip" "$size")"

    if command -v gifski >/dev/null; then
        mkdir -p "$dir/frames"
        ffmpeg -nostdin -v error -i "$clip" -vf "fps=15,scale=${size/x/:}:flags=area" "$dir/frames/%05d.png"
        gifski_gif() { gifski --quiet --fps 15 --width "${size%x*}" -o "$dir/gifski.gif" "$dir"/frames/*.png; }
        times=$(timed gifski_gif)
        row "$name" gifski $times "$(kib "$dir/gifski.gif")" "$(ssim "$dir/gifski.gif" "$clip" "$size")"
    else
        row "$name" gifski "-" "-" "-" "not installed"
    fi
}

echo "load $(cat /proc/loadavg)"
row clip encoder median_s p95_s size_KiB mean_SSIM
if [ -n "${GIF_COMPARE_CLIP:-}" ]; then
    compare own "$GIF_COMPARE_CLIP"
else
    "$tool" --make-screen-clip "$work/screen.mp4" 10 2>"$work/tool.log" || { cat "$work/tool.log" >&2; exit 1; }
    compare screen "$work/screen.mp4"
    ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=1280x720:rate=30 -t 10 -c:v libx264 -preset fast \
        -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709 "$work/testsrc2.mp4"
    compare testsrc2 "$work/testsrc2.mp4"
fi
echo "load $(cat /proc/loadavg)"
