// Vector artwork import: SVG files turned into editable shapes in millimetres (y up, the
// document's top-left corner at the origin), plus the shape-building and stroke-outline steps
// that every vector importer (SVG, PDF) shares.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::core {

// A file that cannot be read at all. what() is the full user text: "Failed to parse SVG: ...".
struct SvgParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct FillSpec {
  std::string color;  // "#rrggbb", lower-case
  double opacity = 1.0;
  bool operator==(const FillSpec&) const = default;
};

// The area a stroke covers, as a fillable region.
struct StrokeOutlineRegion {
  std::vector<BezierPoint> points;
  std::vector<std::vector<BezierPoint>> holes;
  bool operator==(const StrokeOutlineRegion&) const = default;
};

struct StrokeSpec {
  std::string color;  // "#rrggbb", lower-case
  double widthMm = 0.0;
  double opacity = 1.0;
  std::string linejoin = "miter";  // "miter", "round" or "bevel"
  std::string linecap = "butt";    // "butt", "round" or "square"
  // Used by the outliner only; not part of the record sent to the front end.
  double miterLimit = 4.0;
  std::optional<std::vector<StrokeOutlineRegion>> outline;
  bool operator==(const StrokeSpec&) const = default;
};

struct SvgPathResult {
  std::vector<BezierPoint> points;  // outer contour
  bool closed = false;
  std::vector<std::vector<BezierPoint>> holes;
  std::optional<FillSpec> fill;
  std::optional<StrokeSpec> stroke;
  bool operator==(const SvgPathResult&) const = default;
};

struct SvgImportResult {
  std::vector<SvgPathResult> paths;  // document order
  double originalWidthMm = 0.0;
  double originalHeightMm = 0.0;
  std::vector<std::string> warnings;  // each text once, in the order first met
};

// Appends `text` unless it is already listed.
void add_import_warning(std::vector<std::string>& warnings, std::string_view text);

// What a `<text>` element asks to be outlined. Lengths are in the element's user units (SVG px,
// y down); (x, y) is the first glyph's anchor on the baseline, `anchor` is the text-anchor
// keyword ("start", "middle" or "end").
struct SvgTextRequest {
  std::string text;  // UTF-8, whitespace collapsed as SVG renders it
  double fontSize = 16.0;
  double x = 0.0;
  double y = 0.0;
  std::string anchor = "start";
  std::string fontFamily;
  std::string fontWeight = "normal";
  std::string fontStyle = "normal";
};

// Lays out one text element and returns its glyph outlines as closed contours in the element's
// user units (same frame as the request; filled with the nonzero rule). Contour ids are
// ignored. An empty result means the text is dropped. Supplied by the export from the lettering
// library; without one, text elements give their warning and import nothing.
using SvgTextOutliner = std::function<std::vector<Contour>(const SvgTextRequest&)>;

struct SvgImportOptions {
  bool resolveOverlaps = false;
  SvgTextOutliner textOutliner;  // empty: text is not outlined
};

// Caps that keep hostile files bounded.
inline constexpr size_t kSvgMaxInputBytes = 64u << 20;        // 64 MiB
inline constexpr int kSvgMaxXmlDepth = 256;                   // element nesting
inline constexpr size_t kSvgMaxEntityExpansion = 1u << 20;    // expanded entity bytes per file
inline constexpr size_t kSvgMaxUseInstances = 100'000;        // `use` expansions per file
inline constexpr int kSvgMaxHrefChain = 32;                   // gradient href links followed
inline constexpr size_t kSvgMaxPathPoints = 4'000'000;        // anchors over the whole file

// Throws the SvgParseError of a file over kSvgMaxInputBytes (for callers that can refuse
// before copying the bytes).
void check_svg_input_size(size_t bytes);

// Reads an SVG file. Throws SvgParseError("Failed to parse SVG: ...") only for a file that
// cannot be read; everything unsupported becomes a warning.
SvgImportResult parse_svg_bytes(std::span<const uint8_t> bytes,
                                const SvgImportOptions& options = {});

// Turns the contours of one painted path (millimetres, y up) into shapes: open contours become
// results of their own; closed contours are nested by containment, and holes assigned by the
// fill rule (even-odd: odd depth is a hole; nonzero: decided by the winding numbers of all
// contours just inside and just outside each contour, so a contour inside one running the same
// way adds nothing). Results come in the order of their leading contours. When `stroke` is
// set, each result's stroke carries its outline.
std::vector<SvgPathResult> build_svg_path_result(const std::vector<Contour>& contours,
                                                 const std::optional<FillSpec>& fill,
                                                 const std::optional<StrokeSpec>& stroke,
                                                 bool evenOdd);

// The area covered by stroking the result's contour and holes with the stroke's width, join,
// cap and miter limit, as regions with holes (millimetres).
std::vector<StrokeOutlineRegion> outline_stroke_region(const SvgPathResult& result,
                                                       const StrokeSpec& stroke);

}  // namespace fennorbeck::core
