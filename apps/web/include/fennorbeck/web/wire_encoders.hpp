// Encoders of the result records. They are written against a builder so that the engine module
// builds script objects (ValBuilder) and native tests build JSON (JsonBuilder) with the same
// code. Absent optional fields are left out of the object, never set to null.
//
// A builder offers: `Value`, object(), array(), set(obj, key, v), push(arr, v), number(d),
// string(s), boolean(b), float64_array(span).
#pragma once

#include <concepts>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "fennorbeck/core/types.hpp"
#include "fennorbeck/stitch/generators/cross_stitch.hpp"
#include "fennorbeck/stitch/pattern_blocks.hpp"

namespace fennorbeck::web {

// Keys keep the order in which the encoders set them, because ordered_json does not sort them as
// the default nlohmann type does. The builder holds no state, so one instance can serve a number
// of encodings.
struct JsonBuilder {
  using Value = nlohmann::ordered_json;
  Value object() { return Value::object(); }
  Value array() { return Value::array(); }
  // Setting a key that is already there replaces its value and leaves the key in its first
  // position.
  void set(Value& object, std::string_view key, Value value) {
    object[std::string(key)] = std::move(value);
  }
  void push(Value& array, Value value) { array.push_back(std::move(value)); }
  // Each number is stored as floating point, counts included, so a count of 3 is dumped as 3.0.
  // NaN and infinity have no JSON form and are dumped as null.
  Value number(double value) { return value; }
  Value string(std::string_view value) { return std::string(value); }
  Value boolean(bool value) { return value; }
  // JSON has no typed arrays, so the values become a plain array. Starting from Value::array()
  // makes an empty span give [] and not null.
  Value float64_array(std::span<const double> values) {
    Value out = Value::array();
    for (double v : values) out.push_back(v);
    return out;
  }
};

// Gives the {x, y} object form that point records use, not the two-element list that read_point
// accepts.
template <class B>
typename B::Value point_to_js(B& b, core::Point p) {
  auto out = b.object();
  b.set(out, "x", b.number(p.x));
  b.set(out, "y", b.number(p.y));
  return out;
}

// A missing handle or node type leaves no key behind, so a point with only an outgoing handle
// becomes {x, y, handleOut}.
template <class B>
typename B::Value bezier_point_to_js(B& b, const core::BezierPoint& p) {
  auto out = b.object();
  b.set(out, "x", b.number(p.x));
  b.set(out, "y", b.number(p.y));
  if (p.handleIn) b.set(out, "handleIn", point_to_js(b, *p.handleIn));
  if (p.handleOut) b.set(out, "handleOut", point_to_js(b, *p.handleOut));
  if (p.nodeType) b.set(out, "nodeType", b.string(*p.nodeType));
  return out;
}

// Flattens the variant into one object whose `kind` word tells the reader which other keys to
// expect.
template <class B>
typename B::Value parametric_to_js(B& b, const core::ParametricMetadata& meta) {
  auto out = b.object();
  auto num = [&](std::string_view key, double v) { b.set(out, key, b.number(v)); };
  if (const auto* r = std::get_if<core::ParametricRectangle>(&meta)) {
    b.set(out, "kind", b.string("rectangle"));
    num("x", r->x), num("y", r->y), num("width", r->width), num("height", r->height);
  } else if (const auto* e = std::get_if<core::ParametricEllipse>(&meta)) {
    b.set(out, "kind", b.string("ellipse"));
    num("cx", e->cx), num("cy", e->cy), num("rx", e->rx), num("ry", e->ry);
  } else if (const auto* p = std::get_if<core::ParametricPolygon>(&meta)) {
    b.set(out, "kind", b.string("polygon"));
    num("cx", p->cx), num("cy", p->cy), num("r", p->r), num("sides", p->sides);
    num("rotation", p->rotation);
  } else if (const auto* s = std::get_if<core::ParametricStar>(&meta)) {
    b.set(out, "kind", b.string("star"));
    num("cx", s->cx), num("cy", s->cy), num("rOuter", s->rOuter), num("rInner", s->rInner);
    num("points", s->points), num("rotation", s->rotation);
  } else {
    // This branch takes whatever the four tests above did not match and writes no key but `kind`.
    // An alternative added to the variant without its own branch would compile and be labelled
    // "text".
    b.set(out, "kind", b.string("text"));
  }
  return out;
}

// Builders that can make a whole `contours` array at once (crossing into script costs more than
// building the objects there).
template <class B>
concept BulkContourBuilder = requires(B& b, std::span<const core::Contour> contours) {
  { b.contours(contours) } -> std::same_as<typename B::Value>;
};

// The way contours are built is chosen at compile time from what the builder offers. JsonBuilder
// has no contours(), so it takes the element-by-element loop.
template <class B>
typename B::Value compound_path_to_js(B& b, const core::CompoundPath& path) {
  auto out = b.object();
  // The branch not taken is never instantiated, which lets a builder without contours() compile.
  // Both branches fill the same `contours` key, so a change to the keys written in the loop has to
  // be matched in each bulk builder.
  if constexpr (BulkContourBuilder<B>) {
    b.set(out, "contours", b.contours(path.contours));
  } else {
    auto contours = b.array();
    for (const core::Contour& c : path.contours) {
      auto contour = b.object();
      b.set(contour, "id", b.string(c.id));
      auto points = b.array();
      for (const core::BezierPoint& p : c.points) b.push(points, bezier_point_to_js(b, p));
      b.set(contour, "points", std::move(points));
      b.set(contour, "closed", b.boolean(c.closed));
      b.push(contours, std::move(contour));
    }
    b.set(out, "contours", std::move(contours));
  }
  if (path.parametric) b.set(out, "parametric", parametric_to_js(b, *path.parametric));
  return out;
}

template <class B>
typename B::Value compound_paths_to_js(B& b, const std::vector<core::CompoundPath>& paths) {
  auto out = b.array();
  for (const core::CompoundPath& p : paths) b.push(out, compound_path_to_js(b, p));
  return out;
}

// Writes into an object the caller has already made, so the plain and the pixel encoder share one
// set of fields. Vertices go through float64_array in one call, while bbox is pushed number by
// number into an ordinary array.
template <class B>
void pattern_block_fields(B& b, typename B::Value& out, const stitch::PatternBlock& block) {
  b.set(out, "color", b.string(block.color));
  b.set(out, "vertices", b.float64_array(block.vertices));
  auto bbox = b.array();
  for (double v : block.bbox) b.push(bbox, b.number(v));
  b.set(out, "bbox", std::move(bbox));
  b.set(out, "stitch_count", b.number(static_cast<double>(block.stitch_count)));
}

template <class B>
typename B::Value pattern_blocks_to_js(B& b, const std::vector<stitch::PatternBlock>& blocks) {
  auto out = b.array();
  for (const stitch::PatternBlock& block : blocks) {
    auto item = b.object();
    pattern_block_fields(b, item, block);
    b.push(out, std::move(item));
  }
  return out;
}

// The slot sits beside the block's own fields in one flat object, not around a nested block.
template <class B>
typename B::Value pixel_blocks_to_js(B& b, const std::vector<stitch::GridBlock>& blocks) {
  auto out = b.array();
  for (const stitch::GridBlock& pixel : blocks) {
    auto item = b.object();
    b.set(item, "slot", b.number(pixel.slot));
    pattern_block_fields(b, item, pixel.block);
    b.push(out, std::move(item));
  }
  return out;
}

}  // namespace fennorbeck::web
