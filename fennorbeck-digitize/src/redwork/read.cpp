// Readers of the redwork export: parameters, SVG line art and strokes JSON.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "fennorbeck/digitize/redwork.hpp"

namespace fennorbeck::digitize {

namespace {

using Json = nlohmann::json;

// Reads the parameters and line art of the redwork export from text and passes them on for
// routing, reporting bad input as RedworkError with a prefix for its kind. The main entry reads
// the parameters first, then lets the first character of the input choose between the SVG and JSON
// readers. Both produce the same drawing: a size and a list of strokes. The SVG side works on a
// flat list of elements whose names and values are views into the input text, so that text must
// stay alive while they are used.
[[noreturn]] void param_error(const std::string& message) {
  throw RedworkError("redwork parameter error: " + message);
}
[[noreturn]] void parse_error(const std::string& message) {
  throw RedworkError("redwork parse error: " + message);
}
[[noreturn]] void input_error(const std::string& message) {
  throw RedworkError("redwork input error: " + message);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A whole token as an SVG number: optional sign, digits with an optional point, optional
// exponent. Words such as "inf" or "nan" are not numbers here.
std::optional<double> read_number_token(std::string_view token) {
  std::size_t i = 0;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  // strtod would also skip leading white space and accept words, so the first character after the
  // sign is checked here. This also refuses an empty token or a lone sign.
  if (i >= token.size() || !(std::isdigit(static_cast<unsigned char>(token[i])) || token[i] == '.')) {
    return std::nullopt;
  }
  if (token.find_first_of("xXnN") != std::string_view::npos) return std::nullopt;  // hex, inf, nan
  // strtod, not from_chars: the module's C++ library has no floating-point from_chars. Overflow
  // reads as infinity, for the callers' range checks to refuse.
  const std::string copy(token);
  char* end = nullptr;
  const double v = std::strtod(copy.c_str(), &end);
  // The whole token has to be consumed, so "12px" and "." are refused rather than read in part.
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return v;
}

// Pieces of a list cut at white space and commas; empty pieces skipped.
std::vector<std::string_view> list_tokens(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (is_space(text[i]) || text[i] == ',')) ++i;
    const std::size_t b = i;
    while (i < text.size() && !is_space(text[i]) && text[i] != ',') ++i;
    // After trailing separators nothing lies between b and i, and no token is added. "1,,2," gives
    // two tokens.
    if (i > b) out.push_back(text.substr(b, i - b));
  }
  return out;
}

// Numbers need a separator between them here: "10-5" is one token and fails, while the path reader
// below splits it in two.
std::vector<double> list_numbers(std::string_view text) {
  std::vector<double> out;
  for (std::string_view token : list_tokens(text)) {
    const auto v = read_number_token(token);
    if (!v) parse_error("`" + std::string(token) + "` is not a number");
    out.push_back(*v);
  }
  return out;
}

// ---- A small XML scanner: elements with their attributes, in document order. ----

struct Element {
  std::string_view name;
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
  // The first match wins if a key is repeated. A key written without a value is found and gives an
  // empty view, which differs from the nullopt of a missing key.
  std::optional<std::string_view> attribute(std::string_view key) const {
    for (const auto& [k, v] : attributes) {
      if (k == key) return v;
    }
    return std::nullopt;
  }
};

// The colon counts as part of a name, so a prefixed "svg:path" stays one name and does not match
// "path".
bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' || c == '.';
}

