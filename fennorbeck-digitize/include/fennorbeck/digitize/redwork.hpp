// Redwork routing: line art (SVG text or a strokes JSON text) turned into a few continuous
// stitch paths. Strokes become a graph (ends snapped, T-junctions and crossings cut, twigs and
// specks pruned, small gaps bridged); every connected part is walked as an Euler circuit, every
// line twice ("double") or once with short retraces and jumps ("single").
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fennorbeck/stitch/error.hpp"

namespace fennorbeck::digitize {

struct RedworkPoint {
  double x = 0;
  double y = 0;
};

struct RedworkParams {
  double width_mm = 100;
  double join_mm = 0.3;
  double bridge_mm = 2.5;
  double min_twig_mm = 1.0;
  double min_detail_mm = 3.0;
  double max_retrace_mm = 15.0;
  bool double_pass = true;
  std::optional<RedworkPoint> start;  // mm, y up
  std::optional<RedworkPoint> entry;  // mm, y up
};

// One stroke of the drawing, in drawing units.
struct RedworkStroke {
  std::vector<RedworkPoint> points;
  bool closed = false;
  std::optional<double> satin_mm;  // kept only when finite and > 0
  std::uint32_t satin_group = 0;
  std::optional<std::uint32_t> run_group;
};

struct RedworkDrawing {
  double width = 0;
  double height = 0;
  std::vector<RedworkStroke> strokes;
};

enum class RedworkPieceKind { Running, Satin, Styled };

struct RedworkPiece {
  RedworkPieceKind kind = RedworkPieceKind::Running;
  double width_mm = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  std::optional<std::size_t> stroke;
  bool lock_start = false;
  bool lock_end = false;
};

struct RedworkPath {
  std::vector<RedworkPoint> points;  // mm, y up
  std::vector<std::size_t> anchors;
  double length_mm = 0;
  double retraced_mm = 0;
  std::size_t component = 0;
  std::vector<RedworkPiece> pieces;
};

struct RedworkStats {
  std::size_t strokes_in = 0;
  std::size_t crossings = 0;
  std::size_t pruned = 0;
  double pruned_mm = 0;
  std::size_t bridges = 0;
  double bridged_mm = 0;
  std::size_t components = 0;
  std::size_t paths = 0;
  std::size_t jumps = 0;
  double jump_mm = 0;
  double line_mm = 0;
  double stitched_mm = 0;
  double retraced_mm = 0;
  double satin_mm = 0;
};

// The stretch of an input stroke that survived as an edge. `stroke` is the index in the input
// as given; callers that also count strokes elsewhere must send only strokes that are not
// degenerate, so that both counts agree.
struct RedworkSegment {
  std::size_t stroke = 0;
  double from_mm = 0;
  double to_mm = 0;
  std::optional<double> satin_mm;
};

struct RedworkResult {
  double width_mm = 0;
  double height_mm = 0;
  std::vector<RedworkPath> paths;
  RedworkStats stats;
  std::vector<RedworkSegment> segments;
};

// Every failure; what() is the full text with its prefix ("redwork parameter error: ",
// "redwork input error: " or "redwork parse error: ").
class RedworkError : public stitch::GeneratorError {
 public:
  using stitch::GeneratorError::GeneratorError;
};

// Shortest decimal text of a number as the messages write it ("-1", "0.5", "NaN", "inf").
std::string redwork_value_text(double v);

RedworkParams read_redwork_params(std::string_view json);
void check_redwork_params(const RedworkParams& params);
RedworkDrawing read_redwork_input(std::string_view input);
RedworkDrawing read_redwork_svg(std::string_view svg);
RedworkDrawing read_redwork_strokes_json(std::string_view json);

RedworkResult route_redwork(const RedworkDrawing& drawing, const RedworkParams& params);

// The whole export: reads both texts and routes.
RedworkResult autodigitize_redwork_paths(std::string_view input, std::string_view params_json);

const char* redwork_piece_kind_name(RedworkPieceKind kind);

}  // namespace fennorbeck::digitize
