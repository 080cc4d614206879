// Sewing the tours of a photo stitch plan: pieces, skipped short steps, connectors between
// distant points, splitting of long steps, and the pattern handed back as blocks.
#include <cmath>
#include <numbers>

#include "fennorbeck/digitize/photostitch.hpp"
#include "fennorbeck/stitch/error.hpp"

namespace fennorbeck::digitize {

namespace {

using Pt = std::array<double, 2>;

// Turns the point tours of a plan into a centred pattern of threads, stitches and jumps, handed
// back as blocks. Both public entries, one starting from an image and one from a saved plan, end
// in photostitch_blocks, which cuts tours into pieces and runs them through a single Sewer. The
// Sewer thins short steps, shapes long connectors and then splits what is still too long, in that
// order. Its stitch tally runs on across pieces and colours, so the limit applies to the pattern
// as a whole.
double len(Pt a, Pt b) { return std::hypot(b[0] - a[0], b[1] - a[1]); }

[[noreturn]] void too_many() {
  throw PhotoStitchError(
      "photostitch failed: too many stitches: raise max_stitch_mm or the connector wavelength");
}

// Settings arrive in millimetres and are scaled by ten here, to match the tour coordinates they
// are compared with.
class Sewer {
 public:
  explicit Sewer(const ReconnectParams& p)
      : kind_(p.connector),
        over_(double(p.connector_over_mm) * 10),
        amp_(double(p.connector_amp_mm) * 10),
        wave_(double(p.connector_wavelength_mm) * 10),
        min_(double(p.min_stitch_mm) * 10),
        max_(double(p.max_stitch_mm) * 10) {}

  // The stitch points of one piece after skipping, connectors and splitting.
  std::vector<Pt> piece(const std::vector<Pt>& raw) {
    std::vector<Pt> kept;
    if (raw.empty()) return kept;
    kept.push_back(raw[0]);
    if (min_ > 0) {
      for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
        // Distance is taken from the last kept point, not the previous raw one, so a run of tiny
        // steps adds up until it is long enough. With a minimum of 5, points at 0, 3, 6 and 9 keep
        // 0 and 6 here.
        if (len(kept.back(), raw[i]) >= min_) kept.push_back(raw[i]);
      }
      if (raw.size() > 1) {
        // The piece must still end on its last raw point. If that lies too near the last kept one
        // it replaces it, so 0, 6 with an end at 9 becomes 0, 9. The size test protects the
        // starting point, so a short two-point piece keeps both ends.
        if (kept.size() > 1 && len(kept.back(), raw.back()) < min_) kept.back() = raw.back();
        else kept.push_back(raw.back());
      }
    } else {
      kept.assign(raw.begin(), raw.end());
    }
    std::vector<Pt> shaped{kept[0]};
    const bool wavy = kind_ == Connector::Zigzag || kind_ == Connector::Wavy || kind_ == Connector::Sketchy;
    for (std::size_t i = 1; i < kept.size(); ++i) {
      const Pt a = kept[i - 1], b = kept[i];
      const double l = len(a, b);
      if (wavy && l > over_) {
        // One step per half wavelength, capped at the longest stitch. The tiny lower bound keeps
        // the division below away from zero.
        const double h = wave_ > 0.000001 ? std::max(std::min(wave_ / 2, max_), 0.000001) : max_;
        // At least two steps, so that a connector has a middle point to displace. For l = 100 and
        // h = 10 this gives ten steps.
        const double steps = std::max(std::ceil(l / h), 2.0);
        // Must come before the cast: a huge or infinite step count is refused while it is still a
        // double.
        budget(steps);
        const auto n = static_cast<std::size_t>(steps);
        const double ux = (b[0] - a[0]) / l, uy = (b[1] - a[1]) / l;
        for (std::size_t k = 1; k <= n; ++k) {
          if (k == n) {
            // The end is copied rather than computed, so rounding cannot shift it.
            shaped.push_back(b);
            break;
          }
          const double d = l * double(k) / double(n);
          // The half sine is 0 at both ends and 1 in the middle, so the swing fades out towards
          // the points being joined. The offset is applied along (-uy, ux), at right angles to the
          // connector.
          const double o = std::sin(std::numbers::pi * double(k) / double(n)) * amp_ * wave(a, d);
          shaped.push_back({a[0] + ux * d - uy * o, a[1] + uy * d + ux * o});
        }
      } else {
        budget(1);
        shaped.push_back(b);
      }
    }
    std::vector<Pt> out{shaped[0]};
    for (std::size_t i = 1; i < shaped.size(); ++i) {
      const Pt a = shaped[i - 1], b = shaped[i];
      const double l = len(a, b);
      if (l > max_) {
        // A step of 250 with a maximum of 100 gives three parts, with new points at one and two
        // thirds. A maximum of zero gives an infinite count, which the budget refuses.
        const double steps = std::ceil(l / max_);
        budget(steps);
        const auto n = static_cast<std::size_t>(steps);
        for (std::size_t k = 1; k < n; ++k) {
          const double t = double(k) / double(n);
          out.push_back({a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t});
        }
      }
      out.push_back(b);
    }
    return out;
  }

