// Stroke-style reading of a filled outline: the pen strokes a letter painter would draw (centre
// line, half widths, closed flag), the junctions where they meet and the part of the area each
// stroke owns. Input rings are in normalised units (a glyph about 150 across): the fixed
// distances of the analysis (chord margins, crossing gaps, stroke-shape radius) are tuned there.
// The analysis is a pure function and never throws on geometry: odd input gives fewer strokes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fennorbeck/core/skeleton.hpp"
#include "fennorbeck/core/types.hpp"

namespace fennorbeck::lettering {

using core::Point;
using core::Polyline;
using core::Ring;
using core::Rings;

// ---- records --------------------------------------------------------------------------------

struct FeatureTangents {
  Point a_point, a_dir;  // side A: from the run's start, backwards along the ring
  Point b_point, b_dir;  // side B: from the run's end, forwards
};

// A tip (sign +1) or notch (sign -1) of the outline, with the run of ring points it covers.
struct OutlineFeature {
  uint32_t ring = 0;
  uint32_t start = 0, end = 0, mid = 0;
  uint32_t global_index = 0;
  Point point;
  Point centre;
  double radius = 0;
  int32_t sign = 1;
  std::optional<FeatureTangents> tangents;
  uint8_t whole_ring = 1;
  std::vector<uint32_t> run;
  std::vector<uint32_t> side_a, side_b;  // both start at this feature and run away from it
};

// What one junction arm sees, as wedges (angular mode) or as bit masks of visibility polygons.
struct Visibility {
  static constexpr int kMaskSize = 512;
  int mode = 0;  // 1 = raster masks, otherwise angular wedges
  double origin_x = 0, origin_y = 0, scale = 1;
  std::vector<std::vector<uint64_t>> masks;  // one bit per pixel, row-major; empty = no mask
  std::vector<Point> viewpoints;             // per region, where its polygon is cast from
  Point centre;
  std::vector<std::pair<double, double>> intervals;  // [a, b] in [0, 2pi), wraps when a > b
  std::vector<std::vector<std::size_t>> arms;        // node paths from the junction, by angle
  std::vector<std::size_t> arm_branches;             // branch id of each sorted arm
  std::vector<double> arm_angles;
};

struct BranchEnd {
  std::size_t node = 0;
  std::optional<std::size_t> tip_feature;
};

struct StrokeAssignment {
  std::map<std::size_t, std::size_t> point_owner;  // global point id -> feature index
  std::map<std::size_t, std::size_t> tip_nodes;    // skeleton node -> convex feature
  std::vector<std::vector<std::size_t>> branches;  // node paths between nodes of degree != 2
  std::vector<std::array<BranchEnd, 2>> branch_ends;
  std::map<std::size_t, std::vector<std::size_t>> junction_arms;  // node -> branch ids
  std::map<std::size_t, Visibility> visibility;                  // node -> its visibility
  std::map<std::size_t, std::vector<std::size_t>> notch_nodes;   // concave feature -> nodes
  std::map<std::size_t, std::vector<std::vector<std::size_t>>> notch_paths;
};

struct Split {
  std::size_t a = 0, b = 0;  // feature indices, a < b
  Point p, q;                // the shortened chord
  std::vector<std::size_t> crossed;  // crossed skeleton-A branch ids
  Point direction;
  double score = 0;
  std::optional<std::size_t> junction;  // the junction node whose regions hold both notches
  std::size_t group = 0;
};

struct SplitResult {
  std::vector<std::size_t> corner_nodes;  // concave feature indices
  std::map<std::pair<std::size_t, std::size_t>, Split> records;
  std::vector<Split> taken;
};

struct StrokeSample {
  double x = 0, y = 0, half_width = 0, weight = 1;
  std::size_t node = 0;
};

struct JunctionArm {
  std::size_t branch = 0;
  StrokeSample end;
  Point direction;  // away from the junction
};

struct StrokeJunction {
  std::string kind;  // "T", "Y", "elbow", "crossing", "blunt", "null"
  std::size_t node = 0;
  std::vector<std::size_t> nodes;  // every skeleton junction node the reading covers
  Point centre;
  std::array<std::optional<JunctionArm>, 4> arms;  // a crossing has four
  std::array<double, 3> weights{0, 0, 0};          // "null": per arm slot
  std::vector<std::size_t> branches;
  std::vector<std::size_t> features;
};

// Where a stroke running on through a junction passes arms that end there: its centre line is
// smoothed round `at`, out to where it is 3 steps clear of the references' samples.
struct SmoothingPlace {
  Point at;
  std::vector<std::size_t> branches;    // the running stroke's branches at the junction
  std::vector<std::size_t> references;  // the branches that end there
};

struct StrokeGraph {
  std::map<std::size_t, std::vector<StrokeSample>> vertices;  // branch id -> samples
  std::map<std::size_t, std::set<std::size_t>> links;
  std::vector<StrokeJunction> junctions;
  std::vector<SmoothingPlace> smoothing;

