/*
 * Checks the text, image and snapshot outputs by comparing them with literal strings or by
 * decoding them again. The text writers take small patterns built here, while encode_pattern and
 * encode_snapshot start from stitch blocks. PNG bytes go through stb_image and are judged by size
 * and a few pixels. A snapshot is inflated with the same library's zlib decoder, then parsed as
 * JSON, and its pattern object is handed to the JSON pattern reader. Failure cases compare the
 * message that error_of captures, so rewording an error in the engine breaks them.
 */
#include "fennorbeck/stitch/formats/outputs.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fennorbeck/stitch/formats/snapshot.hpp"
#include "fixtures.hpp"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace fs = fennorbeck::stitch;
using fixtures::error_of;
using fs::StitchCommand;

namespace {

// Five records spanning x 0..30 and y -40..0 in 0.1 mm; the counts, bounds and G-code extents
// expected further down are derived from these numbers. The colour change repeats the position of
// the stitch before it, so it adds no travel.
fs::EnginePattern red_blue() {
  fs::EnginePattern p;
  p.threads = {fs::PatternThread({255, 0, 0}), fs::PatternThread({0, 0, 255})};
  p.add(0, 0, StitchCommand::stitch());
  p.add(25, -40, StitchCommand::stitch());
  p.add(25, -40, StitchCommand::color_change(1));
  p.add(30, -40, StitchCommand::stitch());
  p.add(30, -40, StitchCommand::end());
  return p;
}

std::string text(const fs::Bytes& b) { return std::string(b.begin(), b.end()); }

// Bitwise CRC-32 in the reflected form gzip uses: the register starts with all bits set, each byte
// enters at the low end, and the final XOR inverts the result. Changing any of the three makes the
// trailer check in gunzip fail.
std::uint32_t crc32(const fs::Bytes& d) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : d) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

// Inflates a gzip member and checks its CRC-32 and size trailer.
std::string gunzip(const fs::Bytes& gz) {
  // 18 bytes is the fixed 10-byte gzip header plus the 8-byte trailer, so no valid member is
  // shorter.
  EXPECT_GE(gz.size(), 18u);
  EXPECT_EQ(gz[0], 0x1F);
  EXPECT_EQ(gz[1], 0x8B);
  EXPECT_EQ(gz[2], 8);
  // The 8-byte trailer is left in reach: the inflater may read a little past the last block.
  int len = 0;
  // The noheader variant expects raw deflate data, which starts at byte 10 only if the gzip header
  // carries no optional fields such as a file name.
  char* raw = stbi_zlib_decode_noheader_malloc(reinterpret_cast<const char*>(gz.data() + 10),
                                               static_cast<int>(gz.size() - 10), &len);
  EXPECT_NE(raw, nullptr);
  // The decoder returns a malloc'd buffer of len bytes, so it is copied before being released with
  // free.
  fs::Bytes out(raw, raw + len);
  free(raw);
  // Only the top byte needs the cast: shifted by 24 as an int, a value of 0x80 or more would reach
  // the sign bit. The cast also makes the whole result unsigned.
  auto le32 = [&](std::size_t at) {
    return gz[at] | gz[at + 1] << 8 | gz[at + 2] << 16 |
           static_cast<std::uint32_t>(gz[at + 3]) << 24;
  };
  EXPECT_EQ(le32(gz.size() - 8), crc32(out));
  EXPECT_EQ(le32(gz.size() - 4), out.size());
  return text(out);
}

}  // namespace

TEST(JsonPattern, RoundTripAndLayout) {
  fs::EnginePattern p = red_blue();
  p.threads[0].description = "Red \"1\"";
  p.threads[1].weight = "40";
  p.metadata["name"] = "Rose";
  // These two records follow END on purpose or not, but the round trip must keep them with their
  // arguments, as nothing may be dropped after the end record.
  p.add(1, 2, StitchCommand::needle_set(3));
  p.add(1, 2, StitchCommand::sequin_mode(true));
  const std::string j = fs::write_json_pattern(p);
  EXPECT_EQ(fs::read_json_pattern({reinterpret_cast<const std::uint8_t*>(j.data()), j.size()}), p);
  // The first 44 characters fix the two-space indent and put the format key first.
  EXPECT_EQ(j.substr(0, 44), "{\n  \"format\": \"fennorbeck-stitch-engine\",\n  ");
  EXPECT_NE(j.find("\"brand\": null,\n      \"catalog_number\": null"), std::string::npos);
  // A command's argument follows its name as the fourth element of the stitch array.
  EXPECT_NE(j.find("\"COLOR_CHANGE\",\n      1\n"), std::string::npos);
  EXPECT_EQ(j.back(), '}');
}