// Nesting is not recorded and closing tags are dropped, so callers see a flat list. Markup cut off
// inside a comment, a section or a tag ends the scan, and the elements found so far are returned.
std::vector<Element> scan_elements(std::string_view text) {
  std::vector<Element> out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (true) {
    i = text.find('<', i);
    if (i == std::string_view::npos) break;
    // Comments and CDATA are tested before the general "<!" case because they may hold '>' or
    // whole tags, which would otherwise be read as elements.
    if (text.substr(i, 4) == "<!--") {
      const std::size_t e = text.find("-->", i + 4);
      if (e == std::string_view::npos) break;
      i = e + 3;
      continue;
    }
    if (text.substr(i, 9) == "<![CDATA[") {
      const std::size_t e = text.find("]]>", i + 9);
      if (e == std::string_view::npos) break;
      i = e + 3;
      continue;
    }
    if (i + 1 < n && (text[i + 1] == '?' || text[i + 1] == '!' || text[i + 1] == '/')) {
      const std::size_t e = text.find('>', i + 1);
      if (e == std::string_view::npos) break;
      i = e + 1;
      continue;
    }
    std::size_t j = i + 1;
    while (j < n && is_name_char(text[j])) ++j;
    Element el;
    el.name = text.substr(i + 1, j - i - 1);
    // Attributes up to the closing '>' (quoted values may hold '>').
    while (j < n) {
      while (j < n && is_space(text[j])) ++j;
      if (j >= n || text[j] == '>' || text[j] == '/') break;
      const std::size_t kb = j;
      while (j < n && is_name_char(text[j])) ++j;
      if (j == kb) {
        // Stepping over the character is what keeps the loop moving, since no name was read.
        ++j;  // stray character: skip it
        continue;
      }
      const std::string_view key = text.substr(kb, j - kb);
      while (j < n && is_space(text[j])) ++j;
      std::string_view value;
      if (j < n && text[j] == '=') {
        ++j;
        while (j < n && is_space(text[j])) ++j;
        if (j < n && (text[j] == '"' || text[j] == '\'')) {
          const char q = text[j];
          const std::size_t e = text.find(q, j + 1);
          // Without a closing quote the value takes the rest of the text, and the scan then ends.
          const std::size_t end = e == std::string_view::npos ? n : e;
          value = text.substr(j + 1, end - j - 1);
          j = end == n ? n : end + 1;
        } else {
          const std::size_t vb = j;
          while (j < n && !is_space(text[j]) && text[j] != '>') ++j;
          value = text.substr(vb, j - vb);
        }
      }
      el.attributes.emplace_back(key, value);
    }
    // A '<' with no name after it, as in "a < b", adds nothing.
    if (!el.name.empty()) out.push_back(std::move(el));
    // The search starts where the attributes ended, so a '>' inside a quoted value does not end
    // the tag early.
    const std::size_t e = text.find('>', j);
    if (e == std::string_view::npos) break;
    i = e + 1;
  }
  return out;
}

// ---- SVG path data: M m L l H h V v Z z. ----

