#!/bin/sh
# Remakes the AVI test recordings under tests/driver/data/avi/: short real
# streams encoded with ffmpeg (H.264 with libx264, Motion JPEG; G.711 u-law
# and A-law, PCM, ADPCM, G.726), repacked by the project's aviwriter the way
# the camera writes its files, and the odd variants of one of them.
#   tools/avi_fixtures/make_fixtures.sh [path/to/aviwriter]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
writer=${1:-$root/build/native/tools/aviwriter/aviwriter}
out=$root/tests/driver/data/avi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# 20 frames of 160x120 at 25 frames a second with 8 kHz mono audio.
video='-f lavfi -i testsrc=size=160x120:rate=25:duration=0.8'
audio='-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.8'
h264='-c:v libx264 -profile:v baseline -g 10 -bf 0 -threads 1 -pix_fmt yuv420p'
mjpeg='-c:v mjpeg -q:v 8 -pix_fmt yuvj420p'
encode() {  # name, then ffmpeg's input and codec options
  name=$1
  shift
  # shellcheck disable=SC2086
  ffmpeg -hide_banner -loglevel error -y "$@" -fflags +bitexact -flags +bitexact \
    -map_metadata -1 -shortest "$work/$name.avi"
  "$writer" "$work/$name.avi" "$out/$name.avi"
}

# shellcheck disable=SC2086
{
  encode h264_ulaw $video $audio $h264 -c:a pcm_mulaw -ar 8000 -ac 1
  encode mjpeg_alaw $video $audio $mjpeg -c:a pcm_alaw -ar 8000 -ac 1
  encode h264_pcm $video $audio $h264 -c:a pcm_s16le -ar 8000 -ac 1
  encode h264_adpcm $video $audio $h264 -c:a adpcm_ms -ar 8000 -ac 1
  encode h264_video_only $video $h264
}

for variant in lower_case rifx top_chunks junk_between_strl strd_strn rec_lists avih_64 \
               handler_xvid handler_lower audio_only audio_tag_55 empty_movi empty_video \
               truncated; do
  "$writer" "$work/h264_ulaw.avi" "$out/$variant.avi" "$variant"
done
ls -l "$out"
