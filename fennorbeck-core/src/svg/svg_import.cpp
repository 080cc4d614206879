// SVG files to shapes: the element walk with style resolution, `use` expansion, viewports,
// paints and clipping. Geometry comes in SVG px (y down) and leaves in millimetres (y up).
#include "fennorbeck/core/svg_import.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/core/overlay.hpp"
#include "svg/contour_sampling.hpp"
#include "svg/css.hpp"
#include "svg/path_data.hpp"
#include "svg/svg_clip.hpp"
#include "svg/xml_reader.hpp"

namespace fennorbeck::core {

namespace {

using namespace svg;

// CSS px at 96 to the inch, so 96 px become 25.4 mm.
constexpr double kPxToMm = 25.4 / 96;
constexpr std::string_view kWarnImage = "Embedded raster images ignored";
constexpr std::string_view kWarnText =
    "Text elements rendered as outlines (font fidelity not guaranteed)";
constexpr std::string_view kWarnMask = "Masked elements imported without the mask";
constexpr std::string_view kWarnNestedClip =
    "Nested clip-path only partially applied (outer clip honored)";
constexpr std::string_view kWarnGradient = "Gradient flattened to first stop color";
constexpr std::string_view kWarnPattern = "Pattern fill ignored";
constexpr std::string_view kWarnUseCycle = "Circular use reference skipped";
constexpr std::string_view kWarnUseCap = "Too many use instances; the rest skipped";
constexpr std::string_view kWarnTooComplex = "Drawing too complex; the rest skipped";
constexpr std::string_view kWarnFarAway = "Shapes far outside the drawing ignored";
constexpr std::string_view kWarnOverlaps = "Overlapping shapes left as they are (too complex to resolve)";

// Elements visited over the whole walk, `use` copies included.
constexpr size_t kMaxWalkedElements = 1'000'000;
// Walk depth: XML nesting plus the viewports and `use` levels on the way.
constexpr int kMaxWalkDepth = 2 * kSvgMaxXmlDepth;

// Artwork farther than this from the origin (100 m) is no embroidery; flattening and cutting it
// would only cost time.
constexpr double kMaxCoordinateMm = 1e5;

// Written with "less or equal" so that NaN and infinity fail as well; to_contours and
// text_contours rely on that to drop broken geometry.
bool in_range(Point p) {
  return std::abs(p.x) <= kMaxCoordinateMm && std::abs(p.y) <= kMaxCoordinateMm;
}

[[noreturn]] void fail(const std::string& message) {
  throw SvgParseError("Failed to parse SVG: " + message);
}

// Properties that inherit, with their initial values.
struct Style {
  // Paints are kept as text, because currentColor depends on the color in force at the painted
  // element; resolve_paint works them out there.
  std::string fill = "black";
  double fill_opacity = 1;
  bool fill_evenodd = false;
  std::string stroke = "none";
  // Text too: em and percent are measured in stroke_spec against the font size and viewport of the
  // element being stroked.
  std::string stroke_width = "1";
  double stroke_opacity = 1;
  std::string linejoin = "miter";
  std::string linecap = "butt";
  double miterlimit = 4;
  std::string color = "black";
  bool visible = true;
  bool clip_evenodd = false;
  double font_size = 16;
  std::string font_family;
  std::string font_weight = "normal";
  std::string font_style = "normal";
  std::string text_anchor = "start";
};

// The size that percentages refer to. diag() serves lengths that belong to neither axis, such as a
// circle's r or a stroke width: for 300 x 400 it is sqrt(125000), about 353.6.
struct Viewport {
  double w = 100, h = 100;
  double diag() const { return std::sqrt((w * w + h * h) / 2); }
};

enum class Axis { X, Y, Diag };

// Only these attributes enter the cascade in declared(). Geometry attributes such as x, d and
// transform stay out of it and are read from the element directly.
const std::unordered_set<std::string_view>& presentation_attributes() {
  static const std::unordered_set<std::string_view> names{
      "fill",          "fill-opacity",    "fill-rule",         "stroke",     "stroke-width",
      "stroke-opacity", "stroke-linejoin", "stroke-linecap",   "stroke-miterlimit",
      "color",         "visibility",      "display",           "opacity",    "clip-path",
      "clip-rule",     "mask",            "font-size",         "font-family", "font-weight",
      "font-style",    "text-anchor",     "stop-color",        "stop-opacity", "overflow"};
  return names;
}

double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 1.0; }

// "0.5" or "50%".
std::optional<double> parse_opacity(std::string_view text) {
  std::string_view rest;
  auto v = parse_number(text, &rest);
  if (!v) return std::nullopt;
  rest = trim(rest);
  // What follows the number decides: "50%" gives 0.5, "1.7" is clamped to 1, and any other tail
  // makes the value invalid, so the caller keeps what it had.
  if (rest == "%") return clamp01(*v / 100);
  if (!rest.empty()) return std::nullopt;
  return clamp01(*v);
}

// Converts to px and gives nothing for text without a number, an unknown unit or an overflowing
// product, so callers can choose their own default. "10mm" gives 10 * 96 / 25.4, about 37.8; "50%"
// along X in a viewport 200 wide gives 50 * 200 / 100 = 100.
std::optional<double> parse_length(std::string_view text, Axis axis, const Viewport& vp,
                                   double font_size) {
  std::string_view rest;
  auto v = parse_number(trim(text), &rest);
  if (!v) return std::nullopt;
  const std::string unit = to_lower(trim(rest));
  double k;
  if (unit.empty() || unit == "px") k = 1;
  else if (unit == "pt") k = 96.0 / 72;
  else if (unit == "pc") k = 16;
  else if (unit == "mm") k = 96 / 25.4;
  else if (unit == "cm") k = 96 / 2.54;
  else if (unit == "in") k = 96;
  else if (unit == "q") k = 96 / 101.6;
  else if (unit == "em" || unit == "rem") k = font_size;
  else if (unit == "ex") k = font_size / 2;
  else if (unit == "%")
    k = (axis == Axis::X ? vp.w : axis == Axis::Y ? vp.h : vp.diag()) / 100;
  else return std::nullopt;
  const double out = *v * k;
  return std::isfinite(out) ? std::optional(out) : std::nullopt;
}

// "url(#id) fallback" -> id and the fallback text.
bool parse_url(std::string_view text, std::string& id, std::string& fallback) {
  // From url('#a') red the id is a and the fallback red. Text without a closing bracket or a # is
  // not a reference, and the caller then treats it as an ordinary value.
  text = trim(text);
  if (text.substr(0, 4) != "url(") return false;
  const size_t close = text.find(')');
  if (close == std::string_view::npos) return false;
  std::string_view inner = trim(text.substr(4, close - 4));
  if (inner.size() >= 2 && (inner.front() == '"' || inner.front() == '\'')) {
    inner.remove_prefix(1);
    inner.remove_suffix(1);
  }
  const size_t hash = inner.find('#');
  if (hash == std::string_view::npos) return false;
  id = std::string(inner.substr(hash + 1));
  fallback = std::string(trim(text.substr(close + 1)));
  return true;
}

// href takes precedence over xlink:href, and only values that start with # count. Anything else
// gives an empty id.
std::string href_id(const XmlElement& e) {
  const std::string* h = e.attribute("href");
  if (!h) h = e.attribute("xlink:href");
  if (!h) return {};
  const std::string_view v = trim(*h);
  return v.size() > 1 && v[0] == '#' ? std::string(v.substr(1)) : std::string();
}

struct AspectRatio {
  double ax = 0.5, ay = 0.5;  // alignment fractions
  bool none = false, slice = false;
};

// Reads values such as "xMinYMax slice": characters 1 to 3 and 5 to 7 of the eight-letter
// alignment pick the fractions, here ax = 0 and ay = 1. A missing attribute means centred and not
// sliced.
AspectRatio parse_aspect_ratio(const std::string* text) {
  AspectRatio r;
  if (!text) return r;
  std::string_view s = trim(*text);
  if (s.substr(0, 5) == "defer") s = trim(s.substr(5));
  const size_t sp = s.find(' ');
  const std::string_view align = s.substr(0, sp);
  const std::string_view mode = sp == std::string_view::npos ? "" : trim(s.substr(sp));
  if (align == "none") {
    r.none = true;
    return r;
  }
  if (align.size() == 8) {
    const std::string_view x = align.substr(1, 3), y = align.substr(5, 3);
    r.ax = x == "Min" ? 0 : x == "Max" ? 1 : 0.5;
    r.ay = y == "Min" ? 0 : y == "Max" ? 1 : 0.5;
  }
  r.slice = mode == "slice";
  return r;
}

// The transform from a viewBox onto a viewport of w x h at the origin.
Affine viewbox_transform(const std::vector<double>& vb, double w, double h, const AspectRatio& par) {
  // Needs a positive viewBox size, which parse_viewbox guarantees. A viewBox 0 0 100 50 on 200 x
  // 200 has scales 2 and 4: without slice 2 is used and the spare 100 px of height are split,
  // giving ty = 50; with slice 4 is used and tx = -100.
  double sx = w / vb[2], sy = h / vb[3];
  if (!par.none) {
    const double s = par.slice ? std::max(sx, sy) : std::min(sx, sy);
    sx = sy = s;
  }
  const double tx = -vb[0] * sx + (w - vb[2] * sx) * (par.none ? 0 : par.ax);
  const double ty = -vb[1] * sy + (h - vb[3] * sy) * (par.none ? 0 : par.ay);
  return {sx, 0, 0, sy, tx, ty};
}

std::optional<std::vector<double>> parse_viewbox(const XmlElement& e) {
  const std::string* v = e.attribute("viewBox");
  if (!v) return std::nullopt;
  std::vector<double> vb = parse_number_list(*v);
  // The negated comparisons also turn away NaN. A rejected viewBox is handled as if the attribute
  // were absent.
  if (vb.size() != 4 || !(vb[2] > 0) || !(vb[3] > 0)) return std::nullopt;
  return vb;
}

// State handed down the tree. It is copied for each element, so changes made for one subtree
// cannot reach its siblings. m still has y pointing down; the flip comes with the conversion to
// millimetres.
struct Context {
  Affine m;  // user units to root px
  double opacity = 1;
  Style style;
  Viewport vp;
  int depth = 0;
};

// No color means nothing is painted, whether by choice or because the value could not be read.
struct Paint {
  std::optional<Rgb> color;
  double alpha = 1;
};

// Imports one parsed document. run() fills the id and style tables first, then walk() goes down
// the tree with a Context per element, and shapes are appended to result_.paths in drawing order.
// An element notes the length of that list before its content is added, so a clip afterwards cuts
// exactly its own results. The counters cover the whole import and run() moves the result out, so
// an object is good for one run. The document and the options are held by reference and must
// outlive it.
class Importer {
 public:
  Importer(const XmlDocument& doc, const SvgImportOptions& options)
      : doc_(doc), options_(options) {}