void read_path_data(std::string_view d, std::vector<RedworkStroke>& strokes) {
  // Numbers are collected in args until the next command letter or the end of the data, and run
  // then carries out the command they belong to. In "M0 0 L10 0 10 10" the L is drawn when the
  // data ends, with two pairs.
  RedworkStroke current;
  // pen is the base for relative coordinates, while subpath_start is where a close returns to.
  RedworkPoint pen{}, subpath_start{};
  char command = 0;
  bool closed_pending = false;  // after Z, a drawing command starts a new subpath at its start
  std::vector<double> args;

  // Stores the stroke in progress, if it has points, and leaves an empty one ready. A lone M
  // therefore yields a stroke of one point.
  auto flush = [&](bool closed) {
    if (!current.points.empty()) {
      current.closed = closed;
      strokes.push_back(std::move(current));
    }
    current = RedworkStroke{};
  };
  auto line_to = [&](RedworkPoint p) {
    // A new stroke needs its starting point first. In "M0 0 L10 0 Z L5 5" the last command opens a
    // second stroke from 0,0 to 5,5.
    if (closed_pending || current.points.empty()) {
      closed_pending = false;
      current.points.push_back(subpath_start);
    }
    current.points.push_back(p);
    pen = p;
  };
  // Consumes as many complete argument groups as `args` holds.
  auto run = [&](bool at_end) {
    const bool rel = std::islower(static_cast<unsigned char>(command));
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
    // A close never reaches the loop below with arguments, because numbers after it turn the
    // command into a line first.
    const std::size_t arity = (up == 'H' || up == 'V') ? 1 : 2;
    // "L10 0 5" holds three numbers for a command that takes pairs, so it fails. A command without
    // any numbers passes and draws nothing.
    if (args.size() % arity != 0) parse_error("path data ends mid-coordinate");
    (void)at_end;
    for (std::size_t k = 0; k < args.size(); k += arity) {
      if (up == 'M') {
        RedworkPoint p{args[k], args[k + 1]};
        // pen moves after each group, so relative pairs build on one another: "m5 5 1 0 1 0" ends
        // at 7,5.
        if (rel) p = {pen.x + p.x, pen.y + p.y};
        if (k == 0) {
          flush(false);
          closed_pending = false;
          subpath_start = p;
          pen = p;
          current.points.push_back(p);
        } else {
          // Further pairs after a move are lines, so "M0 0 10 0" is one stroke of two points.
          line_to(p);
        }
      } else if (up == 'L' || up == 'Z') {
        RedworkPoint p{args[k], args[k + 1]};
        if (rel) p = {pen.x + p.x, pen.y + p.y};
        line_to(p);
      } else if (up == 'H') {
        line_to({rel ? pen.x + args[k] : args[k], pen.y});
      } else if (up == 'V') {
        line_to({pen.x, rel ? pen.y + args[k] : args[k]});
      }
    }
    // Emptied here so that the next command starts with its own numbers.
    args.clear();
  };

  std::size_t i = 0;
  const std::size_t n = d.size();
  while (true) {
    while (i < n && (is_space(d[i]) || d[i] == ',')) ++i;
    if (i >= n) break;
    const char c = d[i];
    // 'e' is left out because it belongs to exponents. One standing alone falls through to the
    // number code and is reported there.
    if (std::isalpha(static_cast<unsigned char>(c)) && c != 'e' && c != 'E') {
      // Curves and arcs are refused rather than skipped, since leaving one out would change the
      // drawing.
      if (!std::strchr("MmLlHhVvZz", c)) parse_error(std::string("unsupported path command `") + c + "`");
      // The previous command has to run before the letter changes. A close right after it needs
      // the points which that command adds.
      if (command) run(false);
      command = c;
      ++i;
      if (c == 'Z' || c == 'z') {
        // A close takes no numbers, so it acts at once. The start point is not repeated at the
        // end, as the closed flag stands for the last side. A second close in a row finds no
        // points and stores nothing.
        if (!current.points.empty()) {
          RedworkStroke closed_stroke = current;
          current = RedworkStroke{};
          closed_stroke.closed = true;
          strokes.push_back(std::move(closed_stroke));
        }
        // The pen returns to the start, so a relative command after the close is measured from
        // there.
        pen = subpath_start;
        closed_pending = true;
      }
      continue;
    }
    // A number: sign, digits, point, digits, exponent.
    std::size_t j = i;
    // Takes the longest run that forms one number, so values may touch: "10-5" gives 10 and -5,
    // and "1.5.5" gives 1.5 and .5.
    if (j < n && (d[j] == '+' || d[j] == '-')) ++j;
    std::size_t digits = 0;
    while (j < n && std::isdigit(static_cast<unsigned char>(d[j]))) ++j, ++digits;
    if (j < n && d[j] == '.') {
      ++j;
      while (j < n && std::isdigit(static_cast<unsigned char>(d[j]))) ++j, ++digits;
    }
    if (digits > 0 && j < n && (d[j] == 'e' || d[j] == 'E')) {
      std::size_t k = j + 1;
      if (k < n && (d[k] == '+' || d[k] == '-')) ++k;
      // The exponent is taken only if a digit follows. In "1e" the number ends after the 1, and
      // the 'e' is reported on the next round.
      if (k < n && std::isdigit(static_cast<unsigned char>(d[k]))) {
        while (k < n && std::isdigit(static_cast<unsigned char>(d[k]))) ++k;
        j = k;
      }
    }
    std::optional<double> v;
    if (digits > 0) v = read_number_token(d.substr(i, j - i));
    if (!v) {
      // Extends the bad text to the next separator or command letter, so that the message shows
      // the whole of it.
      std::size_t e = i + 1;
      while (e < n && !is_space(d[e]) && d[e] != ',' && !std::strchr("MmLlHhVvZz", d[e])) ++e;
      parse_error("`" + std::string(d.substr(i, e - i)) + "` is not a number in path data");
    }
    if (!command) parse_error("path data starts with a number, not a command");
    if (command == 'Z' || command == 'z') command = command == 'z' ? 'l' : 'L';  // numbers after a close draw on
    args.push_back(*v);
    i = j;
  }
  // The last command still has its numbers waiting. It must run before flush, which stores what is
  // left as an open stroke.
  if (command) run(true);
  flush(false);
}

}  // namespace

