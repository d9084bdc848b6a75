#!/usr/bin/env bash
# Makes the intro movie with the ffmpeg program's own sources and filters: a
# title card over a slowly moving gradient, with a soft A major chord. 4:3
# picture (shown between bars on wide windows), MPEG-4 video in planar 8-bit
# 4:2:0 and MP2 sound (planar 16-bit once decoded). Bit-exact flags and no
# metadata keep two builds byte-identical.
# Usage: makeIntroMovie.sh <output.avi> <font.ttf>
set -euo pipefail
output="$1"
font="$2"
seconds=4
mkdir -p "$(dirname "$output")"
tone() { echo "sine=frequency=$1:sample_rate=44100:duration=$seconds"; }
ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i "gradients=s=640x480:r=25:d=$seconds:c0=0x102040:c1=0x604080:speed=0.02:seed=7" \
  -f lavfi -i "$(tone 220)" -f lavfi -i "$(tone 277.18)" -f lavfi -i "$(tone 329.63)" \
  -filter_complex "[0:v]drawtext=fontfile=$font:text='SORVAN 2':fontsize=72:fontcolor=white:x=(w-text_w)/2:y=(h-text_h)/2,fade=t=in:d=0.5,fade=t=out:st=3.5:d=0.5,format=yuv420p[v];[1:a][2:a][3:a]amix=inputs=3,volume=0.6,afade=t=in:d=0.5,afade=t=out:st=3.3:d=0.7,aformat=channel_layouts=stereo[a]" \
  -map "[v]" -map "[a]" -c:v mpeg4 -q:v 3 -c:a mp2 -b:a 192k \
  -fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1 "$output.tmp.avi"
mv "$output.tmp.avi" "$output"
