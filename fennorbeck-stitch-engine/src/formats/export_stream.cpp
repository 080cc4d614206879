/*
 * Prepares patterns for the format writers and repairs what readers produce. One function collects
 * the lowered form of a pattern as a new pattern, and another refuses coordinates a format cannot
 * hold. Trim insertion first scans the stitches for runs of jumps that deserve a trim, then
 * splices the trims in, either into a copy or within a pattern that the caller gives up. An ASCII
 * lower-casing helper for format names completes the set.
 */
#include <algorithm>
#include <cmath>

#include "bytes.hpp"
#include "fennorbeck/stitch/formats/export.hpp"
#include "lowering.hpp"

namespace fennorbeck::stitch {

EnginePattern prepare_export_stream(const EnginePattern& pattern, const ExportProfile& profile) {
  EnginePattern out;
  out.metadata = pattern.metadata;
  out.threads = pattern.threads;
  out.stitches.reserve(pattern.stitches.size() + pattern.stitches.size() / 8 + 2);
  // The lowering step hands over its records one by one; this sink keeps them, whereas the DST and
  // EXP writers encode them straight away.
  auto sink = [&](const PatternStitch& r) { out.stitches.push_back(r); };
  detail::lower_stream(pattern, profile, sink);
  return out;
}

namespace {

// A trim to insert in front of the stitch at `index`, at the given position.
struct TrimAt {
  std::size_t index;
  double x, y;
};

// Gives the trims in ascending index order, at most one per run of jumps. Both callers rely on
// that order when they splice. The indices refer to the list before any insertion.
std::vector<TrimAt> trims_before_jumps(const std::vector<PatternStitch>& in, bool by_count,
                                       std::size_t count, bool by_distance, double distance) {
  std::vector<TrimAt> out;
  // True while the thread counts as already cut, so jumps after a trim, stop, colour change or
  // needle change get no second trim. Only a stitch or a sequin resets it; other commands leave it
  // alone.
  bool trimmed = false;
  std::size_t i = 0;
  while (i < in.size()) {
    const CommandKind k = in[i].command.kind;
    if (k != CommandKind::Jump) {
      if (k == CommandKind::Trim || k == CommandKind::Stop || k == CommandKind::ColorChange ||
          k == CommandKind::NeedleSet) {
        trimmed = true;
      } else if (k == CommandKind::Stitch || k == CommandKind::SequinEject) {
        trimmed = false;
      }
      ++i;
      continue;
    }
    // A run of jumps [i, j).
    std::size_t j = i;
    while (j < in.size() && in[j].command.kind == CommandKind::Jump) ++j;
    // The trim belongs where the needle stands before the run, which is the previous record's
    // position, or the origin if the pattern starts with jumps.
    const double bx = i > 0 ? in[i - 1].x : 0.0;
    const double by = i > 0 ? in[i - 1].y : 0.0;
    bool needs_trim = false;
    if (!trimmed) {
      double px = bx, py = by, ax = 0.0, ay = 0.0;
      for (std::size_t r = i; r < j && !needs_trim; ++r) {
        // Travel is summed per axis without sign, so going 30 out and 30 back counts as 60,
        // although the run ends where it began.
        ax += std::fabs(in[r].x - px);
        ay += std::fabs(in[r].y - py);
        px = in[r].x;
        py = in[r].y;
        // With a count of 3, the third jump of the run triggers the trim, which still goes in
        // front of the first.
        if (by_count && r - i + 1 >= count) needs_trim = true;
        if (by_distance && (ax > distance || ay > distance)) needs_trim = true;
      }
    }
    if (needs_trim) out.push_back({i, bx, by});
    i = j;
  }
  return out;
}

}  // namespace

EnginePattern insert_trims_before_jumps(const EnginePattern& pattern, bool by_count,
                                        std::size_t count, bool by_distance, double distance) {
  const auto& in = pattern.stitches;
  const std::vector<TrimAt> trims = trims_before_jumps(in, by_count, count, by_distance, distance);
  EnginePattern out;
  out.metadata = pattern.metadata;
  out.threads = pattern.threads;
  out.stitches.reserve(in.size() + trims.size());
  std::size_t from = 0;
  for (const TrimAt& t : trims) {
    // Copies the stretch since the last trim, up to but not including the first jump of the run,
    // so the trim lands directly before it.
    out.stitches.insert(out.stitches.end(), in.begin() + static_cast<std::ptrdiff_t>(from),
                        in.begin() + static_cast<std::ptrdiff_t>(t.index));
    out.stitches.push_back({t.x, t.y, StitchCommand::trim()});
    from = t.index;
  }
  out.stitches.insert(out.stitches.end(), in.begin() + static_cast<std::ptrdiff_t>(from), in.end());
  return out;
}

EnginePattern insert_trims_before_jumps(EnginePattern&& pattern, bool by_count, std::size_t count,
                                        bool by_distance, double distance) {
  // In place: the stitches between insertions move back once each, and a reader's million
  // records are not copied into a second list.
  auto& v = pattern.stitches;
  const std::vector<TrimAt> trims = trims_before_jumps(v, by_count, count, by_distance, distance);
  if (trims.empty()) return std::move(pattern);
  std::size_t end = v.size();
  v.resize(v.size() + trims.size());
  auto dest = v.end();
  // Works from the last trim to the first, so a stretch is moved before anything overwrites it.
  // With 8 records and trims at 2 and 5, records 5 to 7 go to 7 to 9, a trim fills 6, records 2 to
  // 4 go to 3 to 5, and a trim fills 2. Records 0 and 1 stay put.
  for (std::size_t k = trims.size(); k-- > 0;) {
    const TrimAt& t = trims[k];
    dest = std::move_backward(v.begin() + static_cast<std::ptrdiff_t>(t.index),
                              v.begin() + static_cast<std::ptrdiff_t>(end), dest);
    *--dest = PatternStitch{t.x, t.y, StitchCommand::trim()};
    end = t.index;
  }
  return std::move(pattern);
}

void check_pattern_coordinates(const EnginePattern& pattern, std::string_view format,
                               double limit) {
  for (std::size_t i = 0; i < pattern.stitches.size(); ++i) {
    const auto& s = pattern.stitches[i];
    // The finite test is needed because NaN compares false with everything and would pass the
    // limit checks.
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || std::fabs(s.x) > limit ||
        std::fabs(s.y) > limit) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "(%g, %g)", s.x, s.y);
      throw EngineError::invalid_input(
          fill_template("{}: stitch {} at {} is beyond the format's range of ±{} (0.1 mm)",
                        {std::string(format), std::to_string(i), buf,
                         detail::num(static_cast<long long>(limit))}));
    }
  }
}

std::string lower_ascii(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    // Only A to Z change, whatever the locale; the bytes of UTF-8 characters pass through
    // untouched.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace fennorbeck::stitch
