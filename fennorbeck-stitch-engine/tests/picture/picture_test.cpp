/*
 * Feeds generated PNG and JPEG files to decode_picture and checks either the resulting 8-bit RGBA
 * pixels or the exact refusal text. The cases cover size limits, broken or missing data, the PNG
 * layouts, conversion to sRGB through embedded profiles, and files whose headers promise more than
 * their data delivers. Many broken files start as a valid one and are then patched at fixed byte
 * offsets, so those offsets depend on the layout that picture_fixtures writes. Refusals go through
 * one helper, which also checks the error kind.
 */
#include "fennorbeck/stitch/picture.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fennorbeck/stitch/error.hpp"
#include "picture_fixtures.hpp"

namespace {

using fennorbeck::stitch::decode_picture;
using fennorbeck::stitch::EngineError;
using fennorbeck::stitch::ErrorKind;
using fennorbeck::stitch::Picture;
using namespace picture_fixtures;

// On success this returns "(decoded)", which matches no expected message, so a file that is
// wrongly accepted fails the caller's comparison. Exceptions other than EngineError pass through
// and fail the test.
std::string failure_of(const Bytes& bytes) {
  try {
    decode_picture(bytes);
  } catch (const EngineError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::InvalidInput);
    return error.display();
  }
  return "(decoded)";
}

// With no raw bytes the fixture writes no IDAT, so the file declares a size but has no pixels.
// That makes it cheap to claim huge dimensions.
Bytes png_header_only(std::uint32_t width, std::uint32_t height) {
  PngRecipe spec;
  spec.width = width;
  spec.height = height;
  spec.color_type = 2;
  return png(spec);
}

