#!/bin/bash
# Sound files as common tools write them, for the sound tests and the fuzz seeds: sox (PCM, ADPCM,
# A-law, µ-law, and its own decodes as references), oggenc (Ogg Vorbis), lame (MP3, with tags: the
# info frame with the encoder's delay and padding) and ffmpeg (MP3 inside WAV).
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
# MPEG-2.5 (8 kHz), which the readers refuse.
lame --quiet -b 32 --resample 8 tone22.wav mpeg25.mp3
# MPEG Layer III in WAV as ffmpeg writes it: a block size of 1,152 for frames of 417 bytes.
sox -q -n -r 44100 -c 2 -b 16 tone304.wav synth 3.04 sine 440 gain -6
ffmpeg -nostdin -loglevel error -y -i tone304.wav -c:a libmp3lame -b:a 128k -f wav mp3.wav
# Vorbis lengths: 8 seconds of mono at 22.05 kHz; six channels with a tone of its own on each
# (in WAV order: front left 300 Hz, front right 400, centre 500, LFE 50, back left 600, back right 700).
sox -q -n -r 22050 -c 1 -b 16 long22.wav synth 8 sine 440 gain -6
oggenc -Q -q 2 -o long22.ogg long22.wav
sox -q -n -r 44100 -c 6 -b 16 six.wav synth 1 sine 300 sine 400 sine 500 sine 50 sine 600 sine 700 gain -6
oggenc -Q -q 4 -o six.ogg six.wav
rm tone304.wav long22.wav six.wav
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
