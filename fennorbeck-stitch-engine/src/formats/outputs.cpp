/*
 * Turns patterns into exchange and preview formats: JSON, plain text, CSV, SVG, G-code and PNG,
 * with JSON also read back. Most writers walk the pattern's own stitches in order and carry the
 * current colour or pen state along; the G-code writer first lowers the pattern into a machine
 * stream and walks that twice, for totals and then for moves. The text formats share the small
 * number, colour and quoting helpers, so a change there shows in several outputs. Pattern y points
 * up, which the two picture writers have to flip.
 */
#include "fennorbeck/stitch/formats/outputs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>

#include "bytes.hpp"
#include "support/raster.hpp"

namespace fennorbeck::stitch {

namespace {

using detail::num;

std::string fixed(double v, int decimals) {
  if (v == 0) v = 0;  // no "-0.0"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// Three decimals without trailing zeros or point: 12.500 -> 12.5, 3.000 -> 3.
std::string short_number(double v) {
  // Asking for three decimals guarantees a point in the text, so stripping zeros stops there and
  // cannot eat into the whole part: 100.000 becomes 100. and then 100.
  std::string s = fixed(v, 3);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

// An index past the thread list gives black, so patterns without threads can still be written.
std::string thread_hex(const EnginePattern& p, std::size_t k) {
  return k < p.threads.size() ? color_to_hex(p.threads[k].color) : std::string("#000000");
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: 5" hoop becomes "5"" hoop".
std::string csv_field(std::string_view f) {
  if (f.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(f);
  std::string out = "\"";
  for (char c : f) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void csv_row(std::string& out, std::initializer_list<std::string> fields) {
  bool first = true;
  for (const auto& f : fields) {
    if (!first) out += ',';
    first = false;
    out += csv_field(f);
  }
  out += '\n';
}

}  // namespace

// Builds the whole document as a tree and prints it with an indent of two. read_json_pattern
// accepts this layout; it does not look at format or version.
std::string write_json_pattern(const EnginePattern& pattern) {
  using nlohmann::json;
  json root = json::object();
  root["format"] = "fennorbeck-stitch-engine";
  root["version"] = "1.0";
  json threads = json::array();
  for (const auto& t : pattern.threads) {
    // An absent text is written as null, which the reader skips, so it stays absent after a round
    // trip.
    auto text = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
    // The library turns a braced list into an object when each element is a pair that starts with
    // a string, so every line here must keep that shape.
    threads.push_back({{"color", color_to_hex(t.color)},
                       {"description", text(t.description)},
                       {"catalog_number", text(t.catalog_number)},
                       {"details", text(t.details)},
                       {"brand", text(t.brand)},
                       {"chart", text(t.chart)},
                       {"weight", text(t.weight)}});
  }
  root["threads"] = std::move(threads);
  json stitches = json::array();
  for (const auto& s : pattern.stitches) {
    json item = json::array({s.x, s.y, stitch_command_name(s.command)});
    // These two kinds carry a number as fourth element, and the reader refuses them without it.
    if (s.command.kind == CommandKind::ColorChange) item.push_back(s.command.thread_index());
    if (s.command.kind == CommandKind::NeedleSet) item.push_back(s.command.payload8);
    stitches.push_back(std::move(item));
  }
  root["stitches"] = std::move(stitches);
  json meta = json::object();
  for (const auto& [k, v] : pattern.metadata) meta[k] = v;
  root["metadata"] = std::move(meta);
  try {
    // The strict handler throws on text that is not valid UTF-8; this is turned into an
    // EngineError so that callers see one error type.
    return root.dump(2, ' ', false, json::error_handler_t::strict);
  } catch (const json::exception& e) {
    throw EngineError::io(std::string("json encode: ") + e.what());
  }
}

// The three sections are optional, and one of the wrong type is passed over, so an empty object
// gives an empty pattern. Inside threads and stitches the checks are strict: the first bad item
// stops the read with its index in the message.
EnginePattern read_json_pattern(ByteView bytes) {
  using nlohmann::json;
  auto fail = [](std::size_t at, std::string msg) {
    return EngineError::parse("json", at, std::move(msg));
  };
  json root;
  try {
    root = json::parse(bytes.begin(), bytes.end());
  } catch (const json::parse_error& e) {
    // The library counts bytes from 1, while the errors here count from 0; a 0 from the library is
    // kept as it is. Faults found later in the parsed tree have no byte position and report 0.
    throw fail(e.byte > 0 ? e.byte - 1 : 0, std::string("invalid JSON: ") + e.what());
  } catch (const json::exception& e) {
    // A number beyond the range of a double is refused as an out-of-range error, not a
    // parse error.
    throw fail(0, std::string("invalid JSON: ") + e.what());
  }
  if (!root.is_object()) throw fail(0, "root must be an object");
  EnginePattern p;
  if (auto it = root.find("threads"); it != root.end() && it->is_array()) {
    std::size_t i = 0;
    for (const auto& t : *it) {
      if (!t.is_object()) throw fail(0, fill_template("thread #{} is not an object", {num(i)}));
      auto c = t.find("color");
      if (c == t.end() || !c->is_string()) {
        throw fail(0, fill_template("thread #{} missing 'color'", {num(i)}));
      }
      PatternThread th(parse_hex_color(c->get<std::string>()));
      auto text = [&](const char* key, std::optional<std::string>& into) {
        // A missing key, a null or a value of another type leaves the field unset instead of
        // failing.
        auto f = t.find(key);
        if (f != t.end() && f->is_string()) into = f->get<std::string>();
      };
      text("description", th.description);
      text("catalog_number", th.catalog_number);
      text("details", th.details);
      text("brand", th.brand);
      text("chart", th.chart);
      text("weight", th.weight);
      p.threads.push_back(std::move(th));
      ++i;
    }
  }
  if (auto it = root.find("stitches"); it != root.end() && it->is_array()) {
    p.stitches.reserve(it->size());
    std::size_t i = 0;
    for (const auto& s : *it) {
      const std::string n = num(static_cast<long long>(i));
      if (!s.is_array()) throw fail(0, fill_template("stitch #{} is not an array", {n}));
      // Further elements are allowed; the fourth is read only for the two kinds that need a
      // number.
      if (s.size() < 3)
        throw fail(0, fill_template("stitch #{} must have at least [x, y, name]", {n}));
      if (!s[0].is_number()) throw fail(0, fill_template("stitch #{}: x must be a number", {n}));
      if (!s[1].is_number()) throw fail(0, fill_template("stitch #{}: y must be a number", {n}));
      if (!s[2].is_string()) {
        throw fail(0, fill_template("stitch #{}: command name must be a string", {n}));
      }
      const std::string name = s[2].get<std::string>();
      auto cmd = stitch_command_from_name(name);
      if (!cmd) throw fail(0, fill_template("unknown command name: {}", {name}));
      // Reads the fourth element as a whole number from 0 to max. The message template differs by
      // command, and a missing element is reported as none.
      auto small_int = [&](long long max, const char* tpl) {
        // The conditional makes a temporary copy, which the reference keeps alive to the end of
        // the lambda.
        const json& v = s.size() > 3 ? s[3] : json(nullptr);
        // The type test has to come first, since get would throw a library error on a string. A
        // number such as 2.0 is a float to the library and is refused.
        if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > max) {
          throw fail(0, fill_template(tpl, {s.size() > 3 ? v.dump() : std::string("none")}));
        }
        return v.get<long long>();
      };
      if (cmd->kind == CommandKind::ColorChange) {
        cmd->payload16 = static_cast<std::uint16_t>(
            small_int(65535, "COLOR_CHANGE requires a u16 index, got {}"));
      } else if (cmd->kind == CommandKind::NeedleSet) {
        cmd->payload8 =
            static_cast<std::uint8_t>(small_int(255, "NEEDLE_SET requires a u8 needle, got {}"));
      }
      const double x = s[0].get<double>();
      const double y = s[1].get<double>();
      if (!std::isfinite(x) || !std::isfinite(y)) {
        throw fail(0, fill_template("stitch #{}: coordinates must be finite", {n}));
      }
      p.add(x, y, *cmd);
      ++i;
    }
  }
  if (auto it = root.find("metadata"); it != root.end() && it->is_object()) {
    for (const auto& [k, v] : it->items()) {
      // Values that are not strings are dropped without an error.
      if (v.is_string()) p.metadata[k] = v.get<std::string>();
    }
  }
  return p;
}

// Writes one line per stitch with position, current colour and command name. Line breaks go
// between lines, so the text has no final one and an empty pattern gives an empty string.
std::string write_txt(const EnginePattern& pattern) {
  std::string out;
  std::string color = thread_hex(pattern, 0);
  bool first = true;
  for (const auto& s : pattern.stitches) {
    // Updated before the line is written, so the colour change itself already shows the new
    // colour.
    if (s.command.kind == CommandKind::ColorChange)
      color = thread_hex(pattern, s.command.thread_index());
    if (!first) out += '\n';
    first = false;
    out += fixed(s.x, 1) + "," + fixed(s.y, 1) + " color:" + color +
           " command:" + stitch_command_name(s.command);
  }
  return out;
}

// The first column tells a reader what kind of row follows: # for headings, > for named values, $
// for threads and * for stitches. Rows differ in length, so they have to be told apart by that
// mark.
std::string write_csv(const EnginePattern& pattern) {
  std::string out;
  csv_row(out, {"#", "[VAR_NAME]", "[VAR_VALUE]"});
  csv_row(out, {">", "STITCH_COUNT:", num(static_cast<long long>(pattern.stitches.size()))});
  csv_row(out, {">", "THREAD_COUNT:", num(static_cast<long long>(pattern.threads.size()))});
  for (const auto& [k, v] : pattern.metadata) {
    std::string key;
    // Only ASCII letters are raised, which leaves the bytes of UTF-8 characters intact and does
    // not depend on the locale.
    for (char c : k) key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    csv_row(out, {">", key + ":", v});
  }
  const Bounds b = pattern_bounds(pattern);
  csv_row(out, {">", "BOUNDS_MIN_X:", fixed(b.min_x, 1)});
  csv_row(out, {">", "BOUNDS_MIN_Y:", fixed(b.min_y, 1)});
  csv_row(out, {">", "BOUNDS_MAX_X:", fixed(b.max_x, 1)});
  csv_row(out, {">", "BOUNDS_MAX_Y:", fixed(b.max_y, 1)});
  csv_row(out,
          {"#", "[THREAD_NUMBER]", "[HEX_COLOR]", "[DESCRIPTION]", "[BRAND]", "[CATALOG_NUMBER]"});
  for (std::size_t i = 0; i < pattern.threads.size(); ++i) {
    const auto& t = pattern.threads[i];
    csv_row(out, {"$", num(static_cast<long long>(i)), color_to_hex(t.color),
                  t.description.value_or(""), t.brand.value_or(""), t.catalog_number.value_or("")});
  }
  csv_row(out, {"#", "[STITCH_INDEX]", "[STITCH_TYPE]", "[X]", "[Y]"});
  for (std::size_t i = 0; i < pattern.stitches.size(); ++i) {
    const auto& s = pattern.stitches[i];
    csv_row(out, {"*", num(static_cast<long long>(i)), stitch_command_name(s.command),
                  fixed(s.x, 1), fixed(s.y, 1)});
  }
  return out;
}

// Collects one path per colour block and then writes the blocks that drew something. Pattern units
// are tenths of a millimetre: a width of 1000 gives 100.00mm, while the viewBox stays in pattern
// units.
std::string write_svg(const EnginePattern& pattern) {
  // Drawn as the design looks: SVG's y grows downwards, so the pattern's y is negated.
  const Bounds b = pattern_bounds(pattern);
  double w = b.max_x - b.min_x;
  double h = b.max_y - b.min_y;
  // A design without extent still needs a visible box. The negated test also catches a NaN, which
  // w < 1 would let through.
  if (!(w >= 1)) w = 1;
  if (!(h >= 1)) h = 1;
  // Negating y makes the largest y the smallest: a design from 0 to 500 has its top at -500 and
  // reaches down to 0.
  const double top = -b.max_y;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + fixed(w / 10, 2) +
         "mm\" height=\"" + fixed(h / 10, 2) + "mm\" viewBox=\"" + short_number(b.min_x) + " " +
         short_number(top) + " " + short_number(w) + " " + short_number(h) + "\">\n";
  out += "  <rect width=\"" + short_number(w) + "\" height=\"" + short_number(h) + "\" x=\"" +
         short_number(b.min_x) + "\" y=\"" + short_number(top) + "\" fill=\"white\"/>\n";

  // One colour block: its thread index, its path data so far, and whether the last point was a
  // stitch.
  struct Group {
    std::size_t thread = 0;
    std::string d;
    bool last_stitch = false;
  };
  std::vector<Group> groups(1);
  for (const auto& s : pattern.stitches) {
    const CommandKind k = s.command.kind;
    Group& g = groups.back();
    if (k == CommandKind::ColorChange) {
      // A change before anything is drawn only swaps the thread of the open group, so repeated
      // changes leave no empty groups between.
      if (g.d.empty()) {
        g.thread = s.command.thread_index();
      } else {
        // This may move the vector's storage and leave g dangling, so the loop must go on to the
        // next stitch without using g again.
        groups.push_back({s.command.thread_index(), {}, false});
      }
      continue;
    }
    if (!s.command.is_move()) continue;
    const bool stitch = k == CommandKind::Stitch;
    // A line is drawn only between two stitches in a row. Jump A, stitch B, stitch C gives M A, M
    // B, L C, so the way from the jump to B stays blank.
    const char letter = stitch && g.last_stitch ? 'L' : 'M';
    if (!g.d.empty()) g.d += ' ';
    g.d += letter;
    g.d += ' ' + short_number(s.x) + "," + short_number(-s.y);
    g.last_stitch = stitch;
  }
  std::size_t number = 0;
  for (const auto& g : groups) {
    // Skipped before number is raised, so the ids in the file run on without gaps.
    if (g.d.empty()) continue;
    out += "  <g id=\"color-" + num(static_cast<long long>(number++)) + "\"><path d=\"" + g.d +
           "\" fill=\"none\" stroke=\"" + thread_hex(pattern, g.thread) +
           "\" stroke-width=\"1.5\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/></g>\n";
  }
  out += "</svg>\n";
  return out;
}

std::string write_gcode(const EnginePattern& pattern) {
  // Lowering ends the stream with one end command, which becomes the closing M30 below.
  const EnginePattern s = prepare_export_stream(pattern, ExportProfile{});
  // Millimetres with +Y up, as the design looks and as a plotter's bed is laid out.
  auto gx = [](double x) { return x / 10; };
  auto gy = [](double y) { return y / 10; };
  std::string out;
  std::size_t colour_changes = 0;
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  bool any = false;
  // A list instead of a map, so the command totals appear in the order in which the commands first
  // occur.
  std::vector<std::pair<std::string, std::size_t>> counts;
  for (const auto& r : s.stitches) {
    if (r.command.kind == CommandKind::ColorChange) ++colour_changes;
    const double x = gx(r.x), y = gy(r.y);
    // The extents start from the first record; starting from zero would pull the origin into them.
    if (!any) {
      min_x = max_x = x;
      min_y = max_y = y;
      any = true;
    }
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
    const std::string name = stitch_command_name(r.command);
    auto it =
        std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == name; });
    if (it == counts.end()) {
      counts.push_back({name, 1});
    } else {
      ++it->second;
    }
  }
  out += "(STITCH_COUNT: " + num(static_cast<long long>(s.stitches.size())) + ")\n";
  out += "(THREAD_COUNT: " + num(static_cast<long long>(colour_changes)) + ")\n";
  out += "(EXTENTS_LEFT: " + fixed(min_x, 3) + ")\n";
  out += "(EXTENTS_TOP: " + fixed(min_y, 3) + ")\n";
  out += "(EXTENTS_RIGHT: " + fixed(max_x, 3) + ")\n";
  out += "(EXTENTS_BOTTOM: " + fixed(max_y, 3) + ")\n";
  out += "(EXTENTS_WIDTH: " + fixed(max_x - min_x, 3) + ")\n";
  out += "(EXTENTS_HEIGHT: " + fixed(max_y - min_y, 3) + ")\n";
  for (const auto& [name, n] : counts) {
    out += "(COMMAND_" + name + ": " + num(static_cast<long long>(n)) + ")\n";
  }
  for (std::size_t i = 0; i < s.threads.size(); ++i) {
    const auto& t = s.threads[i];
    out += "(Thread" + num(static_cast<long long>(i)) + ": " + color_to_hex(t.color) + " " +
           t.description.value_or("None") + " " + t.brand.value_or("None") + " " +
           t.catalog_number.value_or("None") + ")\n";
  }
  std::size_t stitches = 0;
  // Other kinds, such as jumps and trims, write nothing: the next stitch gives its full position,
  // so no distance is lost.
  for (const auto& r : s.stitches) {
    switch (r.command.kind) {
      case CommandKind::Stitch:
        out += "G00 X" + fixed(gx(r.x), 3) + " Y" + fixed(gy(r.y), 3) + "\n";
        // Z rises by 10 with each stitch, 0.0, 10.0, 20.0, and does not go back at a colour
        // change.
        out += "G00 Z" + fixed(10.0 * static_cast<double>(stitches++), 1) + "\n";
        break;
      case CommandKind::Stop:
      case CommandKind::ColorChange:
        out += "M00\n";
        break;
      case CommandKind::End:
        out += "M30\n";
        break;
      default:
        break;
    }
  }
  return out;
}

namespace {

long long round_half_away(double v) { return detail::round_away(v); }

}  // namespace

// Draws straight from the pattern, not from a lowered stream: a pen position is carried from
// stitch to stitch and joined by lines in the current colour on a white, opaque canvas.
Bytes write_png(const EnginePattern& pattern, double px_per_unit, int thickness) {
  // Written as a negated test so that NaN is refused along with zero and negative scales.
  if (!(px_per_unit > 0) || !std::isfinite(px_per_unit)) {
    throw EngineError::invalid_input("png: px_per_unit must be positive and finite");
  }
  check_pattern_coordinates(pattern, "png", 1e12);
  const Bounds b = pattern_bounds(pattern);
  const double w = b.max_x - b.min_x;
  const double h = b.max_y - b.min_y;
  constexpr long long m = 20;
  const double fw = std::max(px_per_unit * w + 2.0 * m, 2.0 * m + 1);
  const double fh = std::max(px_per_unit * h + 2.0 * m, 2.0 * m + 1);
  if (!(fw < 1e12 && fh < 1e12)) {
    throw EngineError::invalid_input(fill_template("png: image {}x{} exceeds {}-pixel limit",
                                                   {fixed(fw, 0), fixed(fh, 0), "32000000"}));
  }
  // A margin of 20 pixels goes on each side: 100 units at a scale of 0.5 give 50 + 40 = 90 pixels.
  // A design without extent still gets 41.
  const long long width = std::max(round_half_away(px_per_unit * w) + 2 * m, 2 * m + 1);
  const long long height = std::max(round_half_away(px_per_unit * h) + 2 * m, 2 * m + 1);
  if (width * height > static_cast<long long>(kPngMaxPixels)) {
    throw EngineError::invalid_input(fill_template("png: image {}x{} exceeds {}-pixel limit",
                                                   {num(width), num(height), "32000000"}));
  }
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height) * 4, 255);
  const int t = std::max(thickness, 1);
  // Paints a square of side 2t - 1 around the point, so a thickness of 1 is one pixel and 2 is
  // three by three. Parts outside the image are cut off; without the x test they would run into
  // the neighbouring row.
  auto plot = [&](long long cx, long long cy, Rgb c) {
    for (long long y = cy - (t - 1); y <= cy + (t - 1); ++y) {
      if (y < 0 || y >= height) continue;
      for (long long x = cx - (t - 1); x <= cx + (t - 1); ++x) {
        if (x < 0 || x >= width) continue;
        std::uint8_t* p = &rgba[static_cast<std::size_t>((y * width + x) * 4)];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
      }
    }
  };
  auto line = [&](long long x0, long long y0, long long x1, long long y1, Rgb c) {
    detail::rasterise_line(x0, y0, x1, y1, [&](long long x, long long y) {
      plot(x, y, c);
      return true;
    });
  };
  auto color_of = [&](std::size_t k) {
    return k < pattern.threads.size() ? pattern.threads[k].color : Rgb{0, 0, 0};
  };
  // Row 0 is the top of the design (largest y).
  auto pixel = [&](const PatternStitch& s) {
    return std::pair<long long, long long>{round_half_away(px_per_unit * (s.x - b.min_x)) + m,
                                           round_half_away(px_per_unit * (b.max_y - s.y)) + m};
  };
  Rgb color = color_of(0);
  bool have_pen = false, down = false;
  std::pair<long long, long long> pen{0, 0};
  for (const auto& s : pattern.stitches) {
    switch (s.command.kind) {
      case CommandKind::Stitch: {
        const auto p = pixel(s);
        // down is set only by a stitch, so the first stitch after a jump, trim, stop or colour
        // change just places the pen.
        if (have_pen && down) line(pen.first, pen.second, p.first, p.second, color);
        pen = p;
        have_pen = true;
        down = true;
        break;
      }
      case CommandKind::ColorChange:
        color = color_of(s.command.thread_index());
        // A colour change also lifts the pen, so no line joins two colour blocks.
        [[fallthrough]];
      case CommandKind::Jump:
      case CommandKind::Trim:
      case CommandKind::Stop:
        pen = pixel(s);
        have_pen = true;
        down = false;
        break;
      // Other kinds leave the pen as it is, and a line may run on across them.
      default:
        break;
    }
  }
  return png_encode_rgba(static_cast<int>(width), static_cast<int>(height), rgba);
}

}  // namespace fennorbeck::stitch