std::string redwork_value_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // The fewest significant digits that read back exactly.
  char buf[64];
  // 12.5 is tried as "1e+01" and "12" before "12.5" reads back equal. Seventeen digits are enough
  // for any finite double, so the loop ends with an exact text.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

// Missing keys keep the defaults of the struct and unknown keys are ignored, but a known key of
// the wrong type is an error.
RedworkParams read_redwork_params(std::string_view text) {
  RedworkParams p;
  try {
    const Json j = Json::parse(text);
    if (!j.is_object()) param_error("invalid type: " + std::string(j.type_name()) + ", expected a params object");
    // Checks the type alone, leaving ranges to check_redwork_params. Unlike the points below, a
    // null is refused here.
    auto number = [&](const char* key, double& out) {
      const auto it = j.find(key);
      if (it == j.end()) return;
      if (!it->is_number()) {
        param_error("invalid type: " + std::string(it->type_name()) + ", expected a number for `" + key + "`");
      }
      out = it->get<double>();
    };
    number("width_mm", p.width_mm);
    number("join_mm", p.join_mm);
    number("bridge_mm", p.bridge_mm);
    number("min_twig_mm", p.min_twig_mm);
    number("min_detail_mm", p.min_detail_mm);
    number("max_retrace_mm", p.max_retrace_mm);
    if (const auto it = j.find("passes"); it != j.end()) {
      if (!it->is_string()) {
        param_error("invalid type: " + std::string(it->type_name()) + ", expected a string for `passes`");
      }
      const std::string& s = it->get_ref<const std::string&>();
      if (s == "single") {
        p.double_pass = false;
      } else if (s == "double") {
        p.double_pass = true;
      } else {
        param_error("unknown variant `" + s + "`, expected `single` or `double`");
      }
    }
    auto point = [&](const char* key, std::optional<RedworkPoint>& out) {
      const auto it = j.find(key);
      // Null counts as not given, so the point stays unset.
      if (it == j.end() || it->is_null()) return;
      if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number()) {
        param_error(std::string("invalid value for `") + key + "`, expected an [x, y] pair");
      }
      out = RedworkPoint{(*it)[0].get<double>(), (*it)[1].get<double>()};
    };
    point("start", p.start);
    point("entry", p.entry);
  } catch (const nlohmann::json::exception& e) {
    // Malformed JSON is reported as a parameter error, so callers need not handle the exceptions
    // of the JSON library.
    param_error(e.what());
  }
  // Runs last, on the finished struct, so values left at their defaults are checked too.
  check_redwork_params(p);
  return p;
}

void check_redwork_params(const RedworkParams& p) {
  // Width must be above zero, while the distances below may be zero.
  if (!(std::isfinite(p.width_mm) && p.width_mm > 0)) {
    param_error("width_mm must be positive, got " + redwork_value_text(p.width_mm));
  }
  const std::pair<const char*, double> distances[] = {{"join_mm", p.join_mm},
                                                      {"bridge_mm", p.bridge_mm},
                                                      {"min_twig_mm", p.min_twig_mm},
                                                      {"min_detail_mm", p.min_detail_mm},
                                                      {"max_retrace_mm", p.max_retrace_mm}};
  for (const auto& [key, v] : distances) {
    // NaN and infinity fail here as well and get the same message, with the value shown as text.
    if (!(std::isfinite(v) && v >= 0)) {
      param_error(std::string(key) + " must not be negative, got " + redwork_value_text(v));
    }
  }
  for (const auto& pt : {p.start, p.entry}) {
    // A point that is not set passes.
    if (pt && !(std::isfinite(pt->x) && std::isfinite(pt->y))) param_error("start and entry must be finite");
  }
}