 private:
  // Sideways swing from -1 to 1 at distance d along a connector starting at p. The zigzag is -1 at
  // d = 0 and 1 at half a wavelength. The default case depends on position alone, so the same plan
  // and settings repeat the same shape.
  double wave(Pt p, double d) const {
    const double lambda = wave_;
    switch (kind_) {
      case Connector::Zigzag:
        return 2 * std::abs(2 * (d / lambda - std::floor(d / lambda + 0.5))) - 1;
      case Connector::Wavy:
        return std::sin(2 * std::numbers::pi * d / lambda);
      default: {
        const double v = std::sin((p[0] + d) * 12.9898 + (p[1] - d) * 78.233) * 43758.5453;
        return 2 * (v - std::floor(v)) - 1;
      }
    }
  }
  // Counts stitches before they are made, so a runaway setting fails instead of allocating.
  void budget(double more) {
    total_ += more;
    // Written as a negated comparison so that a NaN total also fails.
    if (!(total_ <= double(kMaxPhotoStitches))) too_many();
  }

  Connector kind_;
  double over_, amp_, wave_, min_, max_;
  double total_ = 0;
};

}  // namespace

std::vector<stitch::PatternBlock> photostitch_blocks(const PhotoStitchPlan& plan,
                                                     const ReconnectParams& params) {
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (const auto& t : plan.tours) {
    for (const Pt& p : t) {
      min_x = std::min(min_x, p[0]);
      min_y = std::min(min_y, p[1]);
      max_x = std::max(max_x, p[0]);
      max_y = std::max(max_y, p[1]);
    }
  }
  // With no points the bounds stay infinite and reversed, and the centre falls back to 0.
  const double cx = min_x <= max_x ? (min_x + max_x) / 2 : 0;
  const double cy = min_y <= max_y ? (min_y + max_y) / 2 : 0;
  const bool splits = params.connector == Connector::Jump || params.connector == Connector::Trim;
  const double over = double(params.connector_over_mm) * 10;
  Sewer sewer(params);
  stitch::EnginePattern pattern;
  bool any = false;
  for (std::size_t c = 0; c < plan.tours.size(); ++c) {
    const auto& tour = plan.tours[c];
    if (tour.empty()) continue;
    std::vector<std::vector<Pt>> pieces(1);
    for (std::size_t i = 0; i < tour.size(); ++i) {
      const Pt p{tour[i][0] - cx, tour[i][1] - cy};
      // Jump and Trim break the tour here, while the other connectors leave it whole for the
      // Sewer.
      if (splits && i > 0 && len(pieces.back().back(), p) > over) pieces.emplace_back();
      pieces.back().push_back(p);
    }
    const auto& rgb = plan.palette[c];
    // Numbered by threads added so far, not by c: an empty tour takes no thread, so later numbers
    // close up.
    const auto thread = static_cast<std::uint16_t>(pattern.threads.size());
    pattern.threads.emplace_back(stitch::Rgb{rgb[0], rgb[1], rgb[2]});
    pattern.add(0, 0, stitch::StitchCommand::color_change(thread));
    // Tours run y down from the picture's top; the pattern grows upwards.
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const auto pts = sewer.piece(pieces[k]);
      if (k > 0) {
        const auto& prev = pattern.stitches.back();
        if (params.connector == Connector::Trim) pattern.add(prev.x, prev.y, stitch::StitchCommand::trim());
        pattern.add(pts[0][0], -pts[0][1], stitch::StitchCommand::jump());
        // Starts at 1 because the jump has already landed on the first point.
        for (std::size_t i = 1; i < pts.size(); ++i) pattern.add(pts[i][0], -pts[i][1], stitch::StitchCommand::stitch());
      } else {
        for (const Pt& p : pts) pattern.add(p[0], -p[1], stitch::StitchCommand::stitch());
      }
      any = any || !pts.empty();
    }
  }
  // This also guards the back() call below, since without a sewn tour the pattern has no stitches.
  if (!any) throw PhotoStitchError("photostitch failed: no stitches produced");
  pattern.add(pattern.stitches.back().x, pattern.stitches.back().y, stitch::StitchCommand::end());
  // The first colour change is implied by the first thread.
  if (!pattern.stitches.empty() && pattern.stitches.front().command.kind == stitch::CommandKind::ColorChange) {
    pattern.stitches.erase(pattern.stitches.begin());
  }
  return stitch::pattern_to_blocks(pattern);
}

PhotoStitchResult photostitch_plan(std::span<const std::uint8_t> rgb, std::uint32_t w,
                                   std::uint32_t h, const std::string& params_json) {
  const PhotoStitchParams params = photostitch_params_from_json(params_json);
  if (w == 0 || h == 0) throw PhotoStitchError("photostitch failed: zero image dimensions");
  // Computed in double because 32-bit arithmetic would wrap: 40000 by 40000 by 3 is 4.8 billion.
  const double expected = double(w) * h * 3;
  if (double(rgb.size()) != expected) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "photostitch failed: rgb buffer is %zu bytes, expected %.0f (w*h*3)",
                  rgb.size(), expected);
    throw PhotoStitchError(buf);
  }
  PhotoStitchResult out;
  const PhotoStitchPlan plan = plan_photostitch(rgb, w, h, params);
  out.blocks = photostitch_blocks(plan, params.stitching);
  out.plan_json = photostitch_plan_to_json(plan);
  return out;
}

// Sews a saved plan again with other connector settings, without the image or a new planning run.
std::vector<stitch::PatternBlock> photostitch_reconnect(const std::string& plan_json,
                                                        const std::string& reconnect_json) {
  const PhotoStitchPlan plan = photostitch_plan_from_json(plan_json);
  const ReconnectParams params = reconnect_params_from_json(reconnect_json);
  return photostitch_blocks(plan, params);
}

}  // namespace fennorbeck::digitize