  SvgImportResult run() {
    const XmlElement& root = doc_.elements[0];
    if (root.name != "svg") fail("the root element is <" + root.name + ">, not <svg>");
    // Ids and style sheets are gathered before any drawing, because a use, a clip path or a rule
    // may concern something elsewhere in the document, earlier or later. emplace keeps the first
    // element when an id occurs twice.
    for (size_t i = 0; i < doc_.elements.size(); ++i) {
      const XmlElement& e = doc_.elements[i];
      if (const std::string* id = e.attribute("id")) ids_.emplace(*id, int(i));
      if (e.name == "style") {
        const std::string* type = e.attribute("type");
        if (!type || trim(*type).empty() || trim(*type) == "text/css") sheet_.add(e.text);
      }
    }
    index_rules();

    // The root is set up here instead of in walk(), since its width and height fix the drawing's
    // size and its viewBox maps onto that size.
    Context ctx;
    const auto decl = declared(0);
    apply_inherited(ctx.style, decl, ctx.style);
    const auto vb = parse_viewbox(root);
    Viewport initial{vb ? (*vb)[2] : 100, vb ? (*vb)[3] : 100};
    // "50%" beside a viewBox 200 wide gives 100. With no viewBox the fallback is 0, which leaves
    // the original size at 0 and switches off the canvas clip.
    auto size_of = [&](const char* name, Axis axis, double fallback) {
      const std::string* v = root.attribute(name);
      if (v && trim(*v).find('%') == std::string_view::npos)
        if (auto l = parse_length(*v, axis, initial, ctx.style.font_size)) return *l;
      // Missing or relative: the viewBox's size, scaled by the percentage when one is given.
      double pct = 1;
      if (v)
        if (auto p = parse_number(trim(*v))) pct = *p / 100;
      return fallback * pct;
    };
    const double w = size_of("width", Axis::X, vb ? (*vb)[2] : 0);
    const double h = size_of("height", Axis::Y, vb ? (*vb)[3] : 0);
    result_.originalWidthMm = w > 0 ? w * kPxToMm : 0;
    result_.originalHeightMm = h > 0 ? h * kPxToMm : 0;
    // Inside the root, percentages refer to the viewBox when there is one, otherwise to the given
    // size, and to 100 as a last resort.
    ctx.vp = vb ? Viewport{(*vb)[2], (*vb)[3]} : Viewport{w > 0 ? w : 100, h > 0 ? h : 100};
    if (vb && w > 0 && h > 0)
      ctx.m = viewbox_transform(*vb, w, h, parse_aspect_ratio(root.attribute("preserveAspectRatio")));
    if (const std::string* t = root.attribute("transform"))
      if (auto a = parse_transform(*t)) ctx.m = ctx.m * *a;
    ctx.opacity = own_opacity(decl);
    if (display_none(decl)) return std::move(result_);

    const size_t start = result_.paths.size();
    walk_children(0, ctx);
    if (w > 0 && h > 0) {
      // The canvas is the outermost clip.
      const double wm = w * kPxToMm, hm = h * kPxToMm;
      // The results already have y pointing up, so the canvas runs from 0 down to -hm.
      std::vector<ClipRegion> canvas{
          make_clip_region({{0, 0}, {0, -hm}, {wm, -hm}, {wm, 0}}, {})};
      apply_clip(result_.paths, start, canvas);
    }
    // Comes after clipping so that parts already cut away cannot take anything from the shapes
    // below them.
    if (options_.resolveOverlaps) resolve_overlaps(result_.paths);
    return std::move(result_);
  }

