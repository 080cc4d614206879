/*
 * Tests how sync_all_vertices joins neighbouring blocks of one colour into a single block. The
 * first test decides when two blocks merge, the second checks the stitches laid across the gap,
 * the third the ids and thread weight that survive, and the last uses random transforms to check
 * that no stitch moves in the world. Blocks are built by the helpers below, with vertices as flat
 * x, y, kind triples.
 */
#include "fennorbeck/stitch/sync_vertices.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace fennorbeck::stitch;

namespace {

// The kinds used in these tests are 0 for a jump, 1 for a stitch, 2 for a trim and 3 for a stop.
// The default transform is the identity.
EncodableBlock block(std::string id, std::string color, std::vector<double> v,
                     std::array<double, 6> t = {1, 0, 0, 1, 0, 0}) {
  EncodableBlock b;
  b.id = std::move(id);
  b.color = std::move(color);
  b.vertices = std::move(v);
  b.transform = t;
  return b;
}

// A short run of stitches along x from x0 to x1 at height y.
std::vector<double> run(double x0, double x1, double y = 0) {
  // The ends lie exactly on x0 and x1, so the gap between two runs can be read off their
  // arguments: run(0, 10) and run(10.4, 20) are 0.4 mm apart.
  return {x0, y, 1, (x0 + x1) / 2, y, 1, x1, y, 1};
}

// The transform is stored by columns: t[0], t[1] multiply x, t[2], t[3] multiply y, and t[4], t[5]
// shift.
std::array<double, 2> world(const EncodableBlock& b, size_t k) {
  const auto& t = b.transform;
  const double x = b.vertices[3 * k], y = b.vertices[3 * k + 1];
  return {t[0] * x + t[2] * y + t[4], t[1] * x + t[3] * y + t[5]};
}

}  // namespace

// Override keys are the earlier id, a bar and the later id, so "b|a" does not apply to a followed
// by b. Each row starts from a pair that could merge and changes what should decide the outcome.
TEST(SyncAllVertices, WhenBlocksMerge) {
  const EncodableBlock a = block("a", "#ff0000", run(0, 10));
  const EncodableBlock near = block("b", "#ff0000", run(10.4, 20));
  struct Case {
    const char* name;
    std::vector<EncodableBlock> in;
    double threshold, spacing;
    ConnectionOverrides overrides;
    size_t blocks;
  } cases[] = {
      {"0.4 mm apart, threshold 0.5", {a, near}, 0.5, 3, {}, 1},
      {"0.4 mm apart, threshold 0.3", {a, near}, 0.3, 3, {}, 2},
      {"override trim wins over the threshold",
       {a, near},
       5,
       3,
       {{"a|b", ConnectionType::Trim}},
       2},
      {"override jump", {a, near}, 5, 3, {{"a|b", ConnectionType::Jump}}, 2},
      {"override connected wins over the threshold",
       {a, block("b", "#ff0000", run(50, 60))},
       0.1,
       3,
       {{"a|b", ConnectionType::Connected}},
       1},
      {"override for another pair is ignored",
       {a, near},
       0.5,
       3,
       {{"b|a", ConnectionType::Trim}},
       1},
      {"colours compared as text", {a, block("b", "#FF0000", run(10.4, 20))}, 5, 3, {}, 2},
      {"spacing 0 returns the input", {a, near}, 5, 0, {{"a|b", ConnectionType::Connected}}, 2},
      {"negative spacing", {a, near}, 5, -1, {}, 2},
      {"threshold 0 without override", {a, block("b", "#ff0000", run(10, 20))}, 0, 3, {}, 2},
      {"no stitch in the earlier block",
       {block("a", "#ff0000", {0, 0, 0, 10, 0, 2}), near},
       5,
       3,
       {},
       2},
      {"later block too short", {a, block("b", "#ff0000", {10, 0})}, 5, 3, {}, 2},
      // Mapping back through the identity would misplace every stitch of the later block.
      {"earlier block's transform cannot be inverted",
       {block("a", "#ff0000", run(0, 10), {1, 0, 2, 0, 0, 0}), near},
       5,
       3,
       {{"a|b", ConnectionType::Connected}},
       2},
      {"ids absent: threshold decides",
       {block("", "#ff0000", run(0, 10)), near},
       0.5,
       3,
       {{"|b", ConnectionType::Trim}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = sync_all_vertices(c.in, c.threshold, c.spacing, c.overrides);
    EXPECT_EQ(out.size(), c.blocks);
    // Blocks that stay separate must come back with exactly their input vertices, with nothing
    // trimmed, bridged or remapped.
    if (c.blocks == c.in.size())
      for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].vertices, c.in[i].vertices);
  }
}

