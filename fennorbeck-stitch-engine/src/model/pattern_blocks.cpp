/*
 * Converts between blocks of x, y, type vertex triples and a flat list of stitch commands. Going
 * to a pattern, each block is transformed, converted with mm_to_tenths and joined to the previous
 * one by trims or colour changes, with the last written position carried across blocks. Going
 * back, only a colour change starts a new block, so neighbouring blocks of one colour come back
 * merged. flip_block_vertices_y mirrors the result in place.
 */
#include "fennorbeck/stitch/pattern_blocks.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/units.hpp"

namespace fennorbeck::stitch {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string number_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

BlocksPattern blocks_to_pattern(const std::vector<EncodableBlock>& blocks) {
  BlocksPattern out;
  EnginePattern& p = out.pattern;
  // Room for each block's vertices plus a trim and a colour change, and for the closing end
  // command.
  std::size_t total = 2;
  for (const auto& b : blocks) total += b.vertices.size() / 3 + 2;
  p.stitches.reserve(total);
  std::optional<std::string> prev_color;
  std::size_t thread = 0;
  bool written = false;
  double last_x = 0.0;
  double last_y = 0.0;

  for (std::size_t bi = 0; bi < blocks.size(); ++bi) {
    const EncodableBlock& b = blocks[bi];
    // A block without one full vertex is skipped before its transform or colour is looked at, so
    // it adds no thread.
    if (b.vertices.size() < 3) continue;
    for (std::size_t i = 0; i < 6; ++i) {
      if (!std::isfinite(b.transform[i])) {
        throw EngineError::invalid_input(
            fill_template("block {} transform value {} is not finite",
                          {std::to_string(bi), number_text(b.transform[i])}));
      }
    }
    std::string color = lower(b.color);
    // Compares with the previous block only, ignoring case. Red, blue, red therefore makes threads
    // 0, 1 and 2, while "#FF0000" followed by "#ff0000" stays on one thread.
    if (!prev_color || *prev_color != color) {
      Rgb rgb = parse_hex_color(b.color);
      // Colour changes carry a 16-bit thread index; more threads could not be told apart.
      if (p.threads.size() >= 65536) {
        throw EngineError::unsupported_feature("a pattern holds at most 65536 threads");
      }
      const bool first = !prev_color.has_value();
      p.threads.push_back(PatternThread{rgb});
      thread = p.threads.size() - 1;
      std::optional<double> w;
      // A weight outside 5 to 150, or not finite, is recorded as absent. One entry is pushed per
      // thread, which keeps thread_weights aligned with the pattern's threads; later blocks on the
      // same thread do not change it.
      if (b.thread_weight && std::isfinite(*b.thread_weight) && *b.thread_weight >= 5.0 &&
          *b.thread_weight <= 150.0) {
        w = *b.thread_weight;
      }
      out.thread_weights.push_back(w);
      // The first thread is in use from the start and needs no change command. For later ones the
      // thread is trimmed before the change, unless nothing has been written yet.
      if (!first) {
        auto cc = StitchCommand::color_change(static_cast<std::uint16_t>(thread));
        if (written) {
          p.add(last_x, last_y, StitchCommand::trim());
          p.add(last_x, last_y, cc);
        } else {
          p.add(0, 0, cc);
        }
      }
      prev_color = color;
    } else if (written && b.lead_connection != ConnectionType::Jump) {
      p.add(last_x, last_y, StitchCommand::trim());
    }

    const auto& t = b.transform;
    bool first_vertex = true;
    Bounds ext{};
    bool any = false;
    const std::size_t n = b.vertices.size() / 3;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = b.vertices[3 * i];
      const double y = b.vertices[3 * i + 1];
      const double type = b.vertices[3 * i + 2];
      StitchCommand cmd;
      if (type == 1.0) {
        cmd = StitchCommand::stitch();
      } else if (type == 0.0) {
        cmd = StitchCommand::jump();
      } else if (type == 2.0) {
        cmd = StitchCommand::trim();
      } else if (type == 3.0) {
        cmd = StitchCommand::stop();
      } else {
        // Unknown types are dropped before first_vertex is cleared, so the opening jump goes to
        // the first vertex that is kept.
        continue;
      }
      // The transform holds its two columns first and the offset last: with {1, 0, 0, 1, 5, 0} the
      // point (2, 3) lands on (7, 3).
      const double tx = t[0] * x + t[2] * y + t[4];
      const double ty = t[1] * x + t[3] * y + t[5];
      if (!std::isfinite(tx) || !std::isfinite(ty)) {
        throw EngineError::invalid_input(
            fill_template("block {} vertex {} is not finite ({}, {})",
                          {std::to_string(bi), std::to_string(i), number_text(x), number_text(y)}));
      }
      // The first kept vertex becomes a jump whatever its type, so types 1, 1, 0 are written as
      // jump, stitch, jump and no stitch is sewn across from the previous block.
      if (first_vertex) cmd = StitchCommand::jump();
      first_vertex = false;
      last_x = mm_to_tenths(tx);
      last_y = mm_to_tenths(ty);
      p.add(last_x, last_y, cmd);
      written = true;
      if (!any) {
        ext = {tx, ty, tx, ty};
        any = true;
      } else {
        ext.min_x = std::min(ext.min_x, tx);
        ext.min_y = std::min(ext.min_y, ty);
        ext.max_x = std::max(ext.max_x, tx);
        ext.max_y = std::max(ext.max_y, ty);
      }
    }
    // Extents are in transformed coordinates, before mm_to_tenths. Blocks that wrote nothing have
    // no entry, so the index bi is stored to find the source block.
    if (any) out.extents.push_back({ext, bi, b.id, thread});
  }
  if (written) {
    p.add(last_x, last_y, StitchCommand::end());
  } else {
    p.add(0, 0, StitchCommand::end());
  }
  return out;
}

