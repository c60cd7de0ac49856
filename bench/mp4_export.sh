#!/usr/bin/env bash
# MP4 export speed: a 10 s 1920×1080 60 fps project (background, shadow, zoom, pointer, a text annotation)
# exported as 1080p60 H.264, against the ffmpeg tool re-encoding the same recording to the same size, codec,
# preset and bitrate in the same run, and re-encoding the export's own output the same way, with the export's
# stages (decode, draw, convert to 4:2:0 and read back, encode) timed on their own. Runs twice: on every core,
# then pinned to two cores (taskset -c 0,1), and prints the ratios each time beside the machine's load: at most
# 1.5× the recording's re-encode and 1.1× the own output's on every core. Prints both peaks of memory too. ffmpeg's
# x264 gets the export's thread count (one a core it may run on, not x264's own one and a half), so the ratios
# compare like for like; the output names that count.
# Each timed run starts with 1.5 GiB of memory touched and freed first (see backMemory in bench/BenchSupport).
# Usage: bench/mp4_export.sh [build folder]
set -euo pipefail
build=${1:-build}
exe="$build/bench/bench_Mp4Export"
if [ ! -x "$exe" ]; then
    echo "mp4_export.sh: $exe is not built" >&2
    exit 1
fi
command -v ffmpeg >/dev/null || { echo "mp4_export.sh: ffmpeg is not installed" >&2; exit 1; }
echo "== every core ($(nproc)), load $(cut -d' ' -f1-3 /proc/loadavg)"
"$exe" --run
if command -v taskset >/dev/null && [ "$(nproc)" -gt 2 ]; then
    echo "== two cores (taskset -c 0,1), load $(cut -d' ' -f1-3 /proc/loadavg)"
    taskset -c 0,1 "$exe" --run --benchmark_filter='BM_Mp4Export|BM_FfmpegReencode'
fi
