// Geometry records shared by the whole engine: points, polylines, rings and the compound-path
// shape records that travel between the front end and the engine. Lengths are in whatever unit
// the caller works in (the wire uses millimetres); nothing here converts units.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fennorbeck::core {

// A 2D point or vector in double precision.
struct Point {
  double x = 0.0;
  double y = 0.0;

  constexpr Point() = default;
  constexpr Point(double x_, double y_) : x(x_), y(y_) {}

  constexpr Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  constexpr Point operator-(Point o) const { return {x - o.x, y - o.y}; }
  constexpr Point operator*(double s) const { return {x * s, y * s}; }
  constexpr Point operator/(double s) const { return {x / s, y / s}; }
  constexpr Point operator-() const { return {-x, -y}; }
  Point& operator+=(Point o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  Point& operator-=(Point o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  Point& operator*=(double s) {
    x *= s;
    y *= s;
    return *this;
  }
  constexpr bool operator==(const Point&) const = default;
};

using Vec2 = Point;

constexpr Point operator*(double s, Point p) { return {p.x * s, p.y * s}; }
constexpr double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
constexpr double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
inline double length(Point a) { return std::hypot(a.x, a.y); }
inline double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
inline bool is_finite(Point a) { return std::isfinite(a.x) && std::isfinite(a.y); }

// An open chain of points, in order.
using Polyline = std::vector<Point>;

// A closed chain: the last point connects back to the first and is not repeated.
using Ring = std::vector<Point>;

// A region with even-odd or non-zero meaning decided by the operation that reads it: any number
// of rings, outer boundaries and holes alike.
using Rings = std::vector<Ring>;

// An anchor of a Bezier contour. Handles are absolute positions (not offsets from the anchor);
// an absent handle means the segment on that side is straight at this anchor.
struct BezierPoint {
  double x = 0.0;
  double y = 0.0;
  std::optional<Point> handleIn;
  std::optional<Point> handleOut;
  // Free word carried through unchanged ("corner", "smooth", "symmetric", ... as the front end
  // sends it); absent when the record had none.
  std::optional<std::string> nodeType;

  Point anchor() const { return {x, y}; }
  bool operator==(const BezierPoint&) const = default;
};

struct Contour {
  std::string id;
  std::vector<BezierPoint> points;
  bool closed = false;

  bool operator==(const Contour&) const = default;
};

// Parametric identity of a drawn shape, carried through where the shape keeps its identity and
// dropped where it is rebuilt.
struct ParametricRectangle {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ParametricRectangle&) const = default;
};
struct ParametricEllipse {
  double cx = 0, cy = 0, rx = 0, ry = 0;
  bool operator==(const ParametricEllipse&) const = default;
};
struct ParametricPolygon {
  double cx = 0, cy = 0, r = 0;
  unsigned sides = 0;
  double rotation = 0;
  bool operator==(const ParametricPolygon&) const = default;
};
struct ParametricStar {
  double cx = 0, cy = 0, rOuter = 0, rInner = 0;
  unsigned points = 0;
  double rotation = 0;
  bool operator==(const ParametricStar&) const = default;
};
struct ParametricText {
  bool operator==(const ParametricText&) const = default;
};

using ParametricMetadata = std::variant<ParametricRectangle, ParametricEllipse, ParametricPolygon,
                                        ParametricStar, ParametricText>;

struct CompoundPath {
  std::vector<Contour> contours;
  std::optional<ParametricMetadata> parametric;

  bool operator==(const CompoundPath&) const = default;
};

// The two rails of an offset: left (a) and right (b) of the path direction.
struct OffsetRails {
  Polyline a;
  Polyline b;
};

}  // namespace fennorbeck::core