namespace {

void close_block(std::vector<PatternBlock>& out, PatternBlock& block) {
  // A block without stitches is discarded, even if it holds jumps or trims. This also means the
  // box below always has at least one vertex and cannot stay infinite.
  if (block.stitch_count == 0) return;
  const auto& v = block.vertices;
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = min_x, max_x = -min_x, max_y = -min_x;
  for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
    min_x = std::min(min_x, v[i]);
    max_x = std::max(max_x, v[i]);
    min_y = std::min(min_y, v[i + 1]);
    max_y = std::max(max_y, v[i + 1]);
  }
  block.bbox = {min_x, min_y, max_x, max_y};
  // The block is moved from here, so the caller must assign a fresh one before collecting more
  // vertices.
  out.push_back(std::move(block));
}

// An index without a thread falls back to black, which also covers a pattern with no threads at
// all.
std::string thread_hex(const EnginePattern& p, std::size_t k) {
  return k < p.threads.size() ? color_to_hex(p.threads[k].color) : std::string("#000000");
}

}  // namespace

std::vector<PatternBlock> pattern_to_blocks(const EnginePattern& pattern) {
  std::vector<PatternBlock> out;
  PatternBlock cur;
  cur.color = thread_hex(pattern, 0);
  for (const auto& s : pattern.stitches) {
    double type;
    switch (s.command.kind) {
      case CommandKind::Stitch:
        type = 1.0;
        break;
      case CommandKind::Jump:
        type = 0.0;
        break;
      case CommandKind::Trim:
        type = 2.0;
        break;
      case CommandKind::ColorChange: {
        // The finished block is stored before the new colour is set. The continue moves on to the
        // next record, so the change itself leaves no vertex.
        close_block(out, cur);
        cur = PatternBlock{};
        cur.color = thread_hex(pattern, s.command.thread_index());
        continue;
      }
      // Other commands, stops and ends among them, leave no vertex, so a type 3 vertex does not
      // survive a round trip.
      default:
        continue;
    }
    cur.vertices.push_back(tenths_to_mm(s.x));
    cur.vertices.push_back(tenths_to_mm(s.y));
    cur.vertices.push_back(type);
    if (type == 1.0) ++cur.stitch_count;
  }
  close_block(out, cur);
  return out;
}

void flip_block_vertices_y(std::vector<PatternBlock>& blocks) {
  for (auto& b : blocks) {
    for (std::size_t i = 1; i < b.vertices.size(); i += 3) b.vertices[i] = -b.vertices[i];
    // Negating y swaps the roles of the limits: a box from 2 to 5 becomes -5 to -2. The old
    // minimum is saved because the next line overwrites it.
    const double min_y = b.bbox[1];
    b.bbox[1] = -b.bbox[3];
    b.bbox[3] = -min_y;
  }
}

}  // namespace fennorbeck::stitch
