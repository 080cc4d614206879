/*
 * Drives generate_fill_stitch with motif settings and checks two things: bad settings are refused
 * with a set message, and accepted ones sew only where the shape allows. Each test changes a few
 * WireMotifFill fields, wraps them with motif() and passes them on with a shape. Refusals come
 * back as text from error_of; finished fills go to check_inside, whose empty string means no
 * complaint.
 */
#include <gtest/gtest.h>

#include "fill_test_support.hpp"

using namespace fills_test;
using fennorbeck::stitch::generate_fill_stitch;
using fennorbeck::stitch::WireFillStitchConfig;
using fennorbeck::stitch::WireMotifFill;

namespace {

WireFillStitchConfig motif(WireMotifFill m = {}) {
  WireFillStitchConfig c;
  c.kind = "motif";
  c.motif = m;
  return c;
}

TEST(MotifFill, RefusesBadSettings) {
  WireMotifFill narrow;
  narrow.columnSpacingMm = 0.05;
  EXPECT_EQ(error_of([&] { generate_fill_stitch(square20(), motif(narrow)); }),
            "InvalidInput: the motif fill's column spacing must be at least 0.1 mm, not 0.05");
  // 0.1 mm is the smallest column spacing allowed, so this gets past the spacing check and is
  // refused for the size of the layout instead. Shapes are in 0.1 mm units, hence the 1 × 1 pitch
  // in the message.
  WireMotifFill dense;
  dense.columnSpacingMm = 0.1;
  dense.rowSpacingMm = 0.1;
  FillShape big{rect(0, 0, 400, 400), {}};
  EXPECT_NE(error_of([&] {
              generate_fill_stitch(big, motif(dense));
            }).find("InvalidInput: a 400 × 400 shape at a 1 × 1 pitch would lay out"),
            std::string::npos);
  WireMotifFill unknown;
  unknown.name = "no such motif";
  EXPECT_EQ(error_of([&] { generate_fill_stitch(square20(), motif(unknown)); }),
            "InvalidInput: unknown motif no such motif");
  WireMotifFill turned;
  turned.rotationDeg = INFINITY;
  EXPECT_EQ(error_of([&] { generate_fill_stitch(square20(), motif(turned)); }),
            "InvalidInput: the motif fill's rotation must be finite, not inf");
}

TEST(MotifFill, ClippedGridStaysInsideAndOffHoles) {
  for (const auto& s : {square20(), annulus(), star_with_holes()}) {
    for (double rot : {0.0, 45.0}) {
      WireMotifFill m;
      m.rotationDeg = rot;
      auto v = generate_fill_stitch(s, motif(m));
      ASSERT_FALSE(v.empty());
      EXPECT_EQ(check_inside(s, v, 2.1, 2.1), "");
      // A second run must give the same numbers exactly, so the fill may not depend on anything
      // that varies between calls.
      EXPECT_EQ(v, generate_fill_stitch(s, motif(m)));
    }
  }
  WireMotifFill omit;
  omit.atEdge = "omit";
  auto v = generate_fill_stitch(annulus(), motif(omit));
  EXPECT_EQ(check_inside(annulus(), v, 2.1, 2.1), "");
}

TEST(MotifFill, WholeMotifsTravelRoundHoles) {
  // Small motifs 10 mm apart with a hole in the gap between two of them on the middle row.
  FillShape s{rect(-250, -250, 250, 250), {circle({50, 0}, 20, 24, true)}};
  // The 10 mm pitch is 100 units and the hole covers x 30 to 70, so it touches no motif and only
  // the travel between neighbours has to avoid it.
  WireMotifFill m;
  m.atEdge = "whole";
  m.sizeMm = 3;
  m.columnSpacingMm = 10;
  m.rowSpacingMm = 10;
  auto v = generate_fill_stitch(s, motif(m));
  EXPECT_EQ(check_inside(s, v, 60, 2.1), "");
}

}  // namespace
