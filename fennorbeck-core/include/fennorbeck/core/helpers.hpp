// Polyline and ring helpers shared by the engine's shape analysis (stroke style, satin
// readings, stitch-type decisions, skeletons). Units are the caller's.
#pragma once

#include <cstddef>
#include <vector>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::core {

// Even-odd crossing test; the ring's closing edge is implied. Points on a left or bottom edge
// count as inside, on a right or top edge as outside.
bool point_in_ring(Point p, const Ring& ring);

// The ring without non-finite points, repeated points and a repeated closing point.
Ring open_ring(const Ring& ring);

// True when p lies inside an odd number of the rings.
bool ring_containment_count(Point p, const Rings& rings);

double point_segment_distance(Point p, Point a, Point b);

// Cumulative lengths, one per point, starting at 0.
std::vector<double> polyline_arc_lengths(const Polyline& points);
// As polyline_arc_lengths, with the closing segment's length appended when closed.
std::vector<double> ring_arc_lengths(const Polyline& points, bool closed);

// Indices of the points Douglas–Peucker keeps: a point is kept when it is strictly farther
// than the tolerance from its span's chord.
std::vector<size_t> simplify_polyline_dp(const Polyline& points, double tolerance);
// Every ring simplified by Douglas–Peucker at 0.3.
Rings simplify_ring_list(const Rings& rings);

// Indices of the points Visvalingam–Whyatt keeps: the vertex with the smallest triangle area
// is dropped while that area is below the threshold; the end points always stay.
std::vector<size_t> simplify_polyline_vw(const Polyline& points, double area_threshold);

// Points at equal arc spacing (a whole number of pieces, as close to the spacing as rounding
// allows). Throws GeometryError for a spacing that is not positive and finite, or one that
// would need more than ten million points.
Polyline resample_polyline_uniform(const Polyline& points, double spacing, bool closed);

// Appends the points at arc distances total * i / n for i in [0, count) along a polyline with
// the given cumulative lengths.
void push_uniform_distances(const Polyline& points, const std::vector<double>& cumulative,
                            double total, size_t n, size_t count, Polyline& out);

// Lens area of two discs.
double circle_intersection_area(Point c1, double r1, Point c2, double r2);

// Connected components of an undirected graph given as adjacency lists, each listed in
// depth-first order, components ordered by their smallest node.
std::vector<std::vector<size_t>> graph_connected_components(
    const std::vector<std::vector<size_t>>& adjacency);

// Fresnel integrals normalised so that the tangent angle at t is t².
void fresnel(double t, double& c, double& s);

// n points of an Euler spiral from p0 to p1 whose end directions follow t0 and t1.
Polyline fit_clothoid(Point p0, Point t0, Point p1, Point t1, size_t n);

// Least-squares cubic Bezier through the points: end points fixed, inner control points
// fitted on chord-length parameters refined by Newton steps.
struct CubicFit {
  Point p0, p1, p2, p3;
  double max_error = 0;
};
CubicFit fit_cubic_bezier(const Polyline& points);

// A chain of cubics within the tolerance of the points, split where the error is largest.
// Each cubic is 4 points; consecutive cubics share their end point.
std::vector<CubicFit> fit_bezier_spline(const Polyline& points, double tolerance);

}  // namespace fennorbeck::core