 private:
  using Declared = std::unordered_map<std::string, std::string>;

  // Rules keyed by the most selective part of their selector, so an element only tests the
  // rules that can match it.
  void index_rules() {
    for (size_t i = 0; i < sheet_.rules.size(); ++i) {
      const Selector& s = sheet_.rules[i].selector;
      // Each rule lands in exactly one bucket: path.a#b under #b, path.a under .a, a plain path
      // under path. Looking up an element's different buckets therefore never yields the same rule
      // twice.
      std::string key = !s.id.empty()           ? "#" + s.id
                        : !s.classes.empty()    ? "." + s.classes[0]
                        : s.type.empty() || s.type == "*" ? "*"
                                                          : s.type;
      rule_index_[key].push_back(i);
    }
  }

  // The cascade for one element: presentation attributes, then style-sheet rules by
  // specificity and order, then the style attribute; !important declarations last.
  Declared declared(int index) {
    const XmlElement& e = doc_.elements[index];
    Declared out;
    for (const auto& [k, v] : e.attributes)
      if (presentation_attributes().count(k)) out[k] = std::string(trim(v));
    std::vector<const CssRule*> rules;
    auto collect = [&](const std::string& key) {
      const auto it = rule_index_.find(key);
      if (it == rule_index_.end()) return;
      for (size_t i : it->second)
        if (selector_matches(sheet_.rules[i].selector, e)) rules.push_back(&sheet_.rules[i]);
    };
    if (!rule_index_.empty()) {
      if (const std::string* id = e.attribute("id")) collect("#" + *id);
      if (const std::string* cls = e.attribute("class")) {
        std::string_view all = *cls;
        std::unordered_set<std::string_view> seen;
        while (!all.empty()) {
          const size_t sp = all.find(' ');
          const std::string_view c = all.substr(0, sp);
          if (!c.empty() && seen.insert(c).second) collect("." + std::string(c));
          all = sp == std::string_view::npos ? std::string_view{} : all.substr(sp + 1);
        }
      }
      collect(e.name);
      collect("*");
      // Later writes win below, so the stronger rule must come later; equal specificity falls back
      // to sheet order.
      std::sort(rules.begin(), rules.end(), [](const CssRule* a, const CssRule* b) {
        return a->selector.specificity != b->selector.specificity
                   ? a->selector.specificity < b->selector.specificity
                   : a->order < b->order;
      });
    }
    std::vector<Declaration> inline_decls;
    if (const std::string* style = e.attribute("style")) inline_decls = parse_declarations(*style);
    // The normal pass runs first and the important one overwrites it. A sheet rule "fill: red
    // !important" thus beats an inline "fill: blue", while within one pass the style attribute
    // still has the last word.
    for (bool important : {false, true}) {
      for (const CssRule* r : rules)
        for (const Declaration& d : r->declarations)
          if (d.important == important) out[d.name] = d.value;
      for (const Declaration& d : inline_decls)
        if (d.important == important) out[d.name] = d.value;
    }
    return out;
  }

  // Null for both a missing property and "inherit". For inherited properties the copied parent
  // value then simply stays; opacity, display and the like fall back to their defaults. The
  // pointer refers into the map and is valid only while the map lives.
  static const std::string* get(const Declared& d, const char* name) {
    const auto it = d.find(name);
    return it == d.end() || it->second == "inherit" ? nullptr : &it->second;
  }

  // s starts out as a copy of the parent's style, so an absent property keeps the inherited value
  // by not being touched. Colour, the opacities and the stroke joins and caps also ignore values
  // they cannot read. An em in font-size is measured against parent.
  void apply_inherited(Style& s, const Declared& d, const Style& parent) {
    if (auto v = get(d, "color"))
      if (parse_color(*v)) s.color = *v;
    if (auto v = get(d, "fill")) s.fill = *v;
    if (auto v = get(d, "stroke")) s.stroke = *v;
    if (auto v = get(d, "fill-opacity"))
      if (auto o = parse_opacity(*v)) s.fill_opacity = *o;
    if (auto v = get(d, "stroke-opacity"))
      if (auto o = parse_opacity(*v)) s.stroke_opacity = *o;
    if (auto v = get(d, "fill-rule")) s.fill_evenodd = trim(*v) == "evenodd";
    if (auto v = get(d, "clip-rule")) s.clip_evenodd = trim(*v) == "evenodd";
    if (auto v = get(d, "stroke-width")) s.stroke_width = *v;
    if (auto v = get(d, "stroke-linejoin")) {
      const std::string_view j = trim(*v);
      if (j == "round" || j == "bevel") s.linejoin = std::string(j);
      else if (j == "miter" || j == "miter-clip" || j == "arcs") s.linejoin = "miter";
    }
    if (auto v = get(d, "stroke-linecap")) {
      const std::string_view c = trim(*v);
      if (c == "butt" || c == "round" || c == "square") s.linecap = std::string(c);
    }
    if (auto v = get(d, "stroke-miterlimit"))
      if (auto n = parse_number(*v); n && *n >= 1) s.miterlimit = *n;
    if (auto v = get(d, "visibility")) {
      const std::string_view vis = trim(*v);
      if (vis == "visible") s.visible = true;
      else if (vis == "hidden" || vis == "collapse") s.visible = false;
    }
    if (auto v = get(d, "font-size"))
      if (auto l = parse_length(*v, Axis::Y, {parent.font_size * 100, parent.font_size * 100},
                                parent.font_size);
          l && *l > 0)
        s.font_size = *l;
    if (auto v = get(d, "font-family")) s.font_family = *v;
    if (auto v = get(d, "font-weight")) s.font_weight = *v;
    if (auto v = get(d, "font-style")) s.font_style = *v;
    if (auto v = get(d, "text-anchor")) s.text_anchor = std::string(trim(*v));
  }

