// Page content interpretation. Forms are followed on an explicit frame stack (no recursion):
// each frame is one content stream with its resources, entered with the graphics state saved
// and left with it restored.
#include "fennorbeck/core/pdf/content.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

namespace fennorbeck::core::pdf {

namespace {

constexpr double kPtToMm = 25.4 / 72.0;

constexpr const char* kWarnClip = "Clipping path ignored — some artwork may extend beyond it";
constexpr const char* kWarnCmyk = "CMYK colour converted to RGB (approximate)";
constexpr const char* kWarnPattern = "Pattern fill approximated";
constexpr const char* kWarnColourSpace = "Unsupported colour space approximated";
constexpr const char* kWarnText = "Text not imported — outline text before export";
constexpr const char* kWarnShading = "Gradient / shading not imported";
constexpr const char* kWarnInlineImage = "Inline image not imported";
constexpr const char* kWarnImage = "Embedded image not imported";
constexpr const char* kWarnFormDecode = "Form content could not be decoded";
constexpr const char* kWarnFormCycle = "Circular form reference skipped";
constexpr const char* kWarnFormDepth = "Deeply nested form not fully imported";

// Scales 0..1 to 0..255 with rounding to nearest: 0.5 gives 127.5, which lround takes to 128.
// Values outside the range saturate instead of wrapping in the 8-bit cast.
std::uint8_t channel(double v) {
  if (!(v > 0)) return 0;  // NaN too
  if (v >= 1) return 255;
  return std::uint8_t(std::lround(v * 255.0));
}

// Packs the channels as 0xRRGGBB, the layout rgb_hex reads back: (1, 0.5, 0) gives 0xff8000.
std::uint32_t rgb(double r, double g, double b) {
  return std::uint32_t(channel(r)) << 16 | std::uint32_t(channel(g)) << 8 | channel(b);
}

// NaN fails the first comparison and comes out as 0.
double clamp01(double v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

// Only black is clamped before mixing; the channels are clamped as they are scaled.
std::uint32_t cmyk(double c, double m, double y, double k) {
  // Without this clamp two negative factors could multiply to a positive one: c = 2 with k = 2
  // would give (-1) * (-1) = 1, full white channel instead of black.
  k = clamp01(k);
  return rgb((1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k));
}

// The ColorSpace resource or device name an operand of cs/CS names.
ColorSpace color_space_of(Document& doc, const Object& resources, const std::string& name) {
  // Built-in names are tested before the resources, so a resource entry with one of these names is
  // not consulted.
  if (name == "DeviceGray" || name == "G" || name == "CalGray") return ColorSpace::Gray;
  if (name == "DeviceRGB" || name == "RGB" || name == "CalRGB") return ColorSpace::Rgb;
  if (name == "DeviceCMYK" || name == "CMYK") return ColorSpace::Cmyk;
  if (name == "Pattern") return ColorSpace::Pattern;
  const Object res = doc.resolve(resources);
  const Dict* rd = res.as_dict();
  if (!rd) return ColorSpace::Unsupported;
  const Object spaces = doc.resolve(rd->get("ColorSpace"));
  const Dict* sd = spaces.as_dict();
  if (!sd) return ColorSpace::Unsupported;
  const Object cs = doc.resolve(sd->get(name));
  if (cs.is_name()) {
    if (cs.text == name) return ColorSpace::Unsupported;
    // An alias is followed for one step only. A name that leads to another resource name ends as
    // Unsupported, so aliases cannot send this lookup round in a loop.
    return cs.text == "DeviceGray" || cs.text == "CalGray" ? ColorSpace::Gray
           : cs.text == "DeviceRGB" || cs.text == "CalRGB" ? ColorSpace::Rgb
           : cs.text == "DeviceCMYK"                       ? ColorSpace::Cmyk
           : cs.text == "Pattern"                          ? ColorSpace::Pattern
                                                           : ColorSpace::Unsupported;
  }
  if (!cs.is_array() || cs.array->empty()) return ColorSpace::Unsupported;
  const Object family = doc.resolve((*cs.array)[0]);
  if (family.is_name("CalGray")) return ColorSpace::Gray;
  if (family.is_name("CalRGB")) return ColorSpace::Rgb;
  if (family.is_name("Pattern")) return ColorSpace::Pattern;
  // The ICC profile itself is not read; the component count N of its stream picks the nearest
  // device space, so N = 3 is handled as RGB.
  if (family.is_name("ICCBased") && cs.array->size() > 1) {
    const Object stream = doc.resolve((*cs.array)[1]);
    const Dict* d = stream.as_dict();
    const Object n = d ? doc.resolve(d->get("N")) : Object{};
    if (n.is_number()) {
      if (n.number == 1) return ColorSpace::Gray;
      if (n.number == 3) return ColorSpace::Rgb;
      if (n.number == 4) return ColorSpace::Cmyk;
    }
  }
  return ColorSpace::Unsupported;
}

std::uint32_t initial_color(ColorSpace space) {
  (void)space;
  return 0;  // black in every device space
}

// The current path: subpaths of points already mapped to millimetres.
class PathBuilder {
 public:
  // Keeps references, not copies: the box and the graphics state must outlive the builder, and
  // map() sees the matrix as it is at the moment a point is added.
  PathBuilder(const PageBox& box, const GraphicsState& gs) : box_(box), gs_(gs) {}

  // Applies the matrix, then moves the origin to the box's top left corner. Y still points up, so
  // positions on the page have y from minus the page height to 0. With an identity matrix and a
  // box from (0, 0) to (612, 792), the point (72, 720) maps to (25.4, -25.4).
  Point map(double x, double y) const {
    const auto& m = gs_.ctm;
    const double px = m[0] * x + m[2] * y + m[4];
    const double py = m[1] * x + m[3] * y + m[5];
    return {(px - box_.min_x) * kPtToMm, (py - box_.max_y) * kPtToMm};
  }

  bool move_to(double x, double y) {
    if (!room()) return false;
    // A move right after another move replaces it; otherwise lone points would pile up as
    // subpaths.
    if (!subpaths_.empty() && subpaths_.back().points.size() == 1) subpaths_.pop_back();
    subpaths_.emplace_back();
    const Point p = map(x, y);
    subpaths_.back().points.push_back(corner(p));
    start_ = p;
    open_ = true;
    return true;
  }

  bool line_to(double x, double y) {
    if (!begin_segment()) return false;
    subpaths_.back().points.push_back(corner(map(x, y)));
    return true;
  }

  // Control points c1 (or the current point), c2 (or the end point), end point.
  bool curve_to(std::optional<Point> c1, std::optional<Point> c2, double x, double y) {
    if (!begin_segment()) return false;
    // Taken only after begin_segment, which may append a subpath and so change which contour is
    // last and where it is stored.
    auto& pts = subpaths_.back().points;
    const Point end = map(x, y);
    // Operator v passes no c1 and y passes no c2. The missing control point collapses onto the
    // anchor on its side, which leaves the curve's shape as those operators define it.
    pts.back().handleOut = c1 ? map(c1->x, c1->y) : pts.back().anchor();
    BezierPoint bp = corner(end);
    bp.handleIn = c2 ? map(c2->x, c2->y) : end;
    pts.push_back(std::move(bp));
    return true;
  }

  void close() {
    if (subpaths_.empty() || !open_) return;
    Contour& c = subpaths_.back();
    c.closed = true;
    // A closing point on the start merges into it, keeping the incoming handle.
    if (c.points.size() > 1) {
      const BezierPoint& last = c.points.back();
      const BezierPoint& first = c.points.front();
      if (std::abs(last.x - first.x) < 1e-9 && std::abs(last.y - first.y) < 1e-9) {
        // Copied before pop_back, which destroys the point that `last` refers to. If only the
        // start remains after the merge, take() later drops the subpath as a single point.
        std::optional<Point> in = last.handleIn;
        c.points.pop_back();
        c.points.front().handleIn = in;
      }
    }
    open_ = false;
  }

  // Adds four corners and lets close() supply the last side. Only the first corner's result is
  // checked; if the point budget runs out after it, the remaining corners are left out. Negative
  // widths and heights just reverse the direction.
  bool rect(double x, double y, double w, double h) {
    if (!move_to(x, y)) return false;
    line_to(x + w, y);
    line_to(x + w, y + h);
    line_to(x, y + h);
    close();
    return true;
  }

  // The painted subpaths (single points dropped); fills close every subpath.
  std::vector<Contour> take(bool close_all) {
    std::vector<Contour> out;
    for (Contour& c : subpaths_) {
      // A subpath made by a move with no segment after it has nothing to paint.
      if (c.points.size() < 2) continue;
      if (close_all) c.closed = true;
      out.push_back(std::move(c));
    }
    clear();
    return out;
  }

  // Leaves total_ alone, so the point budget covers everything built during one interpretation,
  // not one path.
  void clear() {
    subpaths_.clear();
    open_ = false;
  }

  bool empty() const { return subpaths_.empty(); }

  // Bounding box of every anchor and handle, in millimetres: {min x, min y, max x, max y}.
  std::optional<std::array<double, 4>> bounds() const {
    // A Bézier curve stays inside the hull of its anchors and handles, so this box contains the
    // curve but may be larger than it. The result is empty when there are no points.
    std::optional<std::array<double, 4>> b;
    auto add = [&](Point p) {
      if (!b) b = std::array<double, 4>{p.x, p.y, p.x, p.y};
      (*b)[0] = std::min((*b)[0], p.x);
      (*b)[1] = std::min((*b)[1], p.y);
      (*b)[2] = std::max((*b)[2], p.x);
      (*b)[3] = std::max((*b)[3], p.y);
    };
    for (const Contour& c : subpaths_)
      for (const BezierPoint& p : c.points) {
        add(p.anchor());
        if (p.handleIn) add(*p.handleIn);
        if (p.handleOut) add(*p.handleOut);
      }
    return b;
  }

  std::size_t total_points() const { return total_; }

 private:
  static BezierPoint corner(Point p) {
    BezierPoint b;
    b.x = p.x;
    b.y = p.y;
    return b;
  }

  // Counts the request even when it refuses it, so once the limit is passed, later points are
  // refused too.
  bool room() { return ++total_ <= kMaxPathPoints; }

  // A segment after a close (or with no current point) starts a new subpath at the start.
  bool begin_segment() {
    // With no subpath at all there is no start to resume from, so a line or curve before the first
    // move is ignored. Only a closed subpath is resumed, at start_.
    if (!room() || subpaths_.empty()) return false;
    if (!open_) {
      subpaths_.emplace_back();
      subpaths_.back().points.push_back(corner(start_));
      open_ = true;
    }
    return true;
  }

  const PageBox& box_;
  const GraphicsState& gs_;
  std::vector<Contour> subpaths_;
  // Already in millimetres, so begin_segment can reuse it without mapping, even if the matrix has
  // changed since the move.
  Point start_;
  bool open_ = false;
  std::size_t total_ = 0;
};

// Works from a copy because the entries are overwritten while later ones still need the old
// values. With ctm = [2 0 0 2 10 0], a translation by 5 in x gives ctm[4] = 5 * 2 + 10 = 20: the
// new matrix acts before the old one.
void concat(std::array<double, 6>& ctm, const double m[6]) {
  // new = m × ctm (row-vector convention: [x y 1] · M)
  const auto c = ctm;
  ctm[0] = m[0] * c[0] + m[1] * c[2];
  ctm[1] = m[0] * c[1] + m[1] * c[3];
  ctm[2] = m[2] * c[0] + m[3] * c[2];
  ctm[3] = m[2] * c[1] + m[3] * c[3];
  ctm[4] = m[4] * c[0] + m[5] * c[2] + c[4];
  ctm[5] = m[4] * c[1] + m[5] * c[3] + c[5];
}

// Skips an inline image: its dictionary up to ID, then the data up to an EI that stands alone.
void skip_inline_image(Lexer& lx) {
  for (;;) {
    const Token t = lx.next();
    if (t.type == Tok::Eof) return;
    if (t.type == Tok::Keyword && t.word == "ID") break;
  }
  const std::string_view d = lx.data();
  // Starting one byte past the separator keeps d[p - 1] valid on the first step and lets empty
  // image data match at once.
  std::size_t p = lx.pos() + 1;  // one whitespace byte after ID
  for (; p + 1 < d.size(); ++p) {
    if (d[p] == 'E' && d[p + 1] == 'I' && is_pdf_whitespace(d[p - 1]) &&
        (p + 2 == d.size() || is_pdf_whitespace(d[p + 2]) || is_pdf_delimiter(d[p + 2]))) {
      lx.seek(p + 2);
      return;
    }
  }
  // Without a closing EI the rest of this stream counts as image data, and the next token is the
  // end of input.
  lx.seek(d.size());
}

struct Frame {
  // The lexer reads from this string, so the frame must hold it. Shared ownership keeps the string
  // at one address while the frame vector grows and moves its elements.
  std::shared_ptr<const std::string> owned;  // a form's decoded content
  Lexer lexer;
  Object resources;
  std::uintptr_t form_id = 0;   // 0 for the page
  std::size_t state_depth = 0;  // saved states below this belong to the frames outside
  int depth = 0;
};

// Used to recognise a form that is already being drawn. Object 7 gives 7 * 2 + 1 = 15; dictionary
// addresses are aligned and therefore even, so the two kinds of identity cannot collide.
std::uintptr_t form_identity(const Object& ref, const Object& form) {
  if (ref.is_ref()) return std::uintptr_t(ref.ref.num) << 1 | 1;  // odd: object numbers
  return reinterpret_cast<std::uintptr_t>(form.dict.get());       // even: direct dictionaries
}

}  // namespace

// Fills six hex digits from the right, taking four bits at a time; bits above the low 24 are
// ignored.
std::string rgb_hex(std::uint32_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s = "#000000";
  for (int i = 6; i >= 1; --i, v >>= 4) s[i] = kDigits[v & 15];
  return s;
}

// Turns the operands of sc/scn into a colour. An empty result tells the caller to keep its current
// colour. Apart from the pattern and unsupported cases, the number of operands decides the model,
// not the space: one is grey, three RGB, four CMYK.
std::optional<std::uint32_t> pdf_fill_color(ColorSpace space, const std::vector<double>& v,
                                            bool pattern_name, std::vector<std::string>& warnings) {
  if (space == ColorSpace::Pattern || pattern_name) {
    add_import_warning(warnings, kWarnPattern);
    return std::nullopt;
  }
  // A single tint is inverted to grey: 0.25 gives 0.75, or #bfbfbf. Other operand counts go on to
  // the switch below and are read as device colours.
  if (space == ColorSpace::Unsupported) {
    add_import_warning(warnings, kWarnColourSpace);
    // Separation and DeviceN tints are amounts of ink: full tint reads dark.
    if (v.size() == 1) return rgb(1 - v[0], 1 - v[0], 1 - v[0]);
  }
  switch (v.size()) {
    case 1:
      return rgb(v[0], v[0], v[0]);
    case 3:
      return rgb(v[0], v[1], v[2]);
    case 4:
      add_import_warning(warnings, kWarnCmyk);
      return cmyk(v[0], v[1], v[2], v[3]);
    default:
      return std::nullopt;
  }
}

void pdf_emit_path(const std::vector<Contour>& subpaths, const GraphicsState& gs, bool fill,
                   bool even_odd, bool stroke, std::vector<SvgPathResult>& paths) {
  if (subpaths.empty()) return;
  std::optional<FillSpec> fill_spec;
  std::optional<StrokeSpec> stroke_spec;
  if (fill) fill_spec = FillSpec{rgb_hex(gs.fill_rgb), 1.0};
  if (stroke) {
    StrokeSpec s;
    s.color = rgb_hex(gs.stroke_rgb);
    const auto& m = gs.ctm;
    const double scale = std::sqrt(std::abs(m[0] * m[3] - m[1] * m[2]));
    s.widthMm = std::max(gs.line_width, 0.0) * scale * kPtToMm;
    // Huge matrix entries can overflow to infinity or produce NaN; the width then falls back to 0.
    if (!std::isfinite(s.widthMm)) s.widthMm = 0;
    s.opacity = 1.0;
    s.linejoin = gs.line_join;
    stroke_spec = std::move(s);
  }
  auto build = [&](const std::vector<Contour>& part) {
    std::vector<SvgPathResult> built =
        build_svg_path_result(part, fill_spec, stroke_spec, even_odd);
    for (SvgPathResult& r : built) paths.push_back(std::move(r));
  };
  if (subpaths.size() <= kMaxSubpathsPerShape) {
    build(subpaths);
    return;
  }
  // Splits a large path into consecutive runs with the same fill and stroke, keeping the subpath
  // order; the last run may be shorter.
  for (std::size_t at = 0; at < subpaths.size(); at += kMaxSubpathsPerShape)
    build(std::vector<Contour>(
        subpaths.begin() + at,
        subpaths.begin() + std::min(subpaths.size(), at + kMaxSubpathsPerShape)));
}

PageContents pdf_page_contents(Document& doc, const Object& page) {
  PageContents out;
  out.resources = doc.inherited(page, "Resources");
  const Dict* pd = page.as_dict();
  Object contents = pd ? pd->get("Contents") : Object{};
  // The bound ends reference chains that loop. If a reference is still left afterwards, it is
  // neither a stream nor an array and the call fails below.
  for (int i = 0; i < kMaxContentsIndirections && contents.is_ref(); ++i)
    contents = doc.object(contents.ref.num);
  std::vector<Object> streams;
  if (contents.is_stream()) {
    streams.push_back(contents);
  } else if (contents.is_array()) {
    for (const Object& item : *contents.array) {
      Object s = item;
      for (int i = 0; i < kMaxContentsIndirections && s.is_ref(); ++i) s = doc.object(s.ref.num);
      if (s.is_null()) continue;  // a missing part reads as empty
      if (!s.is_stream())
        throw PdfImportError("Failed to read PDF page content: Contents part is not a stream");
      streams.push_back(std::move(s));
    }
  } else if (!contents.is_null()) {
    throw PdfImportError("Failed to read PDF page content: Contents is not a stream");
  }
  for (std::size_t i = 0; i < streams.size(); ++i) {
    Decoded d = doc.decode(streams[i]);
    // The separator keeps tokens of neighbouring parts apart: a part ending in "1" followed by one
    // starting with "0" must not read as "10".
    if (i) out.content += '\n';
    out.content += d.bytes;
    // The bytes decoded so far stay in the content, but later parts are dropped, because they may
    // rely on operators lost in the damaged one.
    if (!d.complete) {
      out.damaged = true;
      break;
    }
  }
  return out;
}

// Runs the operators of the page and its forms in one loop. Operands gather in `nums` and `name`
// until a keyword uses them, and painted paths are appended to `paths`. `state` is changed in
// place, so the caller sees the page's final state; `path` refers to the same object, which is why
// restore() assigns to it.
void interpret_pdf_content(const PageBox& box, Document& doc, const Object& resources,
                           std::string_view content, std::vector<SvgPathResult>& paths,
                           GraphicsState& state, int depth, std::vector<std::string>& warnings) {
  std::vector<GraphicsState> saved;
  std::size_t dropped_saves = 0;  // q beyond the cap, matched by the next Q's
  std::vector<Frame> frames;
  // The page frame has form_id 0 and state_depth 0: its Q may empty the whole stack, and reaching
  // its end restores nothing.
  frames.push_back({nullptr, Lexer(content), resources, 0, 0, depth});
  PathBuilder path(box, state);
  std::vector<double> nums;
  std::string name;  // the last name operand
  bool has_name = false;

  const double page_w = std::abs(box.max_x - box.min_x), page_h = std::abs(box.max_y - box.min_y);
  // Slack for clip rectangles that nearly cover the page: 0.25 units plus 1% of the longer side.
  // For 612 by 792 that is 0.25 + 7.92 = 8.17 units, about 2.88 mm.
  const double margin = (0.25 + 0.01 * std::max(page_w, page_h)) * kPtToMm;
  const double page_w_mm = (std::max(box.max_x, box.min_x) - box.min_x) * kPtToMm;
  const double page_h_mm = (box.max_y - std::min(box.min_y, box.max_y)) * kPtToMm;

  auto save = [&] {
    if (saved.size() >= kMaxStateDepth) {
      // Counting the refused saves lets the matching Q's cancel them, instead of popping states
      // that belong to outer q's.
      ++dropped_saves;
      return;
    }
    saved.push_back(state);
  };
  auto restore = [&] {
    if (dropped_saves) {
      --dropped_saves;
      return;
    }
    // A surplus Q is ignored. Inside a form this also keeps the state pushed by Do on the stack
    // until the form ends.
    if (saved.size() > frames.back().state_depth) {
      state = std::move(saved.back());
      saved.pop_back();
    }
  };
  // Closing must come before take(), which empties the builder. Fills close each subpath, while a
  // pure stroke leaves open ones open.
  auto paint = [&](bool fill, bool even_odd, bool stroke, bool close_first) {
    if (close_first) path.close();
    pdf_emit_path(path.take(fill), state, fill, even_odd, stroke, paths);
  };
  // Clipping is not applied; this only decides whether to warn. The clip path's bounding box is
  // compared with the page, which spans 0 to the width in x and minus the height to 0 in y. An
  // empty path counts as not covering.
  auto check_clip = [&] {
    const auto b = path.bounds();
    const bool covers = b && (*b)[0] <= margin && (*b)[1] <= -page_h_mm + margin &&
                        (*b)[2] >= page_w_mm - margin && (*b)[3] >= -margin;
    if (!covers) add_import_warning(warnings, kWarnClip);
  };

  while (!frames.empty()) {
    Frame& frame = frames.back();
    Token t = frame.lexer.next();
    if (t.type == Tok::Eof) {
      // Leaving a form restores the state it was entered with.
      const std::size_t entry = frame.state_depth;
      // Read before pop_back, since `frame` refers to the element being removed.
      const bool is_form = frame.form_id != 0;
      frames.pop_back();
      if (is_form) {
        // Unwinds any q the form left unmatched and then its entry state. With two states saved
        // before Do, entry is 3; one stray q makes four, so two are popped and two remain.
        while (saved.size() >= entry) {
          state = std::move(saved.back());
          saved.pop_back();
        }
      }
      // Operands left over at the end of a form must not reach the next operator of the stream
      // that drew it.
      nums.clear();
      has_name = false;
      continue;
    }
    switch (t.type) {
      case Tok::Number:
        // Drops the older half when the list is full. Path and matrix operators read from the end,
        // so the newest operands are the ones to keep.
        if (nums.size() >= kMaxOperands) nums.erase(nums.begin(), nums.begin() + kMaxOperands / 2);
        nums.push_back(t.number);
        continue;
      case Tok::Name:
        name = std::move(t.text);
        has_name = true;
        continue;
      case Tok::String:
        continue;
      case Tok::ArrayOpen:
      case Tok::DictOpen:
        // Consumes the whole array or dictionary, so that numbers inside it do not end up as
        // operands. A malformed one is skipped and reading goes on where the lexer stopped.
        try {
          parse_object(frame.lexer, std::move(t));  // dash arrays, TJ arrays, marked-content dicts
        } catch (const PdfError&) {
        }
        continue;
      case Tok::ArrayClose:
      case Tok::DictClose:
      case Tok::Eof:
        continue;
      case Tok::Keyword:
        break;
    }
    const std::string_view op = t.word;
    const std::size_t n = nums.size();
    // Null when there are no operands, so each use of last(k) has to be guarded by a check that n
    // >= k. Extra leading operands are ignored: "9 10 20 m" moves to (10, 20).
    const double* a = n ? nums.data() : nullptr;
    auto last = [&](std::size_t k) { return a + (n - k); };  // the last k numbers
    switch (op.size()) {
      case 1:
        switch (op[0]) {
          case 'q':
            save();
            break;
          case 'Q':
            restore();
            break;
          case 'm':
            if (n >= 2) path.move_to(last(2)[0], last(2)[1]);
            break;
          case 'l':
            if (n >= 2) path.line_to(last(2)[0], last(2)[1]);
            break;
          case 'c':
            if (n >= 6) {
              const double* p = last(6);
              path.curve_to(Point{p[0], p[1]}, Point{p[2], p[3]}, p[4], p[5]);
            }
            break;
          case 'v':
            if (n >= 4) {
              const double* p = last(4);
              path.curve_to(std::nullopt, Point{p[0], p[1]}, p[2], p[3]);
            }
            break;
          case 'y':
            if (n >= 4) {
              const double* p = last(4);
              path.curve_to(Point{p[0], p[1]}, std::nullopt, p[2], p[3]);
            }
            break;
          case 'h':
            path.close();
            break;
          case 'f':
          case 'F':
            paint(true, false, false, false);
            break;
          case 'S':
            paint(false, false, true, false);
            break;
          case 's':
            paint(false, false, true, true);
            break;
          case 'B':
            paint(true, false, true, false);
            break;
          case 'b':
            paint(true, false, true, true);
            break;
          case 'n':
            path.clear();
            break;
          // The path stays in place, because the painting operator or n that follows W still uses
          // or discards it.
          case 'W':
            check_clip();
            break;
          case 'w':
            // Stored in user units; pdf_emit_path scales it with the matrix in force when the path
            // is painted.
            if (n >= 1) state.line_width = last(1)[0];
            break;
          case 'j':
            if (n >= 1) {
              const double v = last(1)[0];
              // Values other than 1 and 2, including 0, give a miter join.
              state.line_join = v == 1 ? "round" : v == 2 ? "bevel" : "miter";
            }
            break;
          case 'g':
            if (n >= 1) {
              state.fill_rgb = rgb(last(1)[0], last(1)[0], last(1)[0]);
              // The space has to change together with the colour: after an earlier Pattern space,
              // a following sc would otherwise still be treated as a pattern and set no colour.
              state.fill_space = ColorSpace::Gray;
            }
            break;
          case 'G':
            if (n >= 1) {
              state.stroke_rgb = rgb(last(1)[0], last(1)[0], last(1)[0]);
              state.stroke_space = ColorSpace::Gray;
            }
            break;
          case 'k':
          case 'K':
            if (n >= 4) {
              const double* p = last(4);
              (op[0] == 'k' ? state.fill_rgb : state.stroke_rgb) = cmyk(p[0], p[1], p[2], p[3]);
              (op[0] == 'k' ? state.fill_space : state.stroke_space) = ColorSpace::Cmyk;
              add_import_warning(warnings, kWarnCmyk);
            }
            break;
          default:
            break;
        }
        break;
      case 2:
        if (op == "cm") {
          if (n >= 6) {
            double m[6];
            std::copy(last(6), last(6) + 6, m);
            // Affects only points added from now on; those already in the path were mapped with
            // the old matrix.
            concat(state.ctm, m);
          }
        } else if (op == "re") {
          if (n >= 4) path.rect(last(4)[0], last(4)[1], last(4)[2], last(4)[3]);
        } else if (op == "f*") {
          paint(true, true, false, false);
        } else if (op == "B*") {
          paint(true, true, true, false);
        } else if (op == "b*") {
          paint(true, true, true, true);
        } else if (op == "W*") {
          check_clip();
        } else if (op == "rg" || op == "RG") {
          if (n >= 3) {
            const double* p = last(3);
            (op == "rg" ? state.fill_rgb : state.stroke_rgb) = rgb(p[0], p[1], p[2]);
            (op == "rg" ? state.fill_space : state.stroke_space) = ColorSpace::Rgb;
          }
        } else if (op == "cs" || op == "CS") {
          if (has_name) {
            // Looks the name up in the resources of the stream being read, so the same name can
            // mean different spaces in a form and on its page.
            const ColorSpace cs = color_space_of(doc, frame.resources, name);
            (op == "cs" ? state.fill_space : state.stroke_space) = cs;
            (op == "cs" ? state.fill_rgb : state.stroke_rgb) = initial_color(cs);
          }
        } else if (op == "sc" || op == "SC") {
          const bool fill = op == "sc";
          if (auto c = pdf_fill_color(fill ? state.fill_space : state.stroke_space, nums, false,
                                      warnings))
            (fill ? state.fill_rgb : state.stroke_rgb) = *c;
        } else if (op == "BT") {
          // Text-showing operators such as Tj match no branch here and pass without effect.
          add_import_warning(warnings, kWarnText);
        } else if (op == "sh") {
          add_import_warning(warnings, kWarnShading);
        } else if (op == "BI") {
          add_import_warning(warnings, kWarnInlineImage);
          // Image data is arbitrary bytes; read as tokens, it could run as drawing operators.
          skip_inline_image(frame.lexer);
        } else if (op == "Do" && has_name) {
          const Object res = doc.resolve(frame.resources);
          const Dict* rd = res.as_dict();
          const Object xobjects = rd ? doc.resolve(rd->get("XObject")) : Object{};
          const Dict* xd = xobjects.as_dict();
          // Kept unresolved, because form_identity needs the object number that resolving would
          // lose.
          const Object ref = xd ? xd->get(name) : Object{};
          const Object xo = doc.resolve(ref);
          const Dict* d = xo.is_stream() ? xo.dict.get() : nullptr;
          const Object subtype = d ? doc.resolve(d->get("Subtype")) : Object{};
          if (subtype.is_name("Image")) {
            add_import_warning(warnings, kWarnImage);
          } else if (subtype.is_name("Form")) {
            const std::uintptr_t id = form_identity(ref, xo);
            // Only forms still open on the stack count, so drawing the same form twice in a row is
            // allowed.
            const bool cycle = std::any_of(frames.begin(), frames.end(),
                                           [&](const Frame& f) { return f.form_id == id; });
            if (cycle) {
              add_import_warning(warnings, kWarnFormCycle);
            } else if (frame.depth >= kMaxFormDepth) {
              add_import_warning(warnings, kWarnFormDepth);
            } else {
              Decoded dec = doc.decode(xo);
              // An incomplete form is still drawn from the bytes that could be decoded.
              if (!dec.complete) add_import_warning(warnings, kWarnFormDecode);
              const Object own = doc.resolve(d->get("Resources"));
              // A form without its own Resources uses those of the stream that draws it.
              Object form_resources = own.is_dict() ? own : frame.resources;
              const int next_depth = frame.depth + 1;
              // Saved before Matrix is applied, so leaving the form undoes the matrix as well.
              // This push bypasses the cap in save(), since the unwinding at the end of the form
              // relies on the entry being there.
              saved.push_back(state);
              const std::size_t entry = saved.size();  // Q inside the form stops above this
              const Object matrix = doc.resolve(d->get("Matrix"));
              if (matrix.is_array() && matrix.array->size() == 6) {
                double m[6];
                bool ok = true;
                for (int i = 0; i < 6; ++i) {
                  const Object v = doc.resolve((*matrix.array)[i]);
                  ok = ok && v.is_number();
                  m[i] = v.number;
                }
                // The matrix is applied only if all six entries are numbers; otherwise the form is
                // drawn with the current one.
                if (ok) concat(state.ctm, m);
              }
              auto owned = std::make_shared<const std::string>(std::move(dec.bytes));
              Lexer lx(*owned);
              // May reallocate `frames` and leave `frame` dangling, so nothing after this point in
              // the iteration may use it. Moving `owned` passes on the pointer only; the text that
              // `lx` reads stays where it is.
              frames.push_back(
                  {std::move(owned), lx, std::move(form_resources), id, entry, next_depth});
            }
          }
        }
        break;
      case 3:
        if (op == "scn" || op == "SCN") {
          const bool fill = op == "scn";
          // Unlike sc, a name operand counts here: "/P1 scn" selects a pattern, so the previous
          // colour stays in use.
          if (auto c = pdf_fill_color(fill ? state.fill_space : state.stroke_space, nums, has_name,
                                      warnings))
            (fill ? state.fill_rgb : state.stroke_rgb) = *c;
        }
        break;
      default:
        break;
    }
    // Unknown operators use up their operands too, so these cannot leak into the next one. The
    // text in `name` remains, but has_name keeps it from being read.
    nums.clear();
    has_name = false;
  }
}

}  // namespace fennorbeck::core::pdf