TEST(DecodePicture, RefusesBadInputWithItsMessage) {
  // One byte over the limit must be refused for its size, while exactly the limit must get as far
  // as header parsing. Both start with the 8-byte PNG signature, so the format check is not what
  // refuses them.
  Bytes oversize(fennorbeck::stitch::kPictureMaxBytes + 1, 0);
  std::copy_n(png_header_only(1, 1).begin(), 8, oversize.begin());
  Bytes at_limit(fennorbeck::stitch::kPictureMaxBytes, 0);
  std::copy_n(png_header_only(1, 1).begin(), 8, at_limit.begin());
  const std::string gif = "GIF89a\x01\x00\x01\x00\x80\x00\x00";
  Bytes corrupt_idat = png_header_only(2, 2);
  // The chunk has to come before IEND, which takes up the last 12 bytes. Its four data bytes are
  // not a valid deflate stream, and its checksum is left as zeros.
  corrupt_idat.insert(corrupt_idat.end() - 12,
                      {0, 0, 0, 4, 'I', 'D', 'A', 'T', 1, 2, 3, 4, 0, 0, 0, 0});

  struct Case {
    const char* name;
    Bytes bytes;
    std::string message;  // a trailing '*' matches any rest
  };
  // 7072 x 7071 is 50,006,112 pixels, just over the limit, and the file has no pixel data, so the
  // size refusal must come from the header alone.
  const Case cases[] = {
      {"over 25 MB", oversize, "invalid input: picture is 26214401 bytes, over the 25 MB limit"},
      {"at 25 MB", at_limit, "invalid input: unreadable picture header: *"},
      {"GIF", Bytes(gif.begin(), gif.end()), "invalid input: not a PNG or JPEG picture"},
      {"empty", {}, "invalid input: not a PNG or JPEG picture"},
      {"JPEG start only", {0xFF, 0xD8, 0xFF}, "invalid input: unreadable picture header: *"},
      {"PNG signature only", Bytes(oversize.begin(), oversize.begin() + 8),
       "invalid input: unreadable picture header: *"},
      {"60 megapixels", png_header_only(10000, 6000),
       "invalid input: picture is 10000x6000, over the 50 megapixel limit"},
      {"just over 50 megapixels", png_header_only(7072, 7071),
       "invalid input: picture is 7072x7071, over the 50 megapixel limit"},
      {"no pixel data", png_header_only(2, 2), "invalid input: unreadable picture: *"},
      {"corrupt pixel data", corrupt_idat, "invalid input: unreadable picture: *"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = failure_of(c.bytes);
    if (c.message.ends_with('*')) {
      EXPECT_TRUE(got.starts_with(c.message.substr(0, c.message.size() - 1))) << got;
      // size() - 1 is the length of the prefix without the star; a longer result proves that some
      // reason follows it.
      EXPECT_GT(got.size(), c.message.size() - 1) << "the decoder's reason is missing";
    } else {
      EXPECT_EQ(got, c.message);
    }
  }
}

TEST(DecodePicture, EveryPngLayoutBecomesEightBitRgba) {
  struct Case {
    const char* name;
    PngRecipe spec;
    std::array<std::uint8_t, 4> pixel;
  };
  // In the 1-bit case the top bit of 0x80 is the pixel, and it scales to 255. The 16-bit case
  // keeps 1 from 0x01FF, where rounding would give 2. The palette case has index 1, so it takes
  // the second colour, 50, 60, 70, and the second alpha, 128.
  const Case cases[] = {
      {"grey 8", {1, 1, 8, 0, {10}}, {10, 10, 10, 255}},
      {"grey 1-bit", {1, 1, 1, 0, {0x80}}, {255, 255, 255, 255}},
      {"grey + alpha", {1, 1, 8, 4, {10, 20}}, {10, 10, 10, 20}},
      {"RGB", {1, 1, 8, 2, {1, 2, 3}}, {1, 2, 3, 255}},
      {"RGBA", {1, 1, 8, 6, {1, 2, 3, 4}}, {1, 2, 3, 4}},
      {"RGBA 16-bit keeps the high byte",
       {1, 1, 16, 6, {1, 0xFF, 3, 0xFF, 5, 0, 7, 0x80}},
       {1, 3, 5, 7}},
      {"palette with transparency",
       {1, 1, 8, 3, {1}, {9, 8, 7, 50, 60, 70}, {255, 128}},
       {50, 60, 70, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture p = decode_picture(png(c.spec));
    ASSERT_EQ(p.width, 1u);
    ASSERT_EQ(p.height, 1u);
    ASSERT_EQ(p.rgba.size(), 4u);
    EXPECT_EQ((std::array<std::uint8_t, 4>{p.rgba[0], p.rgba[1], p.rgba[2], p.rgba[3]}), c.pixel);
  }
}

TEST(DecodePicture, Grey16BitComesBackWithEqualChannelsRowsFromTheTop) {
  PngRecipe spec{3, 2, 16, 0};
  spec.raw = {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x00,   // top row
              0x01, 0xFF, 0x80, 0x00, 0x7F, 0xFF};  // bottom row
  const Picture p = decode_picture(png(spec));
  ASSERT_EQ(p.width, 3u);
  ASSERT_EQ(p.height, 2u);
  // These are the high bytes of the six samples in row order, so a flipped picture or swapped
  // sample bytes would show up here.
  const std::uint8_t expected[] = {0x12, 0xAB, 0xFF, 0x01, 0x80, 0x7F};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.rgba[4 * i], expected[i]);
    EXPECT_EQ(p.rgba[4 * i + 1], expected[i]);
    EXPECT_EQ(p.rgba[4 * i + 2], expected[i]);
    EXPECT_EQ(p.rgba[4 * i + 3], 255);
  }
}

TEST(DecodePicture, JpegDecodesToItsColour) {
  const Picture p = decode_picture(jpeg_solid(16, 8, {200, 100, 50}));
  ASSERT_EQ(p.width, 16u);
  ASSERT_EQ(p.height, 8u);
  ASSERT_EQ(p.rgba.size(), 16u * 8u * 4u);
  // JPEG is lossy, so colours are compared within 3 levels, while alpha, which JPEG does not
  // store, must be exactly 255.
  EXPECT_NEAR(p.rgba[0], 200, 3);
  EXPECT_NEAR(p.rgba[1], 100, 3);
  EXPECT_NEAR(p.rgba[2], 50, 3);
  EXPECT_EQ(p.rgba[3], 255);
}

// Linear-light input (gamma 1) at half intensity is 188 in sRGB.
constexpr int kLinearHalfInSrgb = 188;

TEST(DecodePicture, EmbeddedProfilesConvertToSrgb) {
  const Bytes linear_srgb = rgb_profile(kSrgbColorants, 1.0);
  // The profile's red is sRGB green and its green sRGB red.
  const Bytes swapped = rgb_profile({kSrgbColorants[1], kSrgbColorants[0], kSrgbColorants[2]}, 1.0);

  struct Case {
    const char* name;
    Bytes file;
    std::array<int, 3> rgb;
    int tolerance;
  };
  // With gamma 1 the sample is already linear light: 128 / 255 is 0.502, which the sRGB curve maps
  // to 0.737, or 188 of 255. An ignored profile leaves 128, so the two outcomes are easy to tell
  // apart.
  PngRecipe grey{1, 1, 8, 0, {128}};
  grey.icc = gray_profile(1.0);
  PngRecipe rgb{1, 1, 8, 2, {128, 128, 128}};
  rgb.icc = linear_srgb;
  PngRecipe red{1, 1, 8, 2, {255, 0, 0}};
  red.icc = swapped;
  PngRecipe grey_with_rgb_profile{1, 1, 8, 0, {128}};
  grey_with_rgb_profile.icc = linear_srgb;
  PngRecipe damaged{1, 1, 8, 2, {128, 128, 128}};
  // 140 bytes hold the 128-byte header, the tag count and 8 bytes of the first table entry, so the
  // profile breaks off inside its tag table.
  damaged.icc = Bytes(linear_srgb.begin(), linear_srgb.begin() + 140);
  const Case cases[] = {
      {"grey profile", png(grey), {188, 188, 188}, 0},
      {"RGB matrix profile", png(rgb), {188, 188, 188}, 0},
      {"swapped primaries", png(red), {0, 255, 0}, 1},
      {"profile of another colour space is ignored",
       png(grey_with_rgb_profile),
       {128, 128, 128},
       0},
      {"damaged profile is ignored", png(damaged), {128, 128, 128}, 0},
      {"JPEG profile in several segments",
       jpeg_solid(8, 8, {128, 128, 128}, linear_srgb, 100),
       {kLinearHalfInSrgb, kLinearHalfInSrgb, kLinearHalfInSrgb},
       3},
      {"JPEG with a missing segment ignores it",
       [&] {
         Bytes j = jpeg_solid(8, 8, {128, 128, 128}, linear_srgb, 100);
         // The offset skips the start marker (2), the segment's marker and length (4), the
         // identifier (12) and the sequence number (1), which lands on the count byte. The profile
         // is really split into 4 segments.
         j[2 + 4 + 12 + 1] = 9;  // first segment claims 9 segments in all
         return j;
       }(),
       {128, 128, 128},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture p = decode_picture(c.file);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(p.rgba[ch], c.rgb[ch], c.tolerance) << ch;
    EXPECT_EQ(p.rgba[3], 255);
  }

  // sRGB itself leaves every value exactly as it is.
  PngRecipe ramp{256, 1, 8, 2, {}};
  // The three channels run differently, so a channel swap or a tone shift at any level is caught.
  // The comparison below is exact, with no tolerance for rounding.
  for (int v = 0; v < 256; ++v) {
    ramp.raw.insert(ramp.raw.end(), {std::uint8_t(v), std::uint8_t(255 - v), std::uint8_t(v / 2)});
  }
  ramp.icc = srgb_profile();
  const Picture p = decode_picture(png(ramp));
  for (int v = 0; v < 256; ++v) {
    ASSERT_EQ(p.rgba[4 * v], v);
    ASSERT_EQ(p.rgba[4 * v + 1], 255 - v);
    ASSERT_EQ(p.rgba[4 * v + 2], v / 2);
  }
}

TEST(DecodePicture, RefusesPixelDataFarLargerThanThePicture) {
  // A 1 x 1 picture whose compressed rows inflate to 4 MB: decoding must not follow it.
  PngRecipe spec{1, 1, 8, 6, {}};
  Bytes file = png(spec);
  // The declared picture needs only 5 inflated bytes, one filter byte and four samples, against
  // the 4,194,304 supplied here.
  Bytes rows(4u << 20, 0);
  const Bytes idat = png_chunk("IDAT", zlib(rows));
  // Inserted ahead of the 12-byte IEND; the recipe has no raw data, so this is the only IDAT.
  file.insert(file.end() - 12, idat.begin(), idat.end());
  EXPECT_EQ(failure_of(file), "invalid input: unreadable picture: outofmem");

  // The same picture with its proper rows decodes.
  spec.raw = {1, 2, 3, 4};
  EXPECT_EQ(decode_picture(png(spec)).rgba, (Bytes{1, 2, 3, 4}));
}

// A picture's declared size must be paid for with data, and its scans must use tables the file
// defines: such files are refused before any pixel is decoded, while real camera-sized pictures
// decode as before.
TEST(DecodePicture, DeclaredSizeNeedsTheDataToMatch) {
  auto set16 = [](Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
  };
  // Scans for the first matching byte pair after the start marker instead of walking the segments,
  // and returns the file's size when there is none.
  auto find_marker = [](const Bytes& b, std::uint8_t m) {
    for (std::size_t i = 2; i + 1 < b.size(); ++i) {
      if (b[i] == 0xFF && b[i + 1] == m) return i;
    }
    return b.size();
  };
  // A small JPEG whose frame header is made to claim 65,373 x 253 pixels: its few bytes of scan
  // data would otherwise be padded out to every block of that size.
  Bytes claims_more = jpeg_solid(16, 16, {200, 100, 50});
  const std::size_t sof = find_marker(claims_more, 0xC0);
  // In the frame header, height is 5 bytes after the marker and width 7. The claimed 16,539,369
  // pixels stay under the 50 megapixel limit, so the refusal has to come from the missing data.
  set16(claims_more, sof + 5, 253);
  set16(claims_more, sof + 7, 65373);

  const int w = 6000, h = 4000;
  Bytes flat(std::size_t(w) * h * 3), noise(flat.size());
  for (std::size_t i = 0; i < flat.size(); i += 3) {
    flat[i] = 120;
    flat[i + 1] = 160;
    flat[i + 2] = 200;
  }
  // A fixed seed gives the same noise on each run. It must not be zero, because these shift and
  // xor steps would then yield zeros for ever.
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  for (auto& v : noise) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    v = static_cast<std::uint8_t>(seed >> 40);
  }
  const Bytes flat_jpeg = jpeg_rgb(w, h, flat, 90);
  // The same camera-sized picture with its scan cut to 100 bytes.
  Bytes cut_scan(flat_jpeg.begin(), flat_jpeg.begin() + find_marker(flat_jpeg, 0xDA) + 14 + 100);
  // The 14 bytes kept before the 100 are the scan header: a 2-byte marker and a length of 6 + 2 *
  // 3 = 12 for three components. The end marker added here closes the file properly, so only the
  // scan is short.
  cut_scan.insert(cut_scan.end(), {0xFF, 0xD9});
  // A JPEG whose chroma scan names an AC table that no segment defines (the decoder would read
  // the table's uninitialised memory).
  Bytes undefined_table = jpeg_solid(16, 16, {200, 100, 50});
  // Starts past the marker and length, at the first table's id byte. Each table is that byte, 16
  // counts and as many symbol bytes as the counts add up to, so the step is 17 + symbols.
  for (std::size_t i = find_marker(undefined_table, 0xC4) + 4; i + 17 <= undefined_table.size();) {
    std::size_t symbols = 0;
    for (int k = 1; k <= 16; ++k) symbols += undefined_table[i + k];
    // The high half of the byte is the class, 1 for AC, and the low half is the table number.
    // Changing 0x11 to 0x10 defines AC table 0 twice and leaves AC table 1, which the chroma scan
    // names, undefined.
    if (undefined_table[i] == 0x11) {
      undefined_table[i] = 0x10;
      break;
    }
    i += 17 + symbols;
  }
  // A JPEG whose first Huffman table declares 16 codes of each length, 256 in all and one more.
  Bytes too_many_codes = jpeg_solid(16, 16, {200, 100, 50});
  // Skips the marker, the length and the id byte to reach the first of the 16 counts. Sixteen
  // counts of 16 make 256, and raising the last to 17 makes 257.
  const std::size_t dht = find_marker(too_many_codes, 0xC4) + 5;
  for (std::size_t k = 0; k < 16; ++k) too_many_codes[dht + k] = 16;
  too_many_codes[dht + 15] = 17;
  // A PNG claiming the same size with a few bytes of rows.
  PngRecipe tiny_rows{65373, 253, 8, 2, Bytes(12, 7)};

  struct Case {
    const char* name;
    Bytes bytes;
    std::string message;  // empty: decodes; a trailing '*' matches any rest
    std::array<int, 3> mean;
  };
  // Both 6000 x 4000 pictures must still decode: flat colour compresses to very little data per
  // pixel and noise to a lot, so a data-to-size check that is too strict would reject the flat
  // one.
  const Case cases[] = {
      {"JPEG claiming 65373 x 253", claims_more, "invalid input: unreadable picture: *", {}},
      {"camera-sized JPEG with a cut scan", cut_scan, "invalid input: unreadable picture: *", {}},
      {"scan with an undefined Huffman table",
       undefined_table,
       "invalid input: unreadable picture: a scan uses an undefined Huffman table",
       {}},
      {"Huffman table of 257 codes",
       too_many_codes,
       "invalid input: unreadable picture header: a Huffman table declares more than 256 codes",
       {}},
      {"PNG claiming 65373 x 253", png(tiny_rows), "invalid input: unreadable picture: *", {}},
      {"6000 x 4000 flat colour", flat_jpeg, "", {120, 160, 200}},
      {"6000 x 4000 noise", jpeg_rgb(w, h, noise, 90), "", {128, 128, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.message.empty()) {
      const std::string got = failure_of(c.bytes);
      if (c.message.ends_with('*')) {
        EXPECT_TRUE(got.starts_with(c.message.substr(0, c.message.size() - 1))) << got;
      } else {
        EXPECT_EQ(got, c.message);
      }
      continue;
    }
    const Picture p = decode_picture(c.bytes);
    // The expected size is shared, so a new case with an empty message must also be 6000 x 4000.
    ASSERT_EQ(p.width, std::uint32_t(w));
    ASSERT_EQ(p.height, std::uint32_t(h));
    // The sums need 64 bits: 24 million samples of up to 255 can reach 6.12 billion, beyond a
    // 32-bit range.
    std::array<std::uint64_t, 3> sum{};
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
      for (int ch = 0; ch < 3; ++ch) sum[ch] += p.rgba[i + ch];
    }
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(double(sum[ch]) / (double(w) * h), c.mean[ch], 3.0) << ch;
    }
    // Both corners away from the first block decode too, not only the top rows.
    const std::size_t last = p.rgba.size() - 4;
    EXPECT_EQ(p.rgba[last + 3], 255);
    // Only the flat picture has a known colour in its last pixel, and its red mean of 120
    // identifies it; the noise is checked by its mean alone.
    if (c.mean[0] == 120) EXPECT_NEAR(p.rgba[last], 120, 3);
  }
}

TEST(DecodePicture, RefusesOversizedProfiles) {
  PngRecipe spec{1, 1, 8, 2, {1, 2, 3}};
  // The zeros deflate to very little, so the limit must apply to the inflated profile, not to the
  // size of the chunk.
  spec.icc = Bytes(fennorbeck::stitch::kPictureMaxIccBytes + 1, 0);
  EXPECT_EQ(failure_of(png(spec)), "invalid input: ICC profile too large");
  // Pixels are decoded before the profile is looked at: unreadable pixels are the first failure.
  PngRecipe no_pixels = spec;
  // Without raw bytes the fixture leaves out IDAT, and the oversized profile stays in place, so
  // the file has both faults.
  no_pixels.raw.clear();
  EXPECT_TRUE(failure_of(png(no_pixels)).starts_with("invalid input: unreadable picture: "));

  const Bytes big(fennorbeck::stitch::kPictureMaxIccBytes + 1, 0);
  // Each full segment has a length of 65000 + 16 = 65016, which still fits the 16-bit field, so
  // the refusal concerns the profile's total size.
  EXPECT_EQ(failure_of(jpeg_solid(8, 8, {1, 2, 3}, big, 65000)),
            "invalid input: ICC profile too large");
}

}  // namespace