  // opacity does not inherit as a property; walk() multiplies it down the tree instead, so 0.5
  // inside 0.5 draws at 0.25.
  static double own_opacity(const Declared& d) {
    if (auto v = get(d, "opacity"))
      if (auto o = parse_opacity(*v)) return *o;
    return 1;
  }

  static bool display_none(const Declared& d) {
    const auto v = get(d, "display");
    return v && trim(*v) == "none";
  }

  double length_attr(const XmlElement& e, const char* name, Axis axis, const Context& ctx,
                     double fallback = 0) {
    const std::string* v = e.attribute(name);
    if (!v) return fallback;
    return parse_length(*v, axis, ctx.vp, ctx.style.font_size).value_or(fallback);
  }

  // Counts an element against the walk's caps; false once the file has used them up.
  bool charge_element() {
    // The count never goes back, so once the cap is passed each further call fails and the walk
    // runs out quickly, leaving what was imported so far. clip_regions charges its children here
    // too.
    if (++walked_ <= kMaxWalkedElements) return true;
    add_import_warning(result_.warnings, kWarnTooComplex);
    return false;
  }

  void walk_children(int index, const Context& ctx) {
    const XmlElement& e = doc_.elements[index];
    if (e.name == "switch") {
      // Only the first child that can render is drawn.
      for (int child : e.children) {
        const std::string& n = doc_.elements[child].name;
        if (n == "foreignObject" || doc_.elements[child].attribute("requiredExtensions")) continue;
        walk(child, ctx);
        break;
      }
      return;
    }
    for (int child : e.children) walk(child, ctx);
  }

  // One element with its subtree. `ctx` is the parent's context.
  void walk(int index, const Context& parent, int use_target_of = -1) {
    // use_target_of is -1 for an element met in document order, the index of the use element when
    // a use draws a symbol or svg, and -2 when a use draws anything else.
    const XmlElement& e = doc_.elements[index];
    if (parent.depth >= kMaxWalkDepth) {
      add_import_warning(result_.warnings, kWarnTooComplex);
      return;
    }
    if (!charge_element()) return;
    static const std::unordered_set<std::string_view> kSkipped{
        "defs",        "symbol",  "clipPath", "mask",      "linearGradient", "radialGradient",
        "pattern",     "style",   "title",    "desc",      "metadata",       "marker",
        "filter",      "script",  "foreignObject", "stop", "font",           "font-face",
        "view",        "cursor"};
    // Definitions are not drawn where they stand. A symbol gets past only with the index of its
    // use; -2 is negative too, so a use that names a clipPath or a gradient draws nothing.
    if (kSkipped.count(e.name) && use_target_of < 0) return;
    static const std::unordered_set<std::string_view> kKnown{
        "g",    "a",        "switch",   "svg",     "use",  "path", "rect", "circle",
        "ellipse", "line",  "polyline", "polygon", "text", "image", "symbol"};
    if (!kKnown.count(e.name)) return;

    Context ctx = parent;
    ctx.depth = parent.depth + 1;
    const Declared decl = declared(index);
    if (display_none(decl)) return;
    apply_inherited(ctx.style, decl, parent.style);
    ctx.opacity = parent.opacity * own_opacity(decl);

    // Placed after the display test so that a hidden image raises no warning.
    if (e.name == "image") {
      add_import_warning(result_.warnings, kWarnImage);
      return;
    }
    if (const std::string* t = e.attribute("transform"))
      if (auto a = parse_transform(*t)) ctx.m = ctx.m * *a;

    if (auto v = get(decl, "mask"); v && trim(*v) != "none")
      add_import_warning(result_.warnings, kWarnMask);

    // Clip paths are taken in the element's user space (after its own transform).
    const std::string* clip = get(decl, "clip-path");
    std::string clip_id, clip_fallback;
    const bool clipped = clip && parse_url(*clip, clip_id, clip_fallback);
    // Everything this element adds to the results sits from start on, which is how the clips below
    // find it.
    const size_t start = result_.paths.size();

    std::optional<ClipRegion> viewport_clip;
    if (e.name == "svg" || (e.name == "symbol" && use_target_of >= 0)) {
      enter_viewport(e, ctx, use_target_of, viewport_clip);
      walk_children(index, ctx);
    } else if (e.name == "use") {
      expand_use(index, ctx);
    } else if (e.name == "g" || e.name == "a" || e.name == "switch") {
      walk_children(index, ctx);
    } else if (e.name == "text") {
      import_text(index, ctx);
    } else if (e.name != "symbol") {
      import_shape(e, ctx);
    }

    if (viewport_clip) apply_clip(result_.paths, start, {*viewport_clip});
    if (clipped) {
      // An unknown id, or one that names something other than a clipPath, leaves the content
      // uncut, as does nullopt from clip_regions. An empty region list is different: it removes
      // all of the content.
      const auto it = ids_.find(clip_id);
      if (it != ids_.end() && doc_.elements[it->second].name == "clipPath")
        if (auto regions = clip_regions(it->second, ctx, start))
          apply_clip(result_.paths, start, *regions);
    }
  }