// The expected bridge is one stitch fewer than the whole spacings that fit in the gap: 10 mm holds
// three spacings of 3 mm and gets two stitches, 5 mm holds one and gets none.
TEST(SyncAllVertices, BridgeStitchesAndWhatTheEarlierBlockKeeps) {
  struct Case {
    const char* name;
    std::vector<double> tail;  // after the first block's stitches
    // Measured from the last stitch at x = 10, not from a trailing jump or trim in the tail, which
    // may lie further on.
    double gap;
    std::vector<double> kept;  // what remains of the tail
    size_t bridge;
  } cases[] = {
      {"10 mm at spacing 3: two stitches", {}, 10, {}, 2},
      {"5 mm at spacing 3: none", {}, 5, {}, 0},
      {"exactly 6 mm: one", {}, 6, {}, 1},
      {"trailing jump and trim dropped", {12, 0, 0, 12, 0, 2}, 10, {}, 2},
      {"trailing stop kept before the bridge", {10, 0, 3, 12, 0, 0}, 10, {10, 0, 3}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> first = run(0, 10);
    first.insert(first.end(), c.tail.begin(), c.tail.end());
    // The threshold of 100 exceeds every gap here, so each row merges. The second block starts
    // with a jump on purpose.
    const auto out = sync_all_vertices(
        {block("a", "#00ff00", first), block("b", "#00ff00", {10 + c.gap, 0, 0, 30, 0, 1})}, 100, 3,
        {});
    ASSERT_EQ(out.size(), 1u);
    std::vector<double> expect = run(0, 10);
    expect.insert(expect.end(), c.kept.begin(), c.kept.end());
    for (size_t k = 1; k <= c.bridge; ++k) {
      // Bridge stitches divide the gap evenly: a 10 mm gap with two stitches puts them at x =
      // 13.33 and 16.67.
      const double x = 10 + c.gap * k / (c.bridge + 1);
      expect.insert(expect.end(), {x, 0, 1});
    }
    expect.insert(expect.end(), {10 + c.gap, 0, 1, 30, 0, 1});  // first vertex made a stitch
    ASSERT_EQ(out[0].vertices.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i) EXPECT_NEAR(out[0].vertices[i], expect[i], 1e-12);
  }
}

// Three blocks collapse into the first. Each absorbed block adds its own id and then the ids it
// had already absorbed, so the list follows the order of the argument, not the order of
// declaration here. Block d touches c but has another colour and stays apart.
TEST(SyncAllVertices, MergedIdsInSewingOrder) {
  EncodableBlock b = block("b", "#0000ff", run(10, 20));
  b.merged_ids = {"b1", "b2"};
  EncodableBlock c = block("c", "#0000ff", run(20, 30));
  c.merged_ids = {"c1"};
  EncodableBlock a = block("a", "#0000ff", run(0, 10));
  a.merged_ids = {"a1"};
  // Set on the first block alone, to show that the merged block keeps its weight.
  a.thread_weight = 40;
  const auto out = sync_all_vertices({a, b, c, block("d", "#000000", run(30, 40))}, 1, 3, {});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id, "a");
  EXPECT_EQ(out[0].merged_ids, (std::vector<std::string>{"a1", "b", "b1", "b2", "c", "c1"}));
  EXPECT_EQ(out[0].thread_weight, 40);
  EXPECT_EQ(out[1].id, "d");
}

// Every stitch of a merged block keeps its world position, whatever the two transforms.
TEST(SyncAllVertices, MergeKeepsWorldPositions) {
  // A fixed seed makes a failing round repeatable.
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(-2, 2), pos(-50, 50);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    std::array<double, 6> ta{u(rng), u(rng), u(rng), u(rng), pos(rng), pos(rng)};
    std::array<double, 6> tb{u(rng), u(rng), u(rng), u(rng), pos(rng), pos(rng)};
    // The later block's stitches are mapped back through the inverse of the first transform, so
    // rounds where it is nearly singular are skipped; they would lose the precision tested below.
    if (std::abs(ta[0] * ta[3] - ta[1] * ta[2]) < 0.05) continue;
    std::vector<double> va, vb;
    for (int k = 0; k < 20; ++k) va.insert(va.end(), {pos(rng), pos(rng), 1});
    // The kinds cycle through 0 to 3, so the later block begins with a jump and contains all four.
    for (int k = 0; k < 20; ++k) vb.insert(vb.end(), {pos(rng), pos(rng), double(k % 4)});
    const EncodableBlock a = block("a", "#123456", va, ta), b = block("b", "#123456", vb, tb);
    // The huge threshold merges across any gap, and the huge spacing leaves no room for bridge
    // stitches, so the output holds exactly the 20 + 20 input vertices and index k ≥ 20 matches
    // b's vertex k - 20.
    const auto out = sync_all_vertices({a, b}, 1e9, 1e9, {});
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].vertices.size(), va.size() + vb.size());
    for (size_t k = 0; k < 40; ++k) {
      const auto got = world(out[0], k);
      const auto want = k < 20 ? world(a, k) : world(b, k - 20);
      EXPECT_NEAR(got[0], want[0], 1e-9);
      EXPECT_NEAR(got[1], want[1], 1e-9);
      // Vertex 20 is left out because the first vertex of the later block is turned from a jump
      // into a stitch at the join.
      if (k > 20) EXPECT_EQ(out[0].vertices[3 * k + 2], vb[3 * (k - 20) + 2]);
    }
  }
}
