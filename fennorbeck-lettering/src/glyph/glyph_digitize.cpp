/*
 * Digitizes one glyph of a font face into a JSON record of embroidery objects, and indexes a
 * face's names, style and contour-bearing glyphs. Font bytes are opened as a face and the glyph's
 * outline is read from it. The satin route flattens and normalises that outline, reads columns
 * from it and scales their rungs back to font units; the tatami route groups the contours into
 * fills with holes. A satin request falls back to tatami when no column results or coverage is
 * under the caller's minimum. Either way a GlyphRecord is printed as text and embedded as a string
 * in the result JSON.
 */
#include "fennorbeck/lettering/glyph_digitize.hpp"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/lettering/glyph_contours.hpp"
#include "fennorbeck/lettering/satin_columns.hpp"

namespace fennorbeck::lettering {
namespace {

// Outline length, in points at 1.0 apart on a glyph 150 tall, up to which a glyph is read as
// satin. Reading grows faster than linearly with it; real letters stay well below (a bold "W" is
// about 1,500), so longer outlines (ornaments many times wider than tall) yield no columns.
constexpr double kMaxSatinGlyphPoints = 6000;

// Shifts bind tighter than the bitwise or, so each lead byte is its marker plus the top bits.
// U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
std::string utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18), out += char(0x80 | (c >> 12 & 0x3F));
      out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Builds the character table of the whole face to pick one entry. A gid past its end gives an
// empty string, which the record writer turns into an absent "chars" key.
std::u32string chars_of(const FontFace& face, std::uint32_t gid) {
  auto all = glyph_chars(face, gid);
  if (gid >= all.size()) return {};
  return std::u32string(all[gid].begin(), all[gid].end());
}

// Opens the face for its outlines, with the parser's message behind "font parse: ".
std::unique_ptr<FontFace> open_face(std::span<const std::uint8_t> bytes, std::uint32_t face) {
  try {
    return std::make_unique<FontFace>(bytes, face);
  } catch (const FontError& e) {
    throw GlyphError(std::string("font parse: ") + e.what());
  }
}

// The glyph's outline; empty when it has none or the reader cannot decode it.
std::vector<OutlineCommand> outline_of(const FontFace& face, std::uint32_t gid) {
  // An out-of-range gid ends up the same as an undecodable one: callers see an empty outline and
  // report "no outline for gid".
  if (gid >= face.glyph_count()) return {};
  try {
    return face.outline(gid);
  } catch (const FontError&) {
    return {};
  }
}

int contour_count(const std::vector<OutlineCommand>& outline) {
  int n = 0;
  for (const OutlineCommand& c : outline) n += c.kind == OutlineCommand::Move;
  return n;
}

// --- glyph record text -------------------------------------------------------------------------

// Writes the record's own indented layout. Depth counts containers from the root (1); members of
// a container at depth d are indented 2·d spaces, its closing bracket 2·(d-1); containers at
// depth 8 or more stay on one line.
class RecordWriter {
 public:
  // Public because numbers and booleans are appended to it directly after key(); only strings need
  // the escaping that text() does.
  std::string out;

  void key(std::string_view k) {
    out += nlohmann::json(std::string(k)).dump();
    out += ": ";
  }
  void text(std::string_view s) { out += nlohmann::json(std::string(s)).dump(); }

  // Opens a container at `depth`; `next()` before each element, `close()` after.
  void open(char bracket, int depth) {
    // No line break is written here. The first next() does that, so a container without elements
    // closes as "[]" or "{}".
    out += bracket;
    stack_.push_back({depth, 0});
  }
  void next() {
    Frame& f = stack_.back();
    // The count is raised on every call but tested before the increment, so the first element gets
    // no comma.
    if (f.count++) out += ',';
    if (f.depth >= 8) {
      if (f.count > 1) out += ' ';
      return;
    }
    newline(f.depth);
  }
  // The bracket lines up with the line that opened the container, one level out from its members.
  // Inline and empty containers skip the break.
  void close(char bracket) {
    const Frame f = stack_.back();
    stack_.pop_back();
    if (f.count && f.depth < 8) newline(f.depth - 1);
    out += bracket;
  }
  // Needs an open container; the stack is empty before the first open() and after the last
  // close().
  int depth() const { return stack_.back().depth; }