  // A nested svg (or a symbol drawn by `use`): its own viewport, viewBox and clip.
  void enter_viewport(const XmlElement& e, Context& ctx, int use_index,
                      std::optional<ClipRegion>& clip) {
    const XmlElement* use = use_index >= 0 ? &doc_.elements[use_index] : nullptr;
    double x = 0, y = 0;
    // For a use, expand_use has already moved the origin by the use's own x and y.
    if (!use) {
      x = length_attr(e, "x", Axis::X, ctx);
      y = length_attr(e, "y", Axis::Y, ctx);
    }
    // A size on the use wins over the element's own, and with neither the surrounding viewport is
    // filled.
    auto dim = [&](const char* name, Axis axis) {
      if (use && use->attribute(name)) return length_attr(*use, name, axis, ctx);
      const std::string* v = e.attribute(name);
      if (!v) return axis == Axis::X ? ctx.vp.w : ctx.vp.h;
      return parse_length(*v, axis, ctx.vp, ctx.style.font_size)
          .value_or(axis == Axis::X ? ctx.vp.w : ctx.vp.h);
    };
    const double w = dim("width", Axis::X), h = dim("height", Axis::Y);
    ctx.m = ctx.m * Affine::translate(x, y);
    const std::string* overflow = e.attribute("overflow");
    const bool visible_overflow =
        overflow && (trim(*overflow) == "visible" || trim(*overflow) == "auto");
    // Built before the viewBox transform is added, because w and h are in the outer units. The
    // corners are mapped one by one, so a rotated viewport gives a rotated clip.
    if (!visible_overflow && w > 0 && h > 0) {
      const Affine to_mm = Affine::scale(kPxToMm, -kPxToMm) * ctx.m;
      clip = make_clip_region(
          {to_mm.apply({0, 0}), to_mm.apply({w, 0}), to_mm.apply({w, h}), to_mm.apply({0, h})}, {});
    }
    if (auto vb = parse_viewbox(e)) {
      if (w > 0 && h > 0)
        ctx.m = ctx.m * viewbox_transform(*vb, w, h, parse_aspect_ratio(e.attribute("preserveAspectRatio")));
      ctx.vp = {(*vb)[2], (*vb)[3]};
    } else {
      ctx.vp = {w, h};
    }
    if (!(w > 0 && h > 0)) ctx.m = Affine{0, 0, 0, 0, 0, 0};  // nothing of it renders
  }

  void expand_use(int index, Context& ctx) {
    const XmlElement& u = doc_.elements[index];
    const auto it = ids_.find(href_id(u));
    if (it == ids_.end()) return;
    const int target = it->second;
    // A reference to one of its own ancestors, or to an element being expanded, never ends.
    bool cycle = std::find(active_uses_.begin(), active_uses_.end(), target) != active_uses_.end();
    for (int p = index; p >= 0 && !cycle; p = doc_.elements[p].parent) cycle = p == target;
    if (cycle) {
      add_import_warning(result_.warnings, kWarnUseCycle);
      return;
    }
    // Counted over the whole import and not per level, since nested uses multiply: ten levels of
    // ten copies each would already ask for 10^10 instances.
    if (++use_instances_ > kSvgMaxUseInstances) {
      add_import_warning(result_.warnings, kWarnUseCap);
      return;
    }
    ctx.m = ctx.m * Affine::translate(length_attr(u, "x", Axis::X, ctx),
                                      length_attr(u, "y", Axis::Y, ctx));
    // The entry covers just the walk below it, so siblings may use the same target again.
    active_uses_.push_back(target);
    const std::string& name = doc_.elements[target].name;
    walk(target, ctx, name == "symbol" || name == "svg" ? index : -2);
    active_uses_.pop_back();
  }

  // Tries none, a reference, currentColor and a plain colour in that order. A gradient or pattern
  // that exists is final, so the fallback is used only when the reference finds neither.
  Paint resolve_paint(const std::string& text, const Style& style) {
    Paint p;
    std::string_view t = trim(text);
    if (t.empty() || t == "none") return p;
    std::string id, fallback;
    if (parse_url(t, id, fallback)) {
      const auto it = ids_.find(id);
      const XmlElement* target = it == ids_.end() ? nullptr : &doc_.elements[it->second];
      if (target && (target->name == "linearGradient" || target->name == "radialGradient")) {
        add_import_warning(result_.warnings, kWarnGradient);
        return first_stop(it->second);
      }
      if (target && target->name == "pattern") {
        add_import_warning(result_.warnings, kWarnPattern);
        return p;
      }
      // The fallback is a colour or none, never another reference.
      t = trim(fallback);
      if (t.empty() || t == "none" || t.substr(0, 4) == "url(") return p;
    }
    if (to_lower(t) == "currentcolor") {
      if (auto c = parse_color(style.color)) p = {c->rgb, c->alpha};
      return p;
    }
    if (auto c = parse_color(t)) p = {c->rgb, c->alpha};
    return p;
  }

  // The first stop's colour of a gradient, following href links to the gradient that holds
  // the stops.
  Paint first_stop(int gradient) {
    std::unordered_set<int> seen;
    // A gradient without stops borrows those of the one it links to. The seen set ends loops, the
    // hop limit ends long chains, and a link to something other than a gradient ends the search
    // without a paint.
    for (int hop = 0; hop <= kSvgMaxHrefChain && gradient >= 0 && seen.insert(gradient).second;
         ++hop) {
      const XmlElement& g = doc_.elements[gradient];
      for (int child : g.children) {
        if (doc_.elements[child].name != "stop") continue;
        const Declared d = declared(child);
        std::string color = "black";
        if (auto v = get(d, "stop-color")) color = *v;
        if (to_lower(trim(color)) == "currentcolor") {
          const auto c = get(d, "color");
          color = c ? *c : "black";
        }
        Paint p;
        if (auto c = parse_color(color)) p = {c->rgb, c->alpha};
        return p;
      }
      const auto it = ids_.find(href_id(g));
      gradient = it == ids_.end() ? -1 : it->second;
      if (gradient >= 0 && doc_.elements[gradient].name != "linearGradient" &&
          doc_.elements[gradient].name != "radialGradient")
        gradient = -1;
    }
    return {};
  }