RedworkDrawing read_redwork_svg(std::string_view text) {
  const std::vector<Element> elements = scan_elements(text);
  const Element* svg = nullptr;
  for (const Element& el : elements) {
    if (el.name == "svg") {
      svg = &el;
      break;
    }
  }
  if (!svg) parse_error("no <svg> element");

  RedworkDrawing drawing;
  // A viewBox takes precedence, and width and height are then not read. If it is present but
  // malformed the input fails, with no fallback to them.
  if (const auto view_box = svg->attribute("viewBox")) {
    const std::vector<double> v = list_numbers(*view_box);
    if (v.size() != 4 || !(v[2] > 0) || !(v[3] > 0)) {
      parse_error("SVG viewBox is not four numbers with a positive size");
    }
    drawing.width = v[2];
    drawing.height = v[3];
  } else {
    for (const char* name : {"width", "height"}) {
      const auto value = svg->attribute(name);
      if (!value) parse_error(std::string("SVG has neither a viewBox nor a ") + name);
      // Takes the leading characters that can belong to a number, so "100mm" gives 100. "10em"
      // leaves "10e", from which strtod still reads 10. The extra test for 0 is needed because
      // strchr also matches the terminator of its list.
      std::size_t k = 0;
      while (k < value->size() && std::strchr("0123456789+-.eE", (*value)[k]) && (*value)[k] != 0) ++k;
      const std::string run(value->substr(0, k));
      char* end = nullptr;
      const double v = std::strtod(run.c_str(), &end);
      if (end == run.c_str() || !(v > 0) || !std::isfinite(v)) {
        parse_error(std::string("SVG ") + name + " `" + std::string(*value) + "` is not a positive length");
      }
      (name[0] == 'w' ? drawing.width : drawing.height) = v;
    }
  }
  // Coordinates are taken as written, so a transform would leave shapes in the wrong place. The
  // raw text is searched, which means that a mention inside a comment is refused too.
  if (text.find("transform=") != std::string_view::npos) {
    parse_error("SVG `transform` attributes are not supported");
  }
  // Strokes keep the order of the elements in the text. Shapes other than these three are passed
  // over, and a path without data adds nothing.
  for (const Element& el : elements) {
    if (el.name == "path") {
      read_path_data(el.attribute("d").value_or(std::string_view{}), drawing.strokes);
    } else if (el.name == "polyline" || el.name == "polygon") {
      const std::vector<double> v = list_numbers(el.attribute("points").value_or(std::string_view{}));
      // Checked before the loop below, which reads v[k + 1] for each pair.
      if (v.size() % 2 != 0) parse_error("<" + std::string(el.name) + "> has an odd number of coordinates");
      RedworkStroke s;
      for (std::size_t k = 0; k < v.size(); k += 2) s.points.push_back({v[k], v[k + 1]});
      s.closed = el.name == "polygon";
      drawing.strokes.push_back(std::move(s));
    }
  }
  return drawing;
}

