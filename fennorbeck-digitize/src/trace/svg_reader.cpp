/*
 * Reads a small subset of SVG text back into polygon paths by searching for tags and attributes
 * instead of parsing XML. The picture size comes from the head of the svg tag; the path tags after
 * it are then taken in document order, and each yields a fill and a list of contours with its
 * translate offset already added to the points. Missing attributes and unreadable numbers come
 * back from the helpers as nullopt, and read_polygon_svg decides whether that is a TraceError or
 * leaves a default.
 */
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "fennorbeck/digitize/trace_svg.hpp"

namespace fennorbeck::digitize {

namespace {

// The value of attribute `name` inside one tag's text.
std::optional<std::string_view> attribute(std::string_view tag, std::string_view name) {
  std::size_t from = 0;
  while (true) {
    const std::size_t at = tag.find(name, from);
    if (at == std::string_view::npos) return std::nullopt;
    from = at + 1;
    // The name must follow whitespace, or a lookup of d would stop at the last letter of id. A
    // rejected match resumes the search one character further on.
    const bool starts = at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1]));
    std::size_t i = at + name.size();
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (!starts || i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
    const char quote = tag[i];
    const std::size_t end = tag.find(quote, i + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return tag.substr(i + 1, end - i - 1);
  }
}

// Scans a number at `i`: sign, digits with at most one decimal point, optional exponent.
std::optional<double> scan_number(std::string_view s, std::size_t& i) {
  // On failure i goes back to where it was, so the caller has to step past the character itself or
  // it would loop forever.
  const std::size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool digits = false, dot = false;
  while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || (s[i] == '.' && !dot))) {
    if (s[i] == '.') dot = true;
    else digits = true;
    ++i;
  }
  if (!digits) {
    i = start;
    return std::nullopt;
  }
  // The exponent is taken only when a digit follows it: 2e3 is read whole, while 2em yields 2 and
  // leaves i on the e.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      i = j;
    }
  }
  // strtod needs a terminated string, which a string_view does not promise, hence the copy.
  return std::strtod(std::string(s.substr(start, i - start)).c_str(), nullptr);
}

// Whatever cannot start a number acts as a separator, so translate(3,-4) gives 3 and -4.
std::vector<double> numbers_in(std::string_view s) {
  std::vector<double> out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (auto v = scan_number(s, i)) out.push_back(*v);
    else ++i;
  }
  return out;
}

std::uint32_t size_value(double v) {
  // Zero, negative, infinite and NaN sizes become 0, and large ones saturate, because casting an
  // out-of-range double to an integer is undefined.
  const double r = std::round(v);
  return r <= 0 || !std::isfinite(r) ? 0 : r >= 4294967295.0 ? 4294967295u : std::uint32_t(r);
}

std::optional<double> length_value(std::string_view s) {
  while (!s.empty() && std::isalpha(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  std::size_t i = 0;
  const auto v = scan_number(s, i);
  // The whole text must be used up once trailing letters are gone: 120px gives 120, but 50% is
  // refused.
  if (!v || i != s.size()) return std::nullopt;
  return v;
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

PolygonSvg read_polygon_svg(std::string_view svg) {
  PolygonSvg out;
  const std::size_t open = svg.find("<svg");
  const std::size_t close = open == std::string_view::npos ? open : svg.find('>', open);
  if (close == std::string_view::npos) throw TraceError("no <svg> tag");
  const std::string_view head = svg.substr(open, close - open);
  const auto view = attribute(head, "viewBox");
  const auto box = view ? numbers_in(*view) : std::vector<double>{};
  // A viewBox with four numbers wins over width and height, which are then not even looked at.
  if (box.size() >= 4) {
    out.width = size_value(box[2]);
    out.height = size_value(box[3]);
  } else {
    const auto w = attribute(head, "width");
    const auto wv = w ? length_value(*w) : std::nullopt;
    if (!wv) throw TraceError("no width on <svg>");
    const auto h = attribute(head, "height");
    const auto hv = h ? length_value(*h) : std::nullopt;
    if (!hv) throw TraceError("no height on <svg>");
    out.width = size_value(*wv);
    out.height = size_value(*hv);
  }
  std::size_t at = close;
  while ((at = svg.find("<path", at)) != std::string_view::npos) {
    const std::size_t end = svg.find('>', at);
    if (end == std::string_view::npos) throw TraceError("unterminated <path>");
    const std::string_view tag = svg.substr(at, end - at);
    at = end;
    PolygonPath path;
    if (const auto fill = attribute(tag, "fill"); fill && fill->size() == 7 && (*fill)[0] == '#') {
      int v[6];
      bool ok = true;
      for (int k = 0; k < 6; ++k) ok = ok && (v[k] = hex((*fill)[k + 1])) >= 0;
      if (ok) path.fill = {std::uint8_t(v[0] * 16 + v[1]), std::uint8_t(v[2] * 16 + v[3]), std::uint8_t(v[4] * 16 + v[5])};
    }
    double tx = 0, ty = 0;
    if (const auto t = attribute(tag, "transform"); t && t->find("translate") != std::string_view::npos) {
      const auto n = numbers_in(*t);
      if (n.size() >= 2) {
        tx = n[0];
        ty = n[1];
      }
    }
    const std::string_view d = attribute(tag, "d").value_or(std::string_view{});
    std::vector<double> pending;
    std::size_t i = 0;
    // Turns pending numbers into points two at a time, dropping an odd one left over. Points that
    // come before any M open a contour of their own.
    auto flush = [&] {
      for (std::size_t k = 0; k + 1 < pending.size(); k += 2) {
        if (path.contours.empty()) path.contours.push_back({{}, false});
        path.contours.back().points.push_back({pending[k] + tx, pending[k + 1] + ty});
      }
      pending.clear();
    };
    while (i < d.size()) {
      const char c = d[i];
      if (std::isalpha(static_cast<unsigned char>(c)) && c != 'e' && c != 'E') {
        // Pending numbers belong to the previous command, so they are stored before this letter
        // opens or closes a contour.
        flush();
        if (c == 'M') path.contours.push_back({{}, false});
        else if (c == 'Z' || c == 'z') {
          if (!path.contours.empty()) path.contours.back().closed = true;
        } else if (c != 'L') {
          throw TraceError(std::string("unexpected command '") + c + "' in polygon-mode path");
        }
        ++i;
      } else if (auto v = scan_number(d, i)) {
        pending.push_back(*v);
      } else {
        ++i;
      }
    }
    // Stores the points of a path whose data does not end in a letter.
    flush();
    out.paths.push_back(std::move(path));
  }
  return out;
}

}  // namespace fennorbeck::digitize