  // The geometry of a basic shape or path in user units.
  UserPath shape_geometry(const XmlElement& e, const Context& ctx) {
    // Coordinates stay in user units, and the caller applies the transform. An empty path means
    // there is nothing to draw, for example with a zero width or radius or without the points
    // attribute.
    UserPath path;
    auto L = [&](const char* n, Axis a) { return length_attr(e, n, a, ctx); };
    auto closed_poly = [&](std::initializer_list<Point> pts) {
      SubPath s{*pts.begin(), {}, true};
      for (auto it = pts.begin() + 1; it != pts.end(); ++it) s.segs.push_back({*it, *it, *it, true});
      path.push_back(std::move(s));
    };
    if (e.name == "path") {
      if (const std::string* d = e.attribute("d"))
        if (!parse_path_data(*d, path, segment_budget_))
          add_import_warning(result_.warnings, kWarnTooComplex);
    } else if (e.name == "rect") {
      const double x = L("x", Axis::X), y = L("y", Axis::Y);
      const double w = L("width", Axis::X), h = L("height", Axis::Y);
      if (!(w > 0) || !(h > 0)) return path;
      const std::string* rxa = e.attribute("rx");
      const std::string* rya = e.attribute("ry");
      double rx = rxa ? L("rx", Axis::X) : -1, ry = rya ? L("ry", Axis::Y) : -1;
      // A single given radius serves both directions, then each is limited to half its side. rx =
      // 10 on a 30 x 12 rect gives ry = 10, cut down to 6. With neither given both become 0 and
      // the corners stay square.
      if (rx < 0 && ry >= 0) rx = ry;
      if (ry < 0 && rx >= 0) ry = rx;
      rx = std::clamp(rx, 0.0, w / 2);
      ry = std::clamp(ry, 0.0, h / 2);
      if (rx <= 0 || ry <= 0) {
        closed_poly({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
      } else {
        // Starts after the top left corner and goes round by turns of line and arc. Each arc is
        // told its starting point, which must equal the end of the line before it.
        SubPath s{{x + rx, y}, {}, true};
        auto line = [&](Point p) { s.segs.push_back({p, p, p, true}); };
        auto arc = [&](Point from, Point to) { append_arc(s.segs, from, rx, ry, 0, false, true, to); };
        line({x + w - rx, y});
        arc({x + w - rx, y}, {x + w, y + ry});
        line({x + w, y + h - ry});
        arc({x + w, y + h - ry}, {x + w - rx, y + h});
        line({x + rx, y + h});
        arc({x + rx, y + h}, {x, y + h - ry});
        line({x, y + ry});
        arc({x, y + ry}, {x + rx, y});
        path.push_back(std::move(s));
      }
    } else if (e.name == "circle" || e.name == "ellipse") {
      const double cx = L("cx", Axis::X), cy = L("cy", Axis::Y);
      double rx, ry;
      if (e.name == "circle") {
        rx = ry = length_attr(e, "r", Axis::Diag, ctx);
      } else {
        rx = e.attribute("rx") ? L("rx", Axis::X) : -1;
        ry = e.attribute("ry") ? L("ry", Axis::Y) : -1;
        // A missing radius copies the other; when both are missing they stay at -1 and nothing is
        // drawn.
        if (rx < 0) rx = ry;
        if (ry < 0) ry = rx;
      }
      if (!(rx > 0) || !(ry > 0)) return path;
      SubPath s{{cx + rx, cy}, {}, true};
      // Four quarter arcs, the last ending on the start point, which to_contours then merges into
      // the first.
      append_arc(s.segs, {cx + rx, cy}, rx, ry, 0, false, true, {cx, cy + ry});
      append_arc(s.segs, {cx, cy + ry}, rx, ry, 0, false, true, {cx - rx, cy});
      append_arc(s.segs, {cx - rx, cy}, rx, ry, 0, false, true, {cx, cy - ry});
      append_arc(s.segs, {cx, cy - ry}, rx, ry, 0, false, true, {cx + rx, cy});
      path.push_back(std::move(s));
    } else if (e.name == "line") {
      const Point a{L("x1", Axis::X), L("y1", Axis::Y)}, b{L("x2", Axis::X), L("y2", Axis::Y)};
      path.push_back({a, {{b, b, b, true}}, false});
    } else if (e.name == "polyline" || e.name == "polygon") {
      const std::string* pts = e.attribute("points");
      if (!pts) return path;
      const std::vector<double> v = parse_number_list(*pts);
      if (v.size() < 4) return path;
      // Checked before subtracting, because the budget is unsigned and would wrap round to a huge
      // value. What one polyline or polygon uses up is gone for the later ones.
      if (v.size() / 2 > segment_budget_) {
        add_import_warning(result_.warnings, kWarnTooComplex);
        return path;
      }
      segment_budget_ -= v.size() / 2;
      SubPath s{{v[0], v[1]}, {}, e.name == "polygon"};
      // The handles can stay empty because to_contours ignores them on lines. A leftover single
      // coordinate is dropped: 7 numbers give 3 points.
      for (size_t i = 2; i + 1 < v.size(); i += 2) s.segs.push_back({{}, {}, {v[i], v[i + 1]}, true});
      path.push_back(std::move(s));
    }
    return path;
  }

  // User-space subpaths to millimetre contours.
  std::vector<Contour> to_contours(const UserPath& path, const Affine& m, bool keep_dots) {
    const Affine to_mm = Affine::scale(kPxToMm, -kPxToMm) * m;
    std::vector<Contour> out;
    for (const SubPath& s : path) {
      // A subpath with no segments is a single point, kept only when a round or square cap can
      // draw it as a dot.
      if (s.segs.empty() && !keep_dots) continue;
      Contour c;
      c.closed = s.closed;
      const Point start = to_mm.apply(s.start);
      c.points.push_back({start.x, start.y, std::nullopt, std::nullopt, std::nullopt});
      // One point or handle out of range discards the whole subpath, since leaving out just that
      // point would change its shape.
      bool finite = in_range(start);
      for (const PathSeg& g : s.segs) {
        const Point p = to_mm.apply(g.p);
        finite = finite && in_range(p);
        BezierPoint bp{p.x, p.y, std::nullopt, std::nullopt, std::nullopt};
        if (!g.line) {
          // Path segments hold their two control points together, while contours hold handles per
          // point: c1 goes to the point before, c2 to the new one.
          c.points.back().handleOut = to_mm.apply(g.c1);
          bp.handleIn = to_mm.apply(g.c2);
          finite = finite && in_range(*c.points.back().handleOut) && in_range(*bp.handleIn);
        }
        c.points.push_back(std::move(bp));
      }
      if (!finite) {
        add_import_warning(result_.warnings, kWarnFarAway);
        continue;
      }
      if (c.closed && c.points.size() > 1 && c.points.back().anchor() == c.points.front().anchor()) {
        // The closing point repeats the start: the start takes its incoming handle.
        c.points.front().handleIn = c.points.back().handleIn;
        c.points.pop_back();
      }
      for (BezierPoint& p : c.points)
        if (!p.handleIn && !p.handleOut) p.nodeType = "corner";
      out.push_back(std::move(c));
    }
    return out;
  }

  std::optional<StrokeSpec> stroke_spec(const Context& ctx) {
    const Paint p = resolve_paint(ctx.style.stroke, ctx.style);
    if (!p.color) return std::nullopt;
    const double w_px =
        parse_length(ctx.style.stroke_width, Axis::Diag, ctx.vp, ctx.style.font_size).value_or(1);
    // A stroke has one width, so an uneven transform is averaged by area: scale(2, 8) has
    // determinant 16 and widens the stroke by 4.
    const double w = w_px * std::sqrt(std::abs(ctx.m.det())) * kPxToMm;
    const double opacity = clamp01(ctx.style.stroke_opacity * p.alpha * ctx.opacity);
    if (!(w > 0) || !std::isfinite(w) || opacity <= 0) return std::nullopt;
    if (w > kMaxCoordinateMm) {
      add_import_warning(result_.warnings, kWarnFarAway);
      return std::nullopt;
    }
    StrokeSpec s;
    s.color = to_hex(*p.color);
    s.widthMm = w;
    s.opacity = opacity;
    s.linejoin = ctx.style.linejoin;
    s.linecap = ctx.style.linecap;
    s.miterLimit = ctx.style.miterlimit;
    return s;
  }

  std::optional<FillSpec> fill_spec(const Context& ctx) {
    const Paint p = resolve_paint(ctx.style.fill, ctx.style);
    if (!p.color) return std::nullopt;
    // Three opacities multiply: 0.5 from fill-opacity, 0.8 from the colour and 0.5 from the groups
    // give 0.2.
    const double opacity = clamp01(ctx.style.fill_opacity * p.alpha * ctx.opacity);
    if (opacity <= 0) return std::nullopt;
    return FillSpec{to_hex(*p.color), opacity};
  }

  void import_shape(const XmlElement& e, const Context& ctx) {
    // Tested per shape and not in walk(), because a visible child of a hidden group is still
    // drawn.
    if (!ctx.style.visible) return;
    // A line has no inside to fill.
    const std::optional<FillSpec> fill = e.name == "line" ? std::nullopt : fill_spec(ctx);
    std::optional<StrokeSpec> stroke = stroke_spec(ctx);
    if (!fill && !stroke) return;
    const UserPath path = shape_geometry(e, ctx);
    if (path.empty()) return;
    const bool dots = stroke && stroke->linecap != "butt";
    std::vector<Contour> contours = to_contours(path, ctx.m, dots);
    if (contours.empty()) return;
    append(build_svg_path_result(contours, fill, stroke, ctx.style.fill_evenodd));
  }

  void append(std::vector<SvgPathResult>&& rs) {
    for (SvgPathResult& r : rs) {
      if (!r.fill && !r.stroke) continue;
      result_.paths.push_back(std::move(r));
    }
  }

  // The glyph contours of a text element in millimetres, from the caller's outliner (none
  // without one).
  std::vector<Contour> text_contours(int index, const Context& ctx) {
    std::vector<Contour> contours;
    if (!options_.textOutliner) return contours;
    const XmlElement& e = doc_.elements[index];
    SvgTextRequest req;
    // Character data of the element and its tspans, in document order, whitespace collapsed.
    std::string raw;
    std::vector<int> stack{index};
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      raw += doc_.elements[i].text;
      raw += ' ';
      const auto& ch = doc_.elements[i].children;
      for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
    // Runs of white space shrink to one space and leading ones vanish, so "a", a newline, two
    // spaces and "b" become "a b". The loop after this one removes a space left at the end.
    for (char c : raw) {
      const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
      if (space && (req.text.empty() || req.text.back() == ' ')) continue;
      req.text += space ? ' ' : c;
    }
    while (!req.text.empty() && req.text.back() == ' ') req.text.pop_back();
    if (req.text.empty()) return contours;
    // x and y may be lists; the text is placed as a whole by the first entry, or at 0 when there
    // is none.
    auto first = [&](const char* name) {
      const std::string* v = e.attribute(name);
      if (!v) return 0.0;
      const auto list = parse_number_list(*v);
      return list.empty() ? 0.0 : list[0];
    };
    req.x = first("x");
    req.y = first("y");
    req.fontSize = ctx.style.font_size;
    req.anchor = ctx.style.text_anchor;
    req.fontFamily = ctx.style.font_family;
    req.fontWeight = ctx.style.font_weight;
    req.fontStyle = ctx.style.font_style;
    const Affine to_mm = Affine::scale(kPxToMm, -kPxToMm) * ctx.m;
    auto map = [&](std::optional<Point>& p) {
      if (p) p = to_mm.apply(*p);
    };
    // The outliner answers in the element's user units, so anchors and handles are converted in
    // place. A glyph contour that is empty or out of range is left out alone, and the rest of the
    // text stays.
    for (Contour& c : options_.textOutliner(req)) {
      bool ok = !c.points.empty();
      for (BezierPoint& p : c.points) {
        const Point q = to_mm.apply(p.anchor());
        p.x = q.x;
        p.y = q.y;
        map(p.handleIn);
        map(p.handleOut);
        ok = ok && in_range(q) && (!p.handleIn || in_range(*p.handleIn)) &&
             (!p.handleOut || in_range(*p.handleOut));
      }
      c.closed = true;
      if (ok) contours.push_back(std::move(c));
    }
    return contours;
  }

  void import_text(int index, const Context& ctx) {
    // Given before the tests below, so text that ends up not being drawn is reported as well.
    add_import_warning(result_.warnings, kWarnText);
    if (!options_.textOutliner || !ctx.style.visible) return;
    const std::optional<FillSpec> fill = fill_spec(ctx);
    const std::optional<StrokeSpec> stroke = stroke_spec(ctx);
    if (!fill && !stroke) return;
    // Glyphs are filled by the non-zero rule whatever fill-rule says.
    append(build_svg_path_result(text_contours(index, ctx), fill, stroke, false));
  }

  // The regions of a clipPath for content drawn in `ctx` (results from `start` on).
  // Nullopt when the clip cannot be honoured and is left off.
  std::optional<std::vector<ClipRegion>> clip_regions(int clip_index, const Context& ctx,
                                                      size_t start) {
    // Builds the clip in the same millimetre space as the results it will cut. The regions act as
    // a union to which each child shape adds its areas; an empty list means that nothing of the
    // content remains.
    const XmlElement& cp = doc_.elements[clip_index];
    std::vector<ClipRegion> regions;
    if (std::find(active_clips_.begin(), active_clips_.end(), clip_index) != active_clips_.end())
      return regions;
    Affine m = ctx.m;
    if (const std::string* t = cp.attribute("transform"))
      if (auto a = parse_transform(*t)) m = m * *a;
    const std::string* units = cp.attribute("clipPathUnits");
    if (units && trim(*units) == "objectBoundingBox") {
      // The unit square maps onto the bounding box of the clipped content in user space.
      const auto inv = ctx.m.inverse();
      if (!inv) return regions;
      // Undoes the conversion made by to_contours: back to px with y down, then out of the
      // element's transform. If that transform has no inverse, there is no user space to measure
      // in and the empty list removes the content.
      const Affine from_mm = *inv * Affine::scale(1 / kPxToMm, -1 / kPxToMm);
      Box b{1e300, 1e300, -1e300, -1e300};
      for (size_t i = start; i < result_.paths.size(); ++i)
        for (Point p : sample_contour(result_.paths[i].points, result_.paths[i].closed)) {
          const Point q = from_mm.apply(p);
          b.min_x = std::min(b.min_x, q.x), b.max_x = std::max(b.max_x, q.x);
          b.min_y = std::min(b.min_y, q.y), b.max_y = std::max(b.max_y, q.y);
        }
      if (!(b.max_x >= b.min_x)) return regions;
      // Content from x = 10 to 30 gives a scale of 20 and an offset of 10, so 0.5 in the clip path
      // lands at 20.
      m = m * Affine{b.max_x - b.min_x, 0, 0, b.max_y - b.min_y, b.min_x, b.min_y};
    }
    const Declared cp_decl = declared(clip_index);
    if (auto v = get(cp_decl, "clip-path"); v && trim(*v) != "none")
      add_import_warning(result_.warnings, kWarnNestedClip);
    Context base = ctx;
    base.m = m;
    apply_inherited(base.style, cp_decl, ctx.style);
    active_clips_.push_back(clip_index);
    // Only direct children count, or the shape that a use among them names. A group is not in
    // kShapes and adds no region.
    for (int child : cp.children) {
      if (!charge_element()) break;
      int shape = child;
      Context c = base;
      Declared d = declared(child);
      if (display_none(d)) continue;
      apply_inherited(c.style, d, base.style);
      if (const std::string* t = doc_.elements[child].attribute("transform"))
        if (auto a = parse_transform(*t)) c.m = c.m * *a;
      if (auto v = get(d, "clip-path"); v && trim(*v) != "none")
        add_import_warning(result_.warnings, kWarnNestedClip);
      if (doc_.elements[child].name == "use") {
        // A use inside a clip path may only name a shape.
        const auto it = ids_.find(href_id(doc_.elements[child]));
        if (it == ids_.end()) continue;
        shape = it->second;
        c.m = c.m * Affine::translate(length_attr(doc_.elements[child], "x", Axis::X, c),
                                      length_attr(doc_.elements[child], "y", Axis::Y, c));
        d = declared(shape);
        if (display_none(d)) continue;
        // The use's style acts as the parent of the shape it names, as it does in the drawing
        // itself.
        apply_inherited(c.style, d, c.style);
        if (const std::string* t = doc_.elements[shape].attribute("transform"))
          if (auto a = parse_transform(*t)) c.m = c.m * *a;
      }
      const XmlElement& se = doc_.elements[shape];
      static const std::unordered_set<std::string_view> kShapes{
          "path", "rect", "circle", "ellipse", "polygon", "polyline", "text"};
      if (!kShapes.count(se.name) || !c.style.visible) continue;
      std::vector<Contour> contours;
      if (se.name == "text") {
        add_import_warning(result_.warnings, kWarnText);
        if (!options_.textOutliner) {
          // Without glyph outlines the clip is left off rather than cutting the artwork away.
          active_clips_.pop_back();
          return std::nullopt;
        }
        contours = text_contours(shape, c);
      } else {
        contours = to_contours(shape_geometry(se, c), c.m, false);
      }
      // A clip area is a filled one, so open outlines are closed first.
      for (Contour& k : contours) k.closed = true;
      // The black fill only makes the builder treat the contours as filled;
      // make_clip_region_from_result takes just the geometry. The filling rule comes from
      // clip-rule instead of fill-rule.
      for (const SvgPathResult& r :
           build_svg_path_result(contours, FillSpec{"#000000", 1}, std::nullopt, c.style.clip_evenodd))
        if (r.closed) regions.push_back(make_clip_region_from_result(r));
    }
    active_clips_.pop_back();
    return regions;
  }

  void resolve_overlaps(std::vector<SvgPathResult>& paths);

  const XmlDocument& doc_;
  const SvgImportOptions& options_;
  SvgImportResult result_;
  StyleSheet sheet_;
  std::unordered_map<std::string, std::vector<size_t>> rule_index_;
  std::unordered_map<std::string, int> ids_;
  // Targets being expanded, innermost last; the cycle test keeps an element from appearing twice.
  std::vector<int> active_uses_;
  std::vector<int> active_clips_;
  size_t use_instances_ = 0;
  size_t walked_ = 0;
  size_t segment_budget_ = kSvgMaxPathPoints;
};

// The assignment happens only after the pass has succeeded, so when it throws, paths still holds
// the complete unresolved shapes.
void Importer::resolve_overlaps(std::vector<SvgPathResult>& paths) {
  try {
    paths = resolve_imported_overlaps(paths);
  } catch (const OverlayTooComplex&) {
    add_import_warning(result_.warnings, kWarnOverlaps);
  } catch (const GeometryError&) {
    add_import_warning(result_.warnings, kWarnOverlaps);
  }
}

}  // namespace

// A file of exactly the limit is accepted; the shift by 20 turns bytes into MiB for the message.
void check_svg_input_size(size_t bytes) {
  if (bytes > kSvgMaxInputBytes)
    fail("the file is larger than " + std::to_string(kSvgMaxInputBytes >> 20) + " MiB");
}

// The size is tested before any parsing work, and XML errors reach the caller as SvgParseError.
// doc must stay alive until run() returns, because the importer holds only a reference to it.
SvgImportResult parse_svg_bytes(std::span<const uint8_t> bytes, const SvgImportOptions& options) {
  check_svg_input_size(bytes.size());
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  XmlDocument doc;
  try {
    XmlLimits limits;
    limits.max_depth = kSvgMaxXmlDepth;
    limits.max_entity_bytes = kSvgMaxEntityExpansion;
    doc = parse_xml(text, limits);
  } catch (const XmlError& e) {
    fail(e.message);
  }
  return Importer(doc, options).run();
}

}  // namespace fennorbeck::core