// Accepts the strokes object itself or one wrapped under "output". Structure, size and points are
// strict, while optional stroke fields of the wrong type are ignored or reset.
RedworkDrawing read_redwork_strokes_json(std::string_view text) {
  Json root;
  try {
    root = Json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    parse_error(std::string("strokes JSON: ") + e.what());
  }
  // Points into root, so root has to outlive it.
  const Json* obj = nullptr;
  if (root.is_object() && root.contains("strokes")) {
    obj = &root;
  } else if (root.is_object() && root.contains("output") && root["output"].is_object() &&
             root["output"].contains("strokes")) {
    obj = &root["output"];
  }
  if (!obj) parse_error("strokes JSON has no `strokes` array");

  RedworkDrawing drawing;
  for (const char* key : {"width", "height"}) {
    const auto it = obj->find(key);
    if (it == obj->end() || !it->is_number() || !(it->get<double>() > 0)) {
      parse_error(std::string("strokes JSON: `") + key + "` must be a positive number");
    }
    (key[0] == 'w' ? drawing.width : drawing.height) = it->get<double>();
  }
  const Json& strokes = (*obj)["strokes"];
  if (!strokes.is_array()) parse_error("strokes JSON: `strokes` is not an array");

  // Reads a whole number that fits 32 bits, also when written as a float: 3.0 gives 3, while 3.5,
  // -1 and 4294967296 give nothing.
  auto u32_of = [](const Json& v) -> std::optional<std::uint32_t> {
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u <= 0xffffffffu) return static_cast<std::uint32_t>(u);
      return std::nullopt;
    }
    // Unsigned values also count as integers in this library, so this test works only after the
    // one above.
    if (v.is_number_integer()) return std::nullopt;  // negative
    if (v.is_number_float()) {
      const double d = v.get<double>();
      // The range is checked before the cast, which would be undefined for a value that does not
      // fit.
      if (d >= 0 && d <= 4294967295.0 && std::floor(d) == d) return static_cast<std::uint32_t>(d);
    }
    return std::nullopt;
  };

  // Counts from zero and serves the error messages.
  std::size_t index = 0;
  for (const Json& s : strokes) {
    const std::string label = "stroke " + std::to_string(index);
    if (!s.is_object() || !s.contains("points") || !s["points"].is_array()) {
      parse_error(label + ": no `points` array");
    }
    RedworkStroke stroke;
    for (const Json& pt : s["points"]) {
      // Entries after the first two are ignored.
      if (!pt.is_array() || pt.size() < 2 || !pt[0].is_number() || !pt[1].is_number()) {
        parse_error(label + ": a point is not an [x, y] pair");
      }
      stroke.points.push_back({pt[0].get<double>(), pt[1].get<double>()});
    }
    if (const auto it = s.find("closed"); it != s.end() && it->is_boolean()) stroke.closed = it->get<bool>();
    if (const auto it = s.find("satin"); it != s.end() && it->is_number()) {
      const double w = it->get<double>();
      // A width that is zero, negative or not finite leaves satin_mm at its default.
      if (std::isfinite(w) && w > 0) stroke.satin_mm = w;
    }
    // An unusable group number becomes 0 here, while run_group on the next line becomes unset.
    if (const auto it = s.find("satinGroup"); it != s.end()) stroke.satin_group = u32_of(*it).value_or(0);
    if (const auto it = s.find("runGroup"); it != s.end()) stroke.run_group = u32_of(*it);
    drawing.strokes.push_back(std::move(stroke));
    ++index;
  }
  return drawing;
}

RedworkDrawing read_redwork_input(std::string_view input) {
  std::size_t b = 0, e = input.size();
  while (b < e && is_space(input[b])) ++b;
  while (e > b && is_space(input[e - 1])) --e;
  const std::string_view trimmed = input.substr(b, e - b);
  // Must come before trimmed[0] is read below.
  if (trimmed.empty()) input_error("empty input");
  // Text that does not start with '<' is treated as JSON, so other input is reported as a strokes
  // JSON error.
  return trimmed[0] == '<' ? read_redwork_svg(trimmed) : read_redwork_strokes_json(trimmed);
}

// Parameters are read before the input, so if both are bad the parameter error is the one
// reported.
RedworkResult autodigitize_redwork_paths(std::string_view input, std::string_view params_json) {
  const RedworkParams params = read_redwork_params(params_json);
  const RedworkDrawing drawing = read_redwork_input(input);
  return route_redwork(drawing, params);
}

const char* redwork_piece_kind_name(RedworkPieceKind kind) {
  switch (kind) {
    case RedworkPieceKind::Satin: return "satin";
    case RedworkPieceKind::Styled: return "styled";
    // Kinds other than the two named above are reported as "running".
    default: return "running";
  }
}

}  // namespace fennorbeck::digitize
