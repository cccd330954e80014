# Writes the media tests' movies with Debian's ffmpeg into OUT (run at build time).
#   bars_*: three seconds at 10 frames a second, 70 x 42 (a row of 210 bytes, padded to 212):
#           red, then lime, then blue, each with a white band over its top 10 rows;
#           the key frames fall on whole seconds.
#   bars_h264_bt709.mp4: the bars in BT.709 colours (tagged so), as HD movies are.
#   short_vp8.webm: the first second of the bars alone (ten red pictures).
#   *_aac / *_opus / tone_aac.m4a: a 1 kHz stereo sine along the whole clip.
#   tone_jump_opus.mka: the tone as Opus whose time stamps leap some minutes ahead after its first second (damage).
#   not_movies/: files FFmpeg can read that are no movie: a PNG, an animated GIF, a JPEG XL picture (when this
#           ffmpeg writes them), raw H.264, a WAV, and Motion JPEG in AVI (a movie container, no movie codec).
# H.264 comes from libx264 when this ffmpeg has it, else MPEG-4 part 2 stands in for it.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${FFMPEG} -hide_banner -encoders OUTPUT_VARIABLE encoders ERROR_QUIET)
if(encoders MATCHES "libx264")
    set(h264 -c:v libx264 -preset ultrafast -pix_fmt yuv420p)
else()
    set(h264 -c:v mpeg4 -q:v 2)
endif()

set(bars "color=c=red:s=70x42:r=10:d=3,drawbox=x=0:y=0:w=70:h=42:color=lime:t=fill:enable='between(t,1,2)',drawbox=x=0:y=0:w=70:h=42:color=blue:t=fill:enable='gte(t,2)',drawbox=x=0:y=0:w=70:h=10:color=white:t=fill,format=yuv420p")
set(tone "sine=frequency=1000:sample_rate=44100:duration=3")

function(make_movie name)
    execute_process(COMMAND ${FFMPEG} -hide_banner -loglevel error -y ${ARGN} ${OUT}/${name}
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "ffmpeg could not make ${name}")
    endif()
endfunction()

make_movie(bars_h264_aac.mp4 -f lavfi -i ${bars} -f lavfi -i ${tone} ${h264} -g 10 -c:a aac -ac 2 -movflags +faststart -shortest)
make_movie(bars_h264_bt709.mp4 -f lavfi -i ${bars},scale=out_color_matrix=bt709:out_range=tv ${h264} -g 10
           -colorspace bt709 -color_primaries bt709 -color_trc bt709)
make_movie(bars_vp8.webm -f lavfi -i ${bars} -c:v libvpx -g 10 -b:v 200k)
make_movie(bars_vp9_opus.webm -f lavfi -i ${bars} -f lavfi -i ${tone} -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 10 -b:v 200k -c:a libopus -ac 2 -ar 48000 -shortest)
make_movie(bars_mpeg4.avi -f lavfi -i ${bars} -c:v mpeg4 -q:v 2 -g 10)
make_movie(short_vp8.webm -f lavfi -i ${bars} -t 1 -c:v libvpx -g 10 -b:v 200k)
make_movie(tone_aac.m4a -f lavfi -i ${tone} -c:a aac -ac 2)
make_movie(tone_jump_opus.mka -f lavfi -i ${tone} -c:a libopus -ac 2 -bsf:a "setts=ts=if(gte(N\\,50)\\,PTS+480000\\,PTS)")
file(MAKE_DIRECTORY ${OUT}/not_movies)
make_movie(not_movies/picture.png -f lavfi -i ${bars} -frames:v 1)
make_movie(not_movies/animation.gif -f lavfi -i ${bars})
if(encoders MATCHES "libjxl")
    make_movie(not_movies/picture.jxl -f lavfi -i ${bars} -frames:v 1 -c:v libjxl)
endif()
make_movie(not_movies/raw.h264 -f lavfi -i ${bars} ${h264} -f h264)
make_movie(not_movies/tone.wav -f lavfi -i ${tone})
make_movie(not_movies/mjpeg.avi -f lavfi -i ${bars} -c:v mjpeg)
file(TOUCH ${OUT}/stamp)
