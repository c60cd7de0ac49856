#!/usr/bin/env bash
# MP4 export speed: a 10 s 1920×1080 60 fps project (background, shadow, zoom, pointer, a text annotation)
# exported as 1080p60 H.264, against the ffmpeg tool re-encoding the same recording to the same size, codec,
# preset and bitrate in the same run, with the export's stages (decode, draw and read back, convert and
# encode) timed on their own. Prints the ratio of the two times; the goal is at most 1.5×.
# Usage: bench/mp4_export.sh [build folder]
set -euo pipefail
build=${1:-build}
exe="$build/bench/bench_Mp4Export"
if [ ! -x "$exe" ]; then
    echo "mp4_export.sh: $exe is not built" >&2
    exit 1
fi
command -v ffmpeg >/dev/null || { echo "mp4_export.sh: ffmpeg is not installed" >&2; exit 1; }
exec "$exe" --run