  void point(double x, double y) {
    open('{', depth() + 1);
    next(), key("x"), out += glyph_number(x);
    next(), key("y"), out += glyph_number(y);
    close('}');
  }
  // Contour points land at depth 8 (record 1, objects 2, object 3, shape 4, contours 5, contour 6,
  // points 7), so each takes one line, and its handles nest inline at depth 9. Adding a level
  // above would change the whole layout.
  void bezier(const core::BezierPoint& p) {
    open('{', depth() + 1);
    next(), key("x"), out += glyph_number(p.x);
    next(), key("y"), out += glyph_number(p.y);
    // The comma chain is a single statement, so the condition guards all of it; a missing handle
    // leaves no key behind.
    if (p.handleIn) next(), key("handleIn"), point(p.handleIn->x, p.handleIn->y);
    if (p.handleOut) next(), key("handleOut"), point(p.handleOut->x, p.handleOut->y);
    close('}');
  }

 private:
  struct Frame {
    int depth, count;
  };
  void newline(int level) {
    out += '\n';
    out.append(std::size_t(2 * level), ' ');
  }
  std::vector<Frame> stack_;
};

void write_object(RecordWriter& w, const GlyphObject& o) {
  // Read before the object is opened, so d is the object's own depth: 3 inside the record's
  // "objects" list. The depths below are offsets from it and must match the real nesting, or
  // indentation and the inline cutoff shift.
  const int d = w.depth() + 1;
  w.open('{', d);
  w.next(), w.key("shape"), w.open('{', d + 1);
  w.next(), w.key("contours"), w.open('[', d + 2);
  for (const GlyphContour& c : o.contours) {
    w.next(), w.open('{', d + 3);
    w.next(), w.key("id"), w.text(c.id);
    w.next(), w.key("points"), w.open('[', d + 4);
    for (const core::BezierPoint& p : c.points) w.next(), w.bezier(p);
    w.close(']');
    w.next(), w.key("closed"), w.out += c.closed ? "true" : "false";
    w.close('}');
  }
  w.close(']');
  if (o.parametric) {
    const SatinParametric& p = *o.parametric;
    w.next(), w.key("parametric"), w.open('{', d + 2);
    w.next(), w.key("kind"), w.text("satin_column");
    w.next(), w.key("leftRailContourId"), w.text(p.leftRailContourId);
    w.next(), w.key("rightRailContourId"), w.text(p.rightRailContourId);
    w.next(), w.key("rungs"), w.open('[', d + 3);
    for (const auto& rung : p.rungs) {
      w.next(), w.open('[', d + 4);
      for (const core::Point& q : rung) w.next(), w.point(q.x, q.y);
      w.close(']');
    }
    w.close(']');
    w.next(), w.key("closed"), w.out += p.closed ? "true" : "false";
    w.close('}');
  }
  w.close('}');
  w.next(), w.key("fillParams"), w.open('{', d + 1);
  w.next(), w.key("fillType"), w.text(o.fillType);
  if (o.angle) w.next(), w.key("angle"), w.out += glyph_number(*o.angle);
  w.close('}');
  w.close('}');
}

// --- satin -------------------------------------------------------------------------------------

struct SatinOutcome {
  std::vector<GlyphObject> objects;
  // Share of the kept rings' raster cells lying under some column quad, from 0 to 1.
  double coverage = 0;
  // A fold is a pair of neighbouring rungs that properly cross each other.
  int folds = 0, rungs = 0;
};

// Points of the outline with every curve cut into 16 straight pieces, one ring per contour.
std::vector<core::Polyline> flatten16(const std::vector<OutlineCommand>& outline) {
  std::vector<core::Polyline> rings;
  // The pen position: a curve command stores its control points and end but not its start.
  core::Point at{};
  for (const OutlineCommand& c : outline) {
    const core::Point e = c.kind == OutlineCommand::Quad    ? core::Point{c.p[1][0], c.p[1][1]}
                          : c.kind == OutlineCommand::Cubic ? core::Point{c.p[2][0], c.p[2][1]}
                                                            : core::Point{c.p[0][0], c.p[0][1]};
    // A drawing command that comes before any Move starts a ring at its own end point, so
    // rings.back() always exists below.
    if (c.kind == OutlineCommand::Move || rings.empty()) {
      rings.emplace_back();
      rings.back().push_back(e);
      at = e;
      continue;
    }
    if (c.kind == OutlineCommand::Line) {
      rings.back().push_back(e);
    } else {
      const core::Point c1{c.p[0][0], c.p[0][1]};
      const core::Point c2 = c.kind == OutlineCommand::Cubic ? core::Point{c.p[1][0], c.p[1][1]} : c1;
      // Starts at 1 because the previous command already stored the curve's start. At k = 16, u is
      // 0 and the point is the end itself; at k = 8 a quadratic weighs its points 0.25, 0.5 and
      // 0.25.
      for (int k = 1; k <= 16; ++k) {
        const double t = k / 16.0, u = 1 - t;
        rings.back().push_back(c.kind == OutlineCommand::Quad
                                   ? at * (u * u) + c1 * (2 * u * t) + e * (t * t)
                                   : at * (u * u * u) + c1 * (3 * u * u * t) +
                                         c2 * (3 * u * t * t) + e * (t * t * t));
      }
    }
    at = e;
  }
  return rings;
}

// Signed shoelace area, positive for counter-clockwise with y up. The index wraps to add the
// closing edge, so the ring must not rely on a repeated first point. An empty ring gives 0.
double ring_area(const core::Polyline& r) {
  double twice = 0;
  for (std::size_t i = 0, n = r.size(); i < n; ++i) twice += core::cross(r[i], r[(i + 1) % n]);
  return twice / 2;
}

// The satin digitizing: the outline normalised to 150 tall, grouped into regions (outer rings
// counter-clockwise, holes clockwise), resampled at 1.0 and read into columns.
SatinOutcome satin_glyph(const std::vector<OutlineCommand>& outline) {
  if (contour_count(outline) == 0) throw GlyphError("empty glyph");
  const std::vector<core::Polyline> rings = flatten16(outline);
  double lo = INFINITY, hi = -INFINITY;
  for (const auto& r : rings)
    for (core::Point p : r) lo = std::min(lo, p.y), hi = std::max(hi, p.y);
  // Written as a negated comparison so that a NaN height is refused too; the division below needs
  // a positive height.
  if (!(hi - lo > 0)) throw GlyphError("degenerate glyph (zero height)");
  // A glyph 700 units tall gets about 0.214. Points are only multiplied, never shifted, so
  // dividing by the same factor later restores font coordinates.
  const double scale = 150 / (hi - lo);

  std::vector<BezierContour> contours;
  // Kept index for index with `contours`, since the groups returned below are indices used to look
  // up rings here.
  std::vector<core::Polyline> scaled;
  for (const auto& ring : rings) {
    core::Polyline r;
    for (core::Point p : ring) {
      p = p * scale;
      // Repeated neighbours are dropped here and a repeated closing point just after, because the
      // closing edge is implied from here on.
      if (r.empty() || !(p == r.back())) r.push_back(p);
    }
    while (r.size() > 1 && r.back() == r.front()) r.pop_back();
    BezierContour c;
    for (core::Point p : r) c.push_back({p.x, p.y, {}, {}, {}});
    contours.push_back(std::move(c));
    scaled.push_back(std::move(r));
  }
  core::Rings kept;
  double points = 0;
  for (const auto& group : glyph_hole_groups(contours)) {
    for (std::size_t k = 0; k < group.size(); ++k) {
      core::Polyline r = scaled[group[k]];
      if (r.size() < 3) continue;
      // The first index of a group is the outer ring and needs positive area; the others are holes
      // and need it negative. A hole with area +40 compares true against false and is reversed.
      if ((ring_area(r) > 0) != (k == 0)) std::reverse(r.begin(), r.end());
      double perimeter = 0;
      for (std::size_t i = 0; i < r.size(); ++i) perimeter += core::distance(r[i], r[(i + 1) % r.size()]);
      // A ring too long to analyse is still usable: it only yields no column.
      points += std::round(perimeter);
      // The total runs across rings, so once it passes the limit every later ring is kept without
      // resampling. Keeping them stops the "no usable rings" error, and the caller gets an empty
      // result it can fall back from.
      if (points > kMaxSatinGlyphPoints) {
        kept.push_back(std::move(r));
        continue;
      }
      r = core::resample_polyline_uniform(r, 1.0, true);
      // Specks are dropped: fewer than 8 resampled points, or an area of at most 1 at the 150-tall
      // size.
      if (r.size() >= 8 && std::abs(ring_area(r)) > 1.0) kept.push_back(std::move(r));
    }
  }
  if (kept.empty()) throw GlyphError("no usable rings");
  SatinOutcome out;
  if (points > kMaxSatinGlyphPoints) return out;

  const std::vector<SatinColumn> columns = glyph_satin_columns(kept);
  // Measured while rings and columns are both still at the normalised size; the division by scale
  // happens only in the copies made below.
  out.coverage = quad_coverage(kept, columns, 7.0);
  for (const SatinColumn& c : columns) {
    out.folds += count_folds(c);
    out.rungs += int(c.rungs.size());
    GlyphObject o;
    o.fillType = "satin";
    SatinParametric par;
    par.closed = c.closed;
    // Both rails receive one point per rung, so point i of each rail and rung i belong together.
    GlyphContour left{"l", {}, c.closed}, right{"r", {}, c.closed};
    for (const Rung& g : c.rungs) {
      const core::Point a = g[0] / scale, b = g[1] / scale;
      par.rungs.push_back({a, b});
      left.points.push_back({a.x, a.y, {}, {}, {}});
      right.points.push_back({b.x, b.y, {}, {}, {}});
    }
    o.contours = {std::move(left), std::move(right)};
    o.parametric = std::move(par);
    out.objects.push_back(std::move(o));
  }
  return out;
}

std::string two_decimals(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

}  // namespace

// Rounds to three decimals and drops a trailing ".0": 12.3456 becomes "12.346" and 5.0 becomes
// "5". Infinities and NaN, which JSON cannot hold, become "null".
std::string glyph_number(double v) {
  if (!std::isfinite(v)) return "null";
  double r = std::round(v * 1000) / 1000;
  // Scaling by 1000 can overflow to infinity for huge values, in which case the unrounded value is
  // kept.
  if (!std::isfinite(r)) r = v;  // beyond doubles' fraction digits already
  if (r == 0) r = 0;             // drops the sign of -0
  std::string s = nlohmann::json(r).dump();
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

std::string write_glyph_record(const GlyphRecord& record) {
  RecordWriter w;
  w.open('{', 1);
  w.next(), w.key("gid"), w.out += std::to_string(record.gid);
  if (!record.chars.empty()) w.next(), w.key("chars"), w.text(utf8(record.chars));
  w.next(), w.key("origin"), w.text(record.origin);
  w.next(), w.key("objects"), w.open('[', 2);
  for (const GlyphObject& o : record.objects) w.next(), write_object(w, o);
  w.close(']');
  w.close('}');
  // A member of a local is not moved implicitly on return, so without this the whole text would be
  // copied.
  return std::move(w.out);
}

std::string lettering_face_index(std::span<const std::uint8_t> bytes, std::uint32_t faceIndex) {
  const auto face = open_face(bytes, faceIndex);
  const FaceTables tables = read_face_tables(*face);
  if (!tables.family) throw GlyphError("font has no family name");
  if (!tables.postscriptName) throw GlyphError("font has no PostScript name");
  const auto chars = glyph_chars(*face);

  // The ordered variant keeps insertion order, where the plain json type would sort the keys.
  nlohmann::ordered_json out;
  out["family"] = *tables.family;
  out["postscriptName"] = *tables.postscriptName;
  out["unitsPerEm"] = face->units_per_em();
  nlohmann::ordered_json style;
  style["weight"] = tables.style.weight;
  // Whole widths are stored as integers so they print as 100 rather than 100.0; a width of 87.5
  // keeps its fraction.
  if (tables.style.width == std::floor(tables.style.width))
    style["width"] = int(tables.style.width);
  else
    style["width"] = tables.style.width;
  style["italic"] = tables.style.italic;
  out["style"] = std::move(style);
  // The glyph list runs to thousands of entries: written straight into the text, in the form
  // dump() gives the rest, rather than built as JSON values first.
  std::string text = out.dump();
  // The object already has members at this point, so what follows can begin with a comma.
  text.pop_back();  // the closing brace: the list and the warning follow
  text.reserve(text.size() + std::size_t(face->glyph_count()) * 16);
  text += ",\"glyphs\":[";
  bool first = true;
  for (std::uint32_t g = 0; g < face->glyph_count(); ++g) {
    // Glyphs that draw nothing, such as a space, are left out, so the listed gids can have gaps.
    if (!face->has_contours(g)) continue;
    text += first ? "{\"gid\":" : ",{\"gid\":";
    first = false;
    text += std::to_string(g);
    if (g < chars.size() && !chars[g].empty()) {
      text += ",\"chars\":";
      text += nlohmann::json(utf8(std::u32string(chars[g].begin(), chars[g].end()))).dump();
    }
    text += '}';
  }
  text += ']';
  const std::string warning = postscript_weight_warning(*tables.postscriptName, tables.style.weight);
  // An empty warning means there is none, and the key is omitted.
  if (!warning.empty()) text += ",\"nameWarning\":" + nlohmann::json(warning).dump();
  text += '}';
  return text;
}

namespace {

GlyphRecord tatami_record(const FontFace& face, std::uint32_t gid, std::u32string chars) {
  const auto outline = outline_of(face, gid);
  if (outline.empty()) throw GlyphError("no outline for gid " + std::to_string(gid));
  GlyphContourBuilder builder(1, 0, 0);
  builder.add(outline);
  GlyphRecord record;
  record.gid = gid;
  record.chars = std::move(chars);
  // Each fill path becomes its own object, with outer ring "o" and holes "h0", "h1" and so on.
  // Numbering restarts per object, so ids are unique only within one.
  for (FillPath& path : glyph_hole_rings(builder.take())) {
    GlyphObject o;
    o.fillType = "tatami";
    o.contours.push_back({"o", std::move(path.points), true});
    for (std::size_t h = 0; h < path.holes.size(); ++h)
      o.contours.push_back({"h" + std::to_string(h), std::move(path.holes[h]), true});
    record.objects.push_back(std::move(o));
  }
  return record;
}

}  // namespace

GlyphRecord tatami_glyph_record(std::span<const std::uint8_t> bytes, std::uint32_t faceIndex,
                                std::uint32_t gid) {
  const auto face = open_face(bytes, faceIndex);
  return tatami_record(*face, gid, chars_of(*face, gid));
}

std::string lettering_digitize_glyph(std::span<const std::uint8_t> bytes, std::uint32_t faceIndex,
                                     std::uint64_t gid, std::string_view method,
                                     double minCoverage) {
  // Checked before narrowing to 32 bits: 4294967301 would otherwise wrap round to gid 5.
  if (gid > 65535) throw GlyphError("gid out of range");
  const auto g = std::uint32_t(gid);
  // Characters first: a font whose cmap is refused fails before any outline work.
  const auto face = open_face(bytes, faceIndex);
  const std::u32string chars = chars_of(*face, g);
  if (method != "satin" && method != "tatami")
    throw GlyphError("unknown digitize method \"" + std::string(method) +
                     "\" (expected \"satin\" or \"tatami\")");

  nlohmann::ordered_json out;
  std::string fallback;
  if (method == "satin") {
    const auto outline = outline_of(*face, g);
    if (outline.empty()) throw GlyphError("no outline for gid " + std::to_string(g));
    // Errors thrown in here, such as a zero-height glyph, reach the caller; only a missing column
    // or low coverage leads to tatami.
    SatinOutcome satin = satin_glyph(outline);
    // Tested before coverage, because an overlong outline returns with coverage still 0 and would
    // be reported as "coverage 0.00".
    if (satin.objects.empty()) {
      fallback = "no column";
    } else if (satin.coverage < minCoverage) {
      fallback = "coverage " + two_decimals(satin.coverage);
    } else {
      GlyphRecord record{g, chars, "derived", std::move(satin.objects)};
      int rungs = 0;
      // The dereference relies on satin_glyph giving every object its parametric part.
      for (const GlyphObject& o : record.objects) rungs += int(o.parametric->rungs.size());
      out["glyphJson"] = write_glyph_record(record);
      out["method"] = "satin";
      out["coverage"] = satin.coverage;
      out["folds"] = satin.folds;
      out["columns"] = record.objects.size();
      out["rungs"] = rungs;
      return out.dump();
    }
  }
  // Reached by a tatami request and by a satin one that fell back. The outline is read again,
  // since the satin route flattens curves while this one starts from the original commands.
  GlyphRecord record = tatami_record(*face, g, chars);
  out["glyphJson"] = write_glyph_record(record);
  out["method"] = "tatami";
  out["folds"] = 0;
  out["columns"] = 0;
  out["rungs"] = 0;
  // Present only when satin was asked for and not used; it carries the reason, for example
  // "coverage 0.73".
  if (!fallback.empty()) out["fallback"] = fallback;
  return out.dump();
}

}  // namespace fennorbeck::lettering
