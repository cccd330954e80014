# Writes the media benchmark's movies with Debian's ffmpeg into OUT (run at build time): 640 x 480, 5 s at
# 30 pictures a second, as H.264 (libx264 when this ffmpeg has it, else MPEG-4 part 2) and as VP9.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${FFMPEG} -hide_banner -encoders OUTPUT_VARIABLE encoders ERROR_QUIET)
if(encoders MATCHES "libx264")
    set(h264 -c:v libx264 -preset veryfast)
else()
    set(h264 -c:v mpeg4 -q:v 3)
endif()
set(source -f lavfi -i testsrc2=size=640x480:rate=30:duration=5 -pix_fmt yuv420p)
foreach(movie "h264_640x480.mp4;${h264}" "vp9_640x480.webm;-c:v;libvpx-vp9;-deadline;realtime;-cpu-used;8;-b:v;1M")
    list(POP_FRONT movie name)
    execute_process(COMMAND ${FFMPEG} -hide_banner -loglevel error -y ${source} ${movie} ${OUT}/${name}
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "ffmpeg could not make ${name}")
    endif()
endforeach()
