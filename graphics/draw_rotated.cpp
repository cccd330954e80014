// Graphs turned and scaled about a point: the four corners worked out in
// double precision and drawn as a quad, which a turned rectangle always is a
// parallelogram of, so it shares the vertex batch with the other drawing.
#include <cmath>

#include "zblib.h"

namespace zb {
namespace {
struct Corner {
    double x, y;
};

// Where the graph's point (px, py) lands: moved so that (centerX, centerY) is the origin, scaled
// (and mirrored), turned clockwise on the screen, then moved to (x, y). The half-pixel shift puts
// the graph on the same pixels as BlitGraph when nothing is turned.
Corner PlaceCorner(double px, double py, double x, double y, double centerX, double centerY, double scaleX,
                   double scaleY, double cosine, double sine) {
    double dx = (px - centerX) * scaleX, dy = (py - centerY) * scaleY;
    return {x + dx * cosine - dy * sine - 0.5, y + dx * sine + dy * cosine - 0.5};
}
}  // namespace
}  // namespace zb

int DrawGraphRotatedEx(double x, double y, double centerX, double centerY, double scaleX, double scaleY, double angle,
                       int graph, int transparent, int mirrorX, int mirrorY) {
    int width = 0, height = 0;
    if (graph < 0 || QueryGraphSize(graph, &width, &height) != 0) return -1;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(centerX) || !std::isfinite(centerY) ||
        !std::isfinite(scaleX) || !std::isfinite(scaleY) || !std::isfinite(angle))
        return -1;
    if (mirrorX) scaleX = -scaleX;
    if (mirrorY) scaleY = -scaleY;
    double cosine = std::cos(angle), sine = std::sin(angle);
    auto at = [&](double px, double py) {
        return zb::PlaceCorner(px, py, x, y, centerX, centerY, scaleX, scaleY, cosine, sine);
    };
    zb::Corner tl = at(0, 0), tr = at(width, 0), br = at(width, height), bl = at(0, height);
    return DrawGraphOnQuad(static_cast<float>(tl.x), static_cast<float>(tl.y), static_cast<float>(tr.x),
                           static_cast<float>(tr.y), static_cast<float>(br.x), static_cast<float>(br.y),
                           static_cast<float>(bl.x), static_cast<float>(bl.y), graph, transparent);
}

int DrawGraphRotated(int x, int y, double scale, double angle, int graph, int transparent) {
    int width = 0, height = 0;
    if (graph < 0 || QueryGraphSize(graph, &width, &height) != 0) return -1;
    return DrawGraphRotatedEx(x, y, width / 2.0, height / 2.0, scale, scale, angle, graph, transparent, 0, 0);
}