TEST(JsonPattern, ReaderErrors) {
  const std::pair<std::string, std::string> cases[] = {
      {"[1", "json parse error at offset 2: invalid JSON: "},
      {"[]", "json parse error at offset 0: root must be an object"},
      {R"({"stitches": [[1e999, 0, "STITCH"]]})", "json parse error at offset 0: invalid JSON: "},
      {R"({"threads": [3]})", "json parse error at offset 0: thread #0 is not an object"},
      {R"({"threads": [{"name": "x"}]})",
       "json parse error at offset 0: thread #0 missing 'color'"},
      {R"({"stitches": [[1, 2, "STITCH"], 5]})",
       "json parse error at offset 0: stitch #1 is not an array"},
      {R"({"stitches": [[1, 2]]})",
       "json parse error at offset 0: stitch #0 must have at least [x, y, name]"},
      {R"({"stitches": [["1", 2, "STITCH"]]})",
       "json parse error at offset 0: stitch #0: x must be a number"},
      {R"({"stitches": [[1, null, "STITCH"]]})",
       "json parse error at offset 0: stitch #0: y must be a number"},
      {R"({"stitches": [[1, 2, 3]]})",
       "json parse error at offset 0: stitch #0: command name must be a string"},
      {R"({"stitches": [[1, 2, "HOP"]]})",
       "json parse error at offset 0: unknown command name: HOP"},
      {R"({"stitches": [[1, 2, "COLOR_CHANGE", 70000]]})",
       "json parse error at offset 0: COLOR_CHANGE requires a u16 index, got 70000"},
      {R"({"stitches": [[1, 2, "NEEDLE_SET", -1]]})",
       "json parse error at offset 0: NEEDLE_SET requires a u8 needle, got -1"},
      {R"({"threads": [{"color": "#12"}]})", "invalid input: hex color must be 6 digits, got 2"},
  };
  // Expected messages are compared as prefixes because the JSON library's own wording may follow
  // "invalid JSON: ". The bad colour is the one case with the "invalid input" prefix and no
  // offset.
  for (const auto& [json, message] : cases) {
    const std::string got = error_of([&] {
      fs::read_json_pattern({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
    });
    EXPECT_EQ(got.substr(0, message.size()), message) << json;
  }
}

TEST(TextOutputs, TxtAndCsv) {
  fs::EnginePattern p = red_blue();
  EXPECT_EQ(
      fs::write_txt(p),
      "0.0,0.0 color:#ff0000 command:STITCH\n25.0,-40.0 color:#ff0000 command:STITCH\n"
      "25.0,-40.0 color:#0000ff command:COLOR_CHANGE\n30.0,-40.0 color:#0000ff command:STITCH\n"
      "30.0,-40.0 color:#0000ff command:END");
  // Index 5 lies past the two threads, and the writer falls back to black instead of failing.
  p.stitches[2].command = StitchCommand::color_change(5);
  EXPECT_NE(fs::write_txt(p).find("color:#000000 command:COLOR_CHANGE"), std::string::npos);
  EXPECT_EQ(fs::write_txt(fs::EnginePattern{}), "");

  // A value with a comma is wrapped in quotes, and quotes inside a value are doubled. AUTHOR is
  // expected before NAME although name is given first here.
  p.metadata = {{"name", "a,b"}, {"author", "Ann"}};
  p.threads[0].description = "say \"hi\"";
  EXPECT_EQ(
      fs::write_csv(p),
      "#,[VAR_NAME],[VAR_VALUE]\n>,STITCH_COUNT:,5\n>,THREAD_COUNT:,2\n>,AUTHOR:,Ann\n"
      ">,NAME:,\"a,b\"\n>,BOUNDS_MIN_X:,0.0\n>,BOUNDS_MIN_Y:,-40.0\n>,BOUNDS_MAX_X:,30.0\n"
      ">,BOUNDS_MAX_Y:,0.0\n#,[THREAD_NUMBER],[HEX_COLOR],[DESCRIPTION],[BRAND],[CATALOG_NUMBER]\n"
      "$,0,#ff0000,\"say \"\"hi\"\"\",,\n$,1,#0000ff,,,\n#,[STITCH_INDEX],[STITCH_TYPE],[X],[Y]\n"
      "*,0,STITCH,0.0,0.0\n*,1,STITCH,25.0,-40.0\n*,2,COLOR_CHANGE,25.0,-40.0\n"
      "*,3,STITCH,30.0,-40.0\n*,4,END,30.0,-40.0\n");
  // With no threads the thread column header is still written, directly followed by the stitch
  // header.
  p.threads.clear();
  const std::string csv = fs::write_csv(p);
  EXPECT_NE(csv.find("[CATALOG_NUMBER]\n#,[STITCH_INDEX]"), std::string::npos);
}

TEST(TextOutputs, SvgDrawsTheDesignUpright) {
  // An empty pattern has no bounds, so a 1 by 1 unit drawing is expected, which is 0.10 mm a side.
  EXPECT_EQ(fs::write_svg(fs::EnginePattern{}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "width=\"0.10mm\" height=\"0.10mm\" viewBox=\"0 0 1 1\">\n  <rect width=\"1\" "
            "height=\"1\" x=\"0\" y=\"0\" fill=\"white\"/>\n</svg>\n");
  fs::EnginePattern p;
  p.threads = {fs::PatternThread({1, 2, 3})};
  for (auto [x, y, c] : std::initializer_list<std::tuple<double, double, StitchCommand>>{
           {0, 0, StitchCommand::stitch()},
           {10, 0, StitchCommand::stitch()},
           {10, 12.5, StitchCommand::stitch()},
           {20, 12.5, StitchCommand::jump()},
           {20, 30, StitchCommand::stitch()},
           {25, 30, StitchCommand::stitch()}}) {
    p.add(x, y, c);
  }
  const std::string svg = fs::write_svg(p);
  // y is negated so that the top of the design (y = 30) is the top of the drawing.
  EXPECT_NE(svg.find("viewBox=\"0 -30 25 30\""), std::string::npos) << svg;
  // Both the jump and the stitch after it become M, so the travel from (10, 12.5) to (20, 30)
  // leaves no visible line.
  EXPECT_NE(svg.find("<g id=\"color-0\"><path d=\"M 0,0 L 10,0 L 10,-12.5 M 20,-12.5 M 20,-30 "
                     "L 25,-30\" fill=\"none\" stroke=\"#010203\" stroke-width=\"1.5\""),
            std::string::npos)
      << svg;
}

TEST(TextOutputs, Gcode) {
  // The header is everything before the first thread line. Its extents are in millimetres, so y
  // -40 becomes -4.000, and EXTENTS_TOP is the smallest y. In the moves, Z rises by 10 per stitch
  // and the colour change writes M00 without advancing it.
  const std::string g = fs::write_gcode(red_blue());
  EXPECT_EQ(g.substr(0, g.find("(Thread0")),
            "(STITCH_COUNT: 5)\n(THREAD_COUNT: 1)\n(EXTENTS_LEFT: 0.000)\n(EXTENTS_TOP: -4.000)\n"
            "(EXTENTS_RIGHT: 3.000)\n(EXTENTS_BOTTOM: 0.000)\n(EXTENTS_WIDTH: 3.000)\n"
            "(EXTENTS_HEIGHT: 4.000)\n(COMMAND_STITCH: 3)\n(COMMAND_COLOR_CHANGE: 1)\n"
            "(COMMAND_END: 1)\n");
  EXPECT_NE(g.find("(Thread0: #ff0000 None None None)\n"), std::string::npos);
  // Millimetres with +y up, Z counting stitches.
  EXPECT_NE(g.find("G00 X0.000 Y0.000\nG00 Z0.0\nG00 X2.500 Y-4.000\nG00 Z10.0\nM00\n"
                   "G00 X3.000 Y-4.000\nG00 Z20.0\nM30\n"),
            std::string::npos)
      << g;
}

TEST(PngOutput, UprightThicknessAndLimits) {
  // A 10 mm horizontal bar at the top and a 10 mm stem down from its left end.
  std::vector<fs::EncodableBlock> blocks = {
      fixtures::block("#ff0000", {0, 0, 0, 0, 0, 1, 0, 10, 1, 10, 10, 1})};
  fs::ExportOptions thick;
  thick.png_thickness = 20;  // held to 8
  const fs::Bytes png = fs::encode_pattern(blocks, "png", thick);
  thick.png_thickness = 8;
  // Equal bytes show both that 20 is treated as 8 and that the format name ignores case.
  EXPECT_EQ(fs::encode_pattern(blocks, "PNG", thick), png);
  int w = 0, h = 0, n = 0;
  unsigned char* px =
      stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n, 4);
  ASSERT_NE(px, nullptr);
  // 100 units at 0.378 px per unit: 38 px plus the 20 px margins.
  EXPECT_EQ(w, 78);
  EXPECT_EQ(h, 78);
  // Green is tested too because a white pixel also has red at 255. The factor 4 matches the four
  // channels requested from the decoder.
  auto red = [&](int x, int y) {
    return px[(y * w + x) * 4] == 255 && px[(y * w + x) * 4 + 1] == 0;
  };
  // With 20 px margins the design fills rows and columns 20 to 57, so row 20 is its top edge and
  // column 20 its left.
  EXPECT_TRUE(red(50, 20));   // the bar, at the top
  EXPECT_FALSE(red(50, 57));  // nothing at the bottom right
  EXPECT_TRUE(red(20, 50));   // the stem
  stbi_image_free(px);

  fs::EnginePattern huge;
  huge.add(0, 0, StitchCommand::stitch());
  huge.add(90000, 90000, StitchCommand::stitch());
  // Taking off 40 px of margins leaves 34016 px for 90000 units, just under 0.378 px each. The
  // image would hold about 1.16 billion pixels.
  EXPECT_EQ(error_of([&] { fs::write_png(huge, fs::kPngPixelsPerUnit, 2); }),
            "invalid input: png: image 34056x34056 exceeds 32000000-pixel limit");
  // A scale of zero would shrink the image below the pixel limit, so it needs its own check.
  EXPECT_EQ(error_of([&] { fs::write_png(huge, 0, 2); }),
            "invalid input: png: px_per_unit must be positive and finite");
}

TEST(Snapshot, GzipOfTheSchemaAndPattern) {
  const std::string json = gunzip(fs::encode_snapshot({}));
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(json.rfind("{\n  \"schema\": \"fennorbeck-snapshot/1\",\n  \"engine\": "
                       "\"fennorbeck-stitch-engine 0.1.0\",\n  \"pattern\": {\n    \"format\"",
                       0),
            0u);
  const auto doc = nlohmann::json::parse(json);
  // No blocks still give a valid pattern holding a single END at the origin.
  EXPECT_EQ(doc["pattern"]["stitches"], nlohmann::json::parse(R"([[0.0, 0.0, "END"]])"));
  EXPECT_TRUE(doc["pattern"]["threads"].empty());

  const std::string f = gunzip(fs::encode_snapshot(fixtures::letter_f()));
  const auto pattern = nlohmann::json::parse(f)["pattern"].dump();
  // The pattern object inside a snapshot must be readable on its own and equal the direct
  // conversion of the same blocks.
  EXPECT_EQ(fs::read_json_pattern(
                {reinterpret_cast<const std::uint8_t*>(pattern.data()), pattern.size()}),
            fs::blocks_to_pattern(fixtures::letter_f()).pattern);
  EXPECT_EQ(error_of([] {
              fs::encode_snapshot({fixtures::block("#zz0000", {0, 0, 1})});
            }),
            "invalid input: invalid hex digits zz: #zz0000");
}
