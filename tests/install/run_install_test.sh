#!/usr/bin/env bash
# Installs the library into a temporary prefix, compiles every public header
# alone as plain C++20 with -Wall -Wextra -Werror (an internal header included
# by a public one is missing there and fails), and builds and runs the example
# against the installed copy, once through find_package(zblib 3.0) and once
# through pkg-config; builds the game example with both compilers and runs it, headless and on Xvfb, and
# builds the README's UTF-8 program with clang (which has no -fexec-charset). Checks too that make
# install builds only what it installs, that every installed tool is named in the README's install section,
# that a version the copy is not is refused, and that zblib.pc names the
# libraries with pkg-config files of their own as modules, not as file paths.
#
#     run_install_test.sh BUILD_DIR SOURCE_DIR CMAKE GENERATOR CXX
set -euo pipefail
build="$1" source="$2" cmake="$3" generator="$4" cxx="$5"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
strict=(-std=c++20 -Wall -Wextra -Werror)

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"
for tool in ogvgen zbarc zbimage zbmedia zbsound zbtext; do
    [[ -x "$prefix/bin/$tool" ]] || { echo "the tool $tool was not installed"; exit 1; }
done
# The README's install section (up to the next heading) names every installed tool.
section="$(sed -n '/^## Building your own program/,/^## /p' "$source/README.md")"
for installed in "$prefix"/bin/*; do
    [[ "$section" == *"bin/$(basename "$installed")"* ]] || {
        echo "the README's install section does not name bin/$(basename "$installed")"
        exit 1
    }
done

# make install builds the installed parts alone: no test, benchmark or the test program.
grep -q -- "--target install_parts" <(make -n -C "$source" install PREFIX="$work/unused") ||
    { echo "make install does not build the install_parts target"; exit 1; }
commands="$(ninja -C "$build" -t commands install_parts)"
for outside in /tests/ /bench/ /app/ gtest benchmark; do
    [[ "$commands" != *"$outside"* ]] || { echo "install_parts builds something of $outside"; exit 1; }
done

for header in "$prefix"/include/zblib.h "$prefix"/include/zblib.hpp "$prefix"/include/zblib/*.h; do
    name="${header#"$prefix"/include/}"
    if ! echo "#include <$name>" | "$cxx" "${strict[@]}" -fsyntax-only -x c++ -I"$prefix/include" -; then
        echo "the public header $name does not compile alone against the installed headers"
        exit 1
    fi
done

convert -size 32x32 radial-gradient:yellow-red "$work/sprite.png"

# Runs a built example in a folder of its own for a few frames.
run_example() {
    local program="$1" folder="$work/run-$2"
    mkdir -p "$folder"
    (cd "$folder" && "$program" "$work/sprite.png" 20) >"$folder/output.txt" 2>&1 || {
        echo "the example built through $2 failed:"
        cat "$folder/output.txt"
        exit 1
    }
    grep -q "sprite_demo: 20 frames" "$folder/output.txt" || { echo "the $2 example did not run its frames"; exit 1; }
    echo "$2: $(tail -n 1 "$folder/output.txt")"
}

# Through the CMake package.
"$cmake" -S "$source/examples" -B "$work/cmake" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" \
    >"$work/cmake-configure.log" || { cat "$work/cmake-configure.log"; exit 1; }
found="$(grep '^zblib_DIR' "$work/cmake/CMakeCache.txt" || true)"
# A major version the copy is not is refused.
mkdir -p "$work/version4"
printf 'cmake_minimum_required(VERSION 3.20)\nproject(v LANGUAGES CXX)\nfind_package(zblib 4.0 REQUIRED)\n' \
    >"$work/version4/CMakeLists.txt"
if "$cmake" -S "$work/version4" -B "$work/version4/build" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
    >"$work/version4.log" 2>&1; then
    echo "find_package(zblib 4.0) took the 3.x copy"
    exit 1
fi
[[ "$found" == *"$prefix"* ]] || { echo "find_package took a zblib outside the test prefix: $found"; exit 1; }
"$cmake" --build "$work/cmake" >"$work/cmake-build.log" || { cat "$work/cmake-build.log"; exit 1; }
run_example "$work/cmake/sprite_demo" cmake
# The sprite's load is checked: without its file the example fails.
if (cd "$work/run-cmake" && "$work/cmake/sprite_demo" "$work/absent.png" 1) >/dev/null 2>&1; then
    echo "the example ran without its sprite"
    exit 1
fi

# The game: its data made by the common tools, a run of 90 frames without a display (the intro ends by
# itself); its scripted run on a virtual X server comes last, built with clang.
bash "$source/tests/install/make_star_catcher_data.sh" "$work/star-data"
mkdir -p "$work/run-star"
(cd "$work/run-star" && "$work/cmake/star_catcher" "$work/star-data" 90) >"$work/run-star/output.txt" 2>&1 || {
    echo "star_catcher failed:"
    cat "$work/run-star/output.txt"
    exit 1
}
grep -q "intro ended by itself" "$work/run-star/output.txt" || { echo "the intro did not end by itself"; exit 1; }
grep -q "star_catcher: 90 frames" "$work/run-star/output.txt" || { echo "star_catcher did not run its frames"; exit 1; }
echo "star_catcher: $(tail -n 1 "$work/run-star/output.txt")"
if (cd "$work/run-star" && "$work/cmake/star_catcher" "$work/absent" 1) >"$work/run-star/absent.txt" 2>&1; then
    echo "star_catcher ran without its data"
    exit 1
fi
# It says why, from the library's last error text (UTF-8, naming the missing file).
grep -q "did not load: .*$work/absent/star.png" "$work/run-star/absent.txt" ||
    { echo "star_catcher did not tell why its data did not load:"; cat "$work/run-star/absent.txt"; exit 1; }

# Through pkg-config, the test prefix's files first on its path (the modules zblib requires are the system's).
pc_dir="$(dirname "$(find "$prefix" -name zblib.pc)")"
grep -q '^Requires.private: .*sdl2' "$pc_dir/zblib.pc" || { echo "zblib.pc does not require sdl2 as a module"; exit 1; }
if grep '^Libs.private:' "$pc_dir/zblib.pc" | grep -q '/'; then
    echo "zblib.pc names libraries by their paths: $(grep '^Libs.private:' "$pc_dir/zblib.pc")"
    exit 1
fi
flags="$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs --static zblib)"
[[ "$flags" == *"-I$pc_dir/"* ]] || { echo "pkg-config took a zblib outside the test prefix: $flags"; exit 1; }
mkdir -p "$work/pkg-config"
# shellcheck disable=SC2086  # the flags are words
"$cxx" "${strict[@]}" "$source/examples/sprite_demo.cpp" -o "$work/pkg-config/sprite_demo" $flags
run_example "$work/pkg-config/sprite_demo" pkg-config

# The game and the README's program, written in UTF-8, built with clang: their literals stay UTF-8, and
# SetStringEncoding(ZB_ENCODING_UTF8) makes the library take them so.
command -v clang++ >/dev/null || { echo "clang++ is missing"; exit 1; }
mkdir -p "$work/clang"
# shellcheck disable=SC2086  # the flags are words
clang++ "${strict[@]}" "$source/examples/star_catcher.cpp" -o "$work/clang/star_catcher" $flags
# The README's program: the first indented block after its "C++ classes" heading.
awk '/^### C\+\+ classes/ { section = 1; next }
     section && /^    / { code = 1; print substr($0, 5); next }
     section && code && !/^$/ { exit }
     section && code { print }' "$source/README.md" >"$work/clang/readme.cpp"
grep -q "SetStringEncoding(ZB_ENCODING_UTF8)" "$work/clang/readme.cpp" ||
    { echo "the README's program was not found, or does not set UTF-8:"; cat "$work/clang/readme.cpp"; exit 1; }
# shellcheck disable=SC2086  # the flags are words
clang++ "${strict[@]}" "$work/clang/readme.cpp" -o "$work/clang/readme" $flags ||
    { echo "the README's program does not build"; exit 1; }

# On Xvfb, the clang build; its title against the same text drawn by the installed zbtext.
title="$(sed -n 's/^constexpr const char\* kTitle = "\(.*\)";$/\1/p' "$source/examples/star_catcher.cpp")"
[[ -n "$title" ]] || { echo "star_catcher's title was not found in its source"; exit 1; }
"$prefix/bin/zbtext" render --size 20 --type 2 --background 101840 "$title" "$work/title.png"
bash "$source/tests/install/run_star_catcher_xvfb.sh" "$work/clang/star_catcher" "$work/star-data" "$source" \
    "$work/title.png"
