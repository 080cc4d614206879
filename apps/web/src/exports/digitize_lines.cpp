// Line-art digitizing exports: autodigitize_redwork_paths, autodigitize_stitch_types and
// grow_shape_into.
#ifdef __EMSCRIPTEN__

#include "embind_glue.hpp"
#include "fennorbeck/digitize/growth.hpp"
#include "fennorbeck/digitize/redwork.hpp"
#include "fennorbeck/digitize/stitch_types.hpp"
#include "fennorbeck/lettering/shape_satin.hpp"
#include "fennorbeck/web/wire_decoders.hpp"
#include "fennorbeck/web/wire_encoders.hpp"
#include "val_builder.hpp"
#include "val_view.hpp"

namespace fennorbeck::web::js {

namespace {

// A text argument; a record given instead of its JSON text is read as that text.
std::string text_arg(const val& v) {
  // A string is passed on as it stands and is not quoted again, so the text {"a":1} and the object
  // {a: 1} give the same result. Undefined and null become empty text, which the digitizer
  // receives in place of JSON.
  if (v.isString()) return v.as<std::string>();
  if (v.isUndefined() || v.isNull()) return std::string();
  return val::global("JSON").call<val>("stringify", v).as<std::string>();
}

// Gives a list of [x, y] pairs, the same form as points_to_js below; it is separate because
// redwork points are a type of their own.
val point_list(ValBuilder& b, const std::vector<digitize::RedworkPoint>& points) {
  val out = b.array();
  for (const digitize::RedworkPoint& p : points) {
    val pair = b.array();
    b.push(pair, b.number(p.x));
    b.push(pair, b.number(p.y));
    b.push(out, pair);
  }
  return out;
}

val redwork_result_to_js(ValBuilder& b, const digitize::RedworkResult& r) {
  val out = b.object();
  b.set(out, "widthMm", b.number(r.width_mm));
  b.set(out, "heightMm", b.number(r.height_mm));
  val paths = b.array();
  for (const digitize::RedworkPath& p : r.paths) {
    val path = b.object();
    b.set(path, "points", point_list(b, p.points));
    val anchors = b.array();
    // Script numbers are doubles, so indexes are converted explicitly; whole numbers stay exact up
    // to 2^53.
    for (std::size_t a : p.anchors) b.push(anchors, b.number(double(a)));
    b.set(path, "anchors", anchors);
    b.set(path, "lengthMm", b.number(p.length_mm));
    b.set(path, "retracedMm", b.number(p.retraced_mm));
    b.set(path, "component", b.number(double(p.component)));
    val pieces = b.array();
    for (const digitize::RedworkPiece& pc : p.pieces) {
      val piece = b.object();
      b.set(piece, "kind", b.string(digitize::redwork_piece_kind_name(pc.kind)));
      b.set(piece, "widthMm", b.number(pc.width_mm));
      b.set(piece, "start", b.number(double(pc.start)));
      b.set(piece, "end", b.number(double(pc.end)));
      // Two ways of saying "none" are used in this record: stroke is present with null, while
      // lockStart and lockEnd are written only when true. A reader must take a missing lock key as
      // false.
      b.set(piece, "stroke", pc.stroke ? b.number(double(*pc.stroke)) : val::null());
      if (pc.lock_start) b.set(piece, "lockStart", b.boolean(true));
      if (pc.lock_end) b.set(piece, "lockEnd", b.boolean(true));
      b.push(pieces, piece);
    }
    b.set(path, "pieces", pieces);
    b.push(paths, path);
  }
  b.set(out, "paths", paths);
  const digitize::RedworkStats& s = r.stats;
  val stats = b.object();
  // Counts and lengths share one table of doubles so that a single loop writes them all. A new
  // statistic needs one more row here, and its key text is what script will see.
  const std::pair<const char*, double> fields[] = {
      {"strokesIn", double(s.strokes_in)}, {"crossings", double(s.crossings)}, {"pruned", double(s.pruned)},
      {"prunedMm", s.pruned_mm},           {"bridges", double(s.bridges)},     {"bridgedMm", s.bridged_mm},
      {"components", double(s.components)}, {"paths", double(s.paths)},       {"jumps", double(s.jumps)},
      {"jumpMm", s.jump_mm},               {"lineMm", s.line_mm},              {"stitchedMm", s.stitched_mm},
      {"retracedMm", s.retraced_mm},       {"satinMm", s.satin_mm}};
  for (const auto& [key, value] : fields) b.set(stats, key, b.number(value));
  b.set(out, "stats", stats);
  val segments = b.array();
  for (const digitize::RedworkSegment& sg : r.segments) {
    val seg = b.object();
    b.set(seg, "stroke", b.number(double(sg.stroke)));
    b.set(seg, "fromMm", b.number(sg.from_mm));
    b.set(seg, "toMm", b.number(sg.to_mm));
    // As with a piece's stroke, a segment without a satin width keeps its key and holds null,
    // which is distinct from a width of 0.
    b.set(seg, "satinMm", sg.satin_mm ? b.number(*sg.satin_mm) : val::null());
    b.push(segments, seg);
  }
  b.set(out, "segments", segments);
  return out;
}

val points_to_js(ValBuilder& b, const digitize::PointList& points) {
  val out = b.array();
  for (const digitize::Point& p : points) {
    val pair = b.array();
    b.push(pair, b.number(p.x));
    b.push(pair, b.number(p.y));
    b.push(out, pair);
  }
  return out;
}

// Serves both the strokes and the pockets of a decision, so the two lists have the same record
// form. The center, left, right and holes lists are written for every kind of stroke, and are
// empty arrays where the stroke has no such points.
val strokes_to_js(ValBuilder& b, const std::vector<digitize::StitchStroke>& strokes) {
  val out = b.array();
  for (const digitize::StitchStroke& s : strokes) {
    val st = b.object();
    b.set(st, "kind", b.string(digitize::stroke_kind_name(s.kind)));
    b.set(st, "center", points_to_js(b, s.center));
    b.set(st, "left", points_to_js(b, s.left));
    b.set(st, "right", points_to_js(b, s.right));
    b.set(st, "closed", b.boolean(s.closed));
    val holes = b.array();
    for (const digitize::PointList& h : s.holes) b.push(holes, points_to_js(b, h));
    b.set(st, "holes", holes);
    b.set(st, "widthMm", b.number(s.width_mm));
    b.set(st, "lengthMm", b.number(s.length_mm));
    b.push(out, st);
  }
  return out;
}

// Each decision becomes one record, in the order the digitizer returned them. No key here is
// optional, so script can read each of them without a test.
val decisions_to_js(ValBuilder& b, const std::vector<digitize::StitchTypeDecision>& decisions) {
  val out = b.array();
  for (const digitize::StitchTypeDecision& d : decisions) {
    val r = b.object();
    b.set(r, "kind", b.string(digitize::stitch_kind_name(d.kind)));
    b.set(r, "reason", b.string(d.reason));
    b.set(r, "widthMm", b.number(d.width_mm));
    b.set(r, "widestMm", b.number(d.widest_mm));
    b.set(r, "meanWidthMm", b.number(d.mean_width_mm));
    b.set(r, "ratio", b.number(d.ratio));
    b.set(r, "thinShare", b.number(d.thin_share));
    b.set(r, "holes", b.number(double(d.holes)));
    b.set(r, "pieces", b.number(double(d.pieces)));
    b.set(r, "crossing", b.boolean(d.crossing));
    b.set(r, "strokes", strokes_to_js(b, d.strokes));
    b.set(r, "failedColumns", b.number(double(d.failed_columns)));
    b.set(r, "filledPieces", b.number(double(d.filled_pieces)));
    b.set(r, "pockets", strokes_to_js(b, d.pockets));
    b.push(out, r);
  }
  return out;
}

// The satin check reads a region with the shape-satin reader (its rails as the rung ends).
std::optional<digitize::ShapeSatinReading> read_region_as_satin(
    const digitize::PointList& outer, const std::vector<digitize::PointList>& holes) {
  // The outer ring is added first and the holes follow in their given order, so contour 0 is the
  // outline and contour i + 1 is hole i.
  std::vector<std::vector<core::BezierPoint>> contours;
  auto add = [&](const digitize::PointList& ring) {
    // The reference returned by emplace_back is valid only until the outer vector grows again.
    // That holds here because each call fills its ring completely before the next call adds
    // another.
    std::vector<core::BezierPoint>& c = contours.emplace_back();
    c.reserve(ring.size());
    // Only the position of each ring point is passed on, so no curve handles are given to the
    // reader.
    for (const core::Point& q : ring) c.push_back({q.x, q.y});
  };
  add(outer);
  for (const digitize::PointList& h : holes) add(h);
  const std::optional<lettering::ShapeReading> read = lettering::read_shape_satin(contours, {});
  // No reading is passed on as no value, which the caller can tell apart from a reading whose
  // column list is empty.
  if (!read) return std::nullopt;
  digitize::ShapeSatinReading out;
  for (const lettering::SatinColumn& col : read->columns) {
    digitize::ShapeSatinReading::Column& c = out.columns.emplace_back();
    c.closed = col.closed;
    // Each rung adds one point to both sides, so left and right have equal length and the same
    // index gives the two ends of one rung: three rungs give three left and three right points.
    // Code that changes this loop must keep the pairing.
    for (const lettering::Rung& r : col.rungs) c.left.push_back(r[0]), c.right.push_back(r[1]);
  }
  return out;
}

}  // namespace

EMSCRIPTEN_BINDINGS(digitize_lines) {
  emscripten::function(
      "autodigitize_stitch_types", +[](val regionsJson, val paramsJson) {
        return guarded([&] {
          // The satin reader is handed over as a function, so the digitizer gets its readings
          // through this file, which joins it to the lettering code. The order in which the two
          // text arguments are converted is not fixed by the language.
          const auto decisions =
              digitize::autodigitize_stitch_types(text_arg(regionsJson), text_arg(paramsJson),
                                                  read_region_as_satin);
          ValBuilder builder;
          return decisions_to_js(builder, decisions);
        });
      });
  emscripten::function(
      "grow_shape_into", +[](val shape, val into, val mm, val minWidthMm, val weldMm) {
        return guarded([&] {
          // The decoding is wrapped in a lambda so that it runs inside decode_argument, together
          // with the argument's name. The shape is decoded before the list it grows into, so a bad
          // shape is met first.
          const auto s =
              decode_argument("shape", [&] { return compound_path_from_js(ValView(shape)); });
          const auto others =
              decode_argument("into", [&] { return compound_paths_from_js(ValView(into)); });
          // The three numbers are converted as arguments of one call, in an order the language
          // leaves open, so with several of them wrong it is not settled which one is reported.
          const auto result = digitize::grow_shape_into(s, others, number_arg(mm),
                                                        number_arg(minWidthMm), number_arg(weldMm));
          ValBuilder builder;
          return compound_paths_to_js(builder, result);
        });
      });
  emscripten::function(
      "autodigitize_redwork_paths", +[](val input, val paramsJson) {
        return guarded([&] {
          // Both arguments may be JSON text or plain records, since text_arg turns a record into
          // text. The builder is created only after the digitizer has returned.
          const auto result =
              digitize::autodigitize_redwork_paths(text_arg(input), text_arg(paramsJson));
          ValBuilder builder;
          return redwork_result_to_js(builder, result);
        });
      });
}

}  // namespace fennorbeck::web::js

#endif