  void link(std::size_t a, std::size_t b);
  void unlink(std::size_t a, std::size_t b);
  std::set<std::size_t> component(std::size_t branch) const;
};

struct LetterStroke {
  Polyline centre;
  std::vector<double> half_widths;
  std::vector<uint32_t> branch_order;
  std::vector<Point> repair_points;
  int32_t repair_rounds = 0;
  uint8_t closed = 0;
};

struct StrokeAnalysis {
  Rings rings;
  core::StrokeSkeleton skeleton;
  std::vector<OutlineFeature> features;
  StrokeAssignment assignment;
  SplitResult splits;
  StrokeGraph graph;
  std::vector<LetterStroke> strokes;
  std::vector<Rings> stroke_regions;  // one ring list per stroke (rings not closed-repeated)
};

// ---- entry point ----------------------------------------------------------------------------

StrokeAnalysis glyph_outline_to_strokes(const Rings& rings);

// ---- stages (called in this order by the entry point) ---------------------------------------

// Skeleton modes: 0 = all rings, chains outside the filled area pruned; 1 = all rings, chains
// inside pruned; 2 = one ring or open run alone, nothing pruned by side.
core::StrokeSkeleton strokestyle_skeleton(const Rings& rings, int mode, bool closed = true);

// Features of one ring (closed) or open run, in skeleton node order. `skeleton`, when given, is
// the ring's own skeleton in mode 2, already built.
std::vector<OutlineFeature> find_features(const Ring& points, bool closed, uint8_t whole_ring,
                                          const core::StrokeSkeleton* skeleton = nullptr);
// All features of one ring: found, refined, filtered by size, widened and given tangents.
std::vector<OutlineFeature> ring_features(const Ring& ring, uint32_t ring_index, double min_extent,
                                          const core::StrokeSkeleton* skeleton = nullptr);
// Widens the runs of round notches (concave features, radius in (meanSeg, 9 meanSeg]) over the
// ring points on their disc's circle, up to their neighbours' runs, when the widened run is a
// clean arc of at most half the circle. Features in ring order.
void widen_round_notches(std::vector<OutlineFeature>& features, const Ring& ring);
// True when candidate c repeats feature f (same sign, not larger, discs overlapping > 98 %).
bool features_coincide(const OutlineFeature& c, const OutlineFeature& f);
// Unit directions along the points, one per point, from a Douglas-Peucker simplification.
std::vector<Point> tangent_directions(const Polyline& points, double tolerance);

StrokeAssignment assign_branches(const core::StrokeSkeleton& skeleton,
                                 const std::vector<OutlineFeature>& features, const Rings& rings);

// Raster transform of the visibility masks for an outline bounding box.
struct RasterTransform {
  double origin_x = 0, origin_y = 0, scale = 1;
};
RasterTransform visibility_transform(double min_x, double min_y, double max_x, double max_y);
// Visibility polygon from a viewpoint, by ray casting against the ring segments.
Polyline visibility_polygon(Point viewpoint, const Rings& rings);
// Casts and fills the masks of a raster-mode visibility (once; 32 KB per region). Built on
// demand: most junctions are never asked about.
void build_visibility_masks(Visibility& v, const Rings& rings);
bool angle_in_interval(double theta, double a, double b);
bool contains(const Visibility& v, Point p, std::size_t region);
std::optional<std::size_t> region_of(const Visibility& v, Point p);
std::optional<std::size_t> arm_of(const Visibility& v, const OutlineFeature& f);

Point opening_direction(const OutlineFeature& f);
// Outline detour of the skeleton path u -> v (100 for u == v, 120 when no run fits).
double detour_ratio(const core::StrokeSkeleton& skeleton, const Rings& rings, std::size_t u,
                    std::size_t v);
// Distinct crossings (1e-6 apart) of segment ab with a polyline.
std::size_t crossing_count(Point a, Point b, const Polyline& line);
// Skeleton-A rule: given how often each crossed branch is crossed, whether the chord is a split.
bool split_crossings_accepted(const std::vector<std::pair<std::size_t, bool>>& counts_closed);
SplitResult find_splits(const std::vector<OutlineFeature>& features,
                        const core::StrokeSkeleton& skel_a, const core::StrokeSkeleton& skel_b,
                        const Rings& rings, const StrokeAssignment& assignment, double step);

double continuation_score(Point p, Point dp, Point q, Point dq, double sigma);
StrokeGraph build_stroke_graph(const core::StrokeSkeleton& skeleton,
                               const StrokeAssignment& assignment);
// Crossing candidates from pairs of taken splits that face each other across the skeleton
// (directions' dot below -0.5; chords trimmed by 1.0 apart; different junction groups; crossed
// paths not starting alike), scored by the product of the continuation scores of their notches'
// outline sides paired across the crossing; at least 0.15, best first (stable).
struct CrossingCandidate {
  std::size_t first = 0, second = 0;  // indices into the taken splits
  double product = 0;
};
std::vector<CrossingCandidate> crossing_candidates(const core::StrokeSkeleton& skeleton,
                                                   const std::vector<OutlineFeature>& features,
                                                   const StrokeAssignment& assignment,
                                                   const SplitResult& splits, const Rings& rings,
                                                   double sigma);
// Crossings from split-pair candidates, then from four-armed junction clusters whose opposite
// arms continue into each other.
void resolve_crossings(const core::StrokeSkeleton& skeleton,
                       const std::vector<OutlineFeature>& features,
                       const StrokeAssignment& assignment, const SplitResult& splits,
                       StrokeGraph& graph, double largest_radius, double step, const Rings& rings);

// A "T" reading needs every arm's detour ratio at least 1.45.
bool t_reading_allowed(const std::vector<double>& arm_detours);
// "null" weights: arm scores normalised to sum 1, all zero when the sum is not positive.
std::array<double, 3> null_weights(const std::array<double, 3>& best_scores);
// Corner of an "elbow" between arm ends a and b. seg_* are the directions of the arms' first
// segments and tan_* their first tangents, all pointing away from the junction: the segments'
// lines meet at the corner when they make an angle of 20 to 160 degrees, the tangent lines
// otherwise; none when the lines are parallel or meet behind an end.
std::optional<Point> elbow_corner(Point a, Point seg_a, Point tan_a, Point b, Point seg_b,
                                  Point tan_b);
// Round robin over hypothesis scores: index of the kept one (later wins ties, NaN counts 0).
std::size_t round_robin_choice(const std::vector<double>& scores);
double kind_factor(const std::string& kind);
// Arm score of notch f at a junction node (centre, inscribed radius): how squarely the notch
// opens onto the node and how near it lies, per square root of max(step, f's radius).
double arm_score(const OutlineFeature& f, Point node, double node_radius, double step);
// What a junction reading is judged by.
struct HypothesisScore {
  std::string kind;
  double coverage = 1;  // share of its stroke discs inside the junction's discs before reading
  double prior_t = 1, prior_other = 1;
  double arm = 0;           // geometric mean of its arms' best notch arm scores
  double continuation = 1;  // of the arm ends it links
};
// Round robin: each pair shares out by kind factor x coverage, times the prior and arm score
// unless one is "null" or "blunt", and the continuation when both are "T". Index of the
// largest total; later wins ties, NaN counts 0.
std::size_t choose_hypothesis(const std::vector<HypothesisScore>& hypotheses);
// The junction's priors {for "T", for the other readings} from its arms' samples: thinnest over
// thickest mean half width, shortest over longest length (1e-5 added below); 0.999 and 0.001
// when no arm has two samples.
std::array<double, 2> junction_priors(const std::vector<std::vector<StrokeSample>>& arms);
// Puts every sample between the first and the last on the straight line between them, position
// and half width interpolated by sample index.
void straighten_samples(std::vector<StrokeSample>& samples);
void resolve_junctions(const core::StrokeSkeleton& skeleton,
                       const std::vector<OutlineFeature>& features,
                       const StrokeAssignment& assignment, const SplitResult& splits,
                       StrokeGraph& graph, const Rings& rings, double step);

// Branch order of one group: exact subset search for 3..12 branches, a nearest walk beyond.
std::vector<std::pair<std::size_t, bool>> order_branches(
    const std::vector<std::size_t>& group, const StrokeGraph& graph);
std::vector<LetterStroke> build_strokes(const StrokeGraph& graph, const Rings& rings, double step);
// Pulls back centre-line excursions outside the letter onto the outline (at most 8 rounds; each
// excursion and its outline run at most 24 steps long, all runs together at most 48 steps,
// else the stroke is left as it was).
void repair_excursions(LetterStroke& stroke, const Rings& rings, double step);
// Smooths the centre line round the point nearest `at`: from the first points 3 steps clear of
// the reference polylines (searched every half step, at most 16 steps out, 0.05 steps short of
// the ends), widened by 5 steps each way, resampled at `step` and corner-cut twice.
void smooth_centre_line(LetterStroke& stroke, Point at, const std::vector<Polyline>& references,
                        double step);
// Stable sort by round((min x + min y) * 1000) / 1000, then centre-line point count.
void sort_strokes(std::vector<LetterStroke>& strokes);

std::vector<Rings> stroke_regions(const std::vector<LetterStroke>& strokes,
                                  const std::vector<StrokeJunction>& junctions, const Rings& rings,
                                  double step);
// Points welded at 1e-6: both coordinates rounded half away from zero to a multiple of 1e-6.
std::pair<int64_t, int64_t> weld_key(Point p);
// Bounded faces of a planar segment arrangement (rings counter-clockwise, area > 1e-9).
Rings planar_faces(const std::vector<std::pair<Point, Point>>& segments);

// ---- raster ---------------------------------------------------------------------------------

// A bit mask painted with sample discs (radius max(1, scale * half width) pixels).
struct DiscRaster {
  double x0 = 0, y0 = 0, scale = 1;
  int width = 256, height = 256;
  std::vector<uint64_t> bits;
  DiscRaster(double x0, double y0, double scale, int width, int height);
  void paint(double x, double y, double half_width);
  // Sets every pixel whose centre lies inside the rings (even-odd).
  void fill(const Rings& rings);
  bool get(int col, int row) const;
  std::size_t count() const;
  std::size_t count_and(const DiscRaster& other) const;
};

// ---- helpers used by the satin and digitizing libraries -------------------------------------

enum class RingOp { Intersection, Union, Difference, Xor };

double ring_signed_area(const Ring& ring);
double ring_list_area(const Rings& rings);
// Even-odd overlay of two ring lists; result rings do not repeat their first point.
Rings overlay_ring_lists(const Rings& a, const Rings& b, RingOp op);
// Non-zero union of one ring list with itself: removes self-overlaps and repeated edges.
Rings clean_ring_list(const Rings& rings);
std::vector<double> divide_values_by(std::vector<double> values, double divisor);
double sum_values(const std::vector<double>& values);
int64_t positive_mod(int64_t a, int64_t n);
int winding_number(Point p, const Rings& rings);
bool point_in_rings(Point p, const Rings& rings);  // non-zero rule
double distance_to_polylines(Point p, const std::vector<Polyline>& lines);
// Squared distance from p to segment ab; a segment of squared length under 1e-9 counts as its
// start point.
double squared_segment_distance(Point p, Point a, Point b);
std::optional<Point> segment_intersection(Point a, Point b, Point c, Point d);
Polyline corner_cutting(const Polyline& points, int rounds);
Point unit_vector(Point v);
double signed_angle(Point a, Point b);
bool left_of(Point p, Point a, Point b);
std::pair<Point, Point> shortened_chord(Point p, Point q, double margin);
// Sort helper: stable order by key, NaN keys last.
std::vector<std::size_t> stable_order_by(const std::vector<double>& keys, bool descending = false);

// Outline flattening for the font reader's curve callbacks: n points per segment, t = k/n.
void flatten_quadratic(Polyline& contour, Point control, Point to, int n);
void flatten_cubic(Polyline& contour, Point c1, Point c2, Point to, int n);

}  // namespace fennorbeck::lettering
