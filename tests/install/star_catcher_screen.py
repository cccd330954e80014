"""Reads star_catcher's screenshots (binary PPM, as ImageMagick writes them).

    star_catcher_screen.py basket SHOT.ppm            prints the basket's middle x, -1 when it is not seen
    star_catcher_screen.py game SHOT.ppm              succeeds when the game shows (half the screen is sky)
    star_catcher_screen.py check SHOT.ppm TITLE.ppm   checks the picture; TITLE is the title drawn by zbtext
                                                      (at (4, 4) on the sky's colour)
"""
import sys

SKY = (16, 24, 64)
WHITE = (255, 255, 255)


def read_ppm(path):
    data = open(path, "rb").read()
    # "P6", width, height, maximum, then RGB bytes; "#" starts a comment.
    fields, position = [], 2
    while len(fields) < 3:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(int(data[position:end]))
        position = end
    position += 1
    width, height = fields[0], fields[1]
    pixels = data[position:position + 3 * width * height]
    return width, height, lambda x, y: tuple(pixels[3 * (y * width + x):3 * (y * width + x) + 3])


def basket_pixels(width, height, pixel):
    return [x for y in range(418, min(443, height)) for x in range(width)
            if all(abs(a - b) < 12 for a, b in zip(pixel(x, y), (160, 90, 32)))]


def basket_middle(path):
    width, height, pixel = read_ppm(path)
    found = basket_pixels(width, height, pixel)
    return sum(found) / len(found) if len(found) >= 300 else -1


def check(path, title_path):
    width, height, pixel = read_ppm(path)
    failures = []
    if (width, height) != (640, 480):
        return [f"the client area is {width} x {height}"]
    pixels = [pixel(x, y) for y in range(height) for x in range(width)]
    sky = sum(1 for p in pixels if p == SKY)
    if sky < width * height // 2:
        failures.append(f"only {sky} pixels of sky")
    stars = sum(1 for r, g, b in pixels if r > 200 and g > 150 and b < 120)
    if stars < 100:
        failures.append(f"only {stars} star pixels")
    # Edges of turned stars are blended with the sky by their alpha: colours between the two appear.
    blended = sum(1 for r, g, b in pixels if 40 < r < 200 and b < 64 and r > b)
    if blended < 20:
        failures.append(f"only {blended} star edge pixels blended into the sky")
    # The title, drawn at (10, 8), against the same text drawn by zbtext at (4, 4): the glyphs' solid pixels are
    # white in both, and every white pixel of the screenshot's title box is ink in the reference. Stars passing
    # under the title change only its blended edges.
    title_width, title_height, title = read_ppm(title_path)
    solid = matched = white = stray = 0
    for y in range(title_height):
        for x in range(title_width):
            shot_x, shot_y = x + 6, y + 4
            if shot_x >= width or shot_y >= height:
                continue
            reference, shown = title(x, y), pixel(shot_x, shot_y)
            if reference == WHITE:
                solid += 1
                matched += shown == WHITE
            if shown == WHITE:
                white += 1
                stray += reference == SKY
    if solid < 100:
        failures.append(f"the reference title has only {solid} solid pixels")
    elif matched < solid * 0.95:
        failures.append(f"only {matched} of the title's {solid} solid pixels are white: not the title's glyphs")
    if stray > white * 0.02:
        failures.append(f"{stray} of {white} white pixels in the title box are not in the title's glyphs")
    middle = basket_middle(path)
    if middle < 0:
        failures.append("no basket")
    for failure in failures:
        print("FAILED: " + failure)
    if not failures:
        print(f"ok: sky, {stars} star pixels, the basket at x {middle:.0f}, {matched} of {solid} solid title pixels"
              f" white, {stray} of {white} white pixels outside its glyphs")
    return failures


if __name__ == "__main__":
    if sys.argv[1] == "basket":
        print(f"{basket_middle(sys.argv[2]):.0f}")
    elif sys.argv[1] == "game":
        width, height, pixel = read_ppm(sys.argv[2])
        sky = sum(1 for y in range(0, height, 4) for x in range(0, width, 4) if pixel(x, y) == SKY)
        sys.exit(0 if sky * 32 >= width * height else 1)
    else:
        sys.exit(1 if check(sys.argv[2], sys.argv[3]) else 0)
