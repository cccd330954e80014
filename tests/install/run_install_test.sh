#!/usr/bin/env bash
# Installs the library into a temporary prefix, compiles every public header
# alone as plain C++20 with -Wall -Wextra -Werror (an internal header included
# by a public one is missing there and fails), and builds and runs the example
# against the installed copy, once through find_package(zblib) and once
# through pkg-config; and builds the game example and runs it, headless and on Xvfb.
#
#     run_install_test.sh BUILD_DIR SOURCE_DIR CMAKE GENERATOR CXX
set -euo pipefail
build="$1" source="$2" cmake="$3" generator="$4" cxx="$5"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
strict=(-std=c++20 -Wall -Wextra -Werror)

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"
for tool in zbarc zbimage; do
    [[ -x "$prefix/bin/$tool" ]] || { echo "the tool $tool was not installed"; exit 1; }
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
[[ "$found" == *"$prefix"* ]] || { echo "find_package took a zblib outside the test prefix: $found"; exit 1; }
"$cmake" --build "$work/cmake" >"$work/cmake-build.log" || { cat "$work/cmake-build.log"; exit 1; }
run_example "$work/cmake/sprite_demo" cmake
# The sprite's load is checked: without its file the example fails.
if (cd "$work/run-cmake" && "$work/cmake/sprite_demo" "$work/absent.png" 1) >/dev/null 2>&1; then
    echo "the example ran without its sprite"
    exit 1
fi

# The game: its data made by the common tools, a run of 90 frames without a display (the intro ends by
# itself), then a scripted run on a virtual X server that checks its screenshot and exit code.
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
if (cd "$work/run-star" && "$work/cmake/star_catcher" "$work/absent" 1) >/dev/null 2>&1; then
    echo "star_catcher ran without its data"
    exit 1
fi
bash "$source/tests/install/run_star_catcher_xvfb.sh" "$work/cmake/star_catcher" "$work/star-data" "$source"

# Through pkg-config, with only the test prefix's files on its path.
pc_dir="$(dirname "$(find "$prefix" -name zblib.pc)")"
flags="$(PKG_CONFIG_LIBDIR="$pc_dir" pkg-config --cflags --libs --static zblib)"
mkdir -p "$work/pkg-config"
# shellcheck disable=SC2086  # the flags are words
"$cxx" "${strict[@]}" "$source/examples/sprite_demo.cpp" -o "$work/pkg-config/sprite_demo" $flags
run_example "$work/pkg-config/sprite_demo" pkg-config
