#!/usr/bin/env bash
# Writes star_catcher's data into FOLDER with the common tools: the sprites with alpha (ImageMagick), the
# chime (sox), the music (sox, then oggenc) and a four-second Theora intro with a Vorbis tone (ffmpeg).
#     make_star_catcher_data.sh FOLDER
set -euo pipefail
folder="$1"
mkdir -p "$folder"
cd "$folder"
convert -size 32x32 xc:none -fill "#FFD820" -stroke "#FFF0A0" \
    -draw "polygon 16,1 20,12 31,12 22,19 26,30 16,23 6,30 10,19 1,12 12,12" PNG32:star.png
convert -size 80x24 xc:none -fill "#A05A20" -draw "roundrectangle 0,0 79,23 8,8" PNG32:basket.png
sox -q -n -r 22050 -c 1 -b 16 catch.wav synth 0.15 sine 880 fade 0 0.15 0.1
sox -q -n -r 44100 -c 2 -b 16 music.wav synth 4 sine 220 sine 330 vol 0.3
oggenc -Q music.wav -o music.ogg
rm music.wav
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc=size=160x120:rate=30:duration=4" \
    -f lavfi -i "sine=frequency=330:sample_rate=22050:duration=4" -c:v libtheora -q:v 6 -c:a libvorbis -ac 1 \
    -shortest intro.ogv
