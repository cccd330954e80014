#!/bin/bash
# Sound files as common tools write them, for the sound tests and the fuzz seeds: sox (PCM, ADPCM,
# A-law, µ-law, and its own decodes as references), oggenc (Ogg Vorbis) and lame (MP3, with tags).
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
sox -q -n -r 44100 -c 2 -b 16 tone.wav synth 2 sine 440 gain -6
sox -q -n -r 22050 -c 1 -b 16 tone22.wav synth 2 sine 1000 gain -6
sox -q -r 44100 -n -r 44100 -c 2 -b 16 v100000.wav synth 100000s sine 440 gain -6
oggenc -Q -q 4 -o tone.ogg tone.wav
oggenc -Q -q 4 -o v100000.ogg v100000.wav
lame --quiet -b 128 tone.wav tone.mp3
lame --quiet -b 128 --add-id3v2 --tt "A title" --ta "An artist" tone.wav tagged.mp3
lame --quiet -m m -b 64 tone22.wav mono22.mp3
sox -q tone.wav -e ima-adpcm ima.wav
sox -q tone.wav -e ms-adpcm ms.wav
sox -q tone22.wav -e ima-adpcm ima22.wav
sox -q tone22.wav -e ms-adpcm ms22.wav
sox -q tone.wav -e a-law alaw.wav
sox -q tone.wav -e u-law ulaw.wav
sox -q -n -r 44100 -c 2 -b 24 deep24.wav synth 2 sine 440 gain -6
sox -q -n -r 48000 -c 1 -e floating-point -b 32 float.wav synth 2 sine 440 gain -6
for name in ima ms ima22 ms22 alaw ulaw deep24 float; do
    sox -q "$name.wav" -D -e signed-integer -b 16 "$name.ref.wav"
done
touch stamp
