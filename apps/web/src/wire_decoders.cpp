/*
 * Turns loosely typed web values, seen through ValueView, into the typed records that the stitch
 * engine works on. A record decoder keeps a static table of rows (key, required flag, reader) and
 * hands it to decode_record, which runs the reader of a matching key and stores the result in the
 * member. A reader can itself be a decoder from here, so nested objects are decoded by recursion.
 * Lists go through read_list, and tagged values choose their table by the index that
 * read_variant_tag returns. Bad input surfaces as a DecodeError whose inner message passes up
 * unchanged, except in fabric_from_js. The tables are only read once built, so the decoders can be
 * called in any order.
 */
#include "fennorbeck/web/wire_decoders.hpp"

#include <array>
#include <cstdint>

namespace fennorbeck::web {

using core::Point;

// One table row: wire name, required flag, and the reader whose result is stored in the member
// of the same name (FNB_NAMED where the engine record names it otherwise).
#define FNB_NAMED(R, name, member, required, reader)                       \
  FieldDecoder<R> {                                                        \
    name, required, [](const ValueView& v, R& r) { r.member = reader(v); } \
  }
// The key is the member's own spelling, so renaming a member in its struct also renames the key
// that callers must send. Use FNB_NAMED to keep the old key.
#define FNB_FIELD(R, member, required, reader) FNB_NAMED(R, #member, member, required, reader)
// With an absent or null key the reader does not run, and the member keeps the value its record
// starts with.
#define FNB_OPT(R, member, reader) FNB_FIELD(R, member, false, reader)
// Null counts as absent here too: {"stitchLengthMm":null} fails with "missing field
// `stitchLengthMm`", not with a type error.
#define FNB_REQ(R, member, reader) FNB_FIELD(R, member, true, reader)

namespace {

// The whole record may be left out by its parent, but once present it needs all four keys:
// {"aMm":1,"bMm":2,"aCount":3} fails with "missing field `bCount`".
stitch::WireSculptureRun sculpture_from_js(const ValueView& value) {
  using R = stitch::WireSculptureRun;
  // Built on the first call and then shared by later ones. The row lambdas capture nothing, so no
  // state passes from one call to the next.
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_REQ(R, aMm, read_number),
      FNB_REQ(R, bMm, read_number),
      FNB_REQ(R, aCount, read_integer),
      FNB_REQ(R, bCount, read_integer),
  });
  // The string is the name shown to the caller in "expected struct ..." messages. It is free text
  // to the compiler, so a renamed type does not update it.
  return decode_record(value, "WireSculptureRun", fields);
}

// read_integer takes whole numbers from 0 to 4294967295, so a strokes value of 1.5 or -1 is
// rejected rather than rounded or wrapped.
stitch::WireBackstitchRun backstitch_from_js(const ValueView& value) {
  using R = stitch::WireBackstitchRun;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_REQ(R, strokes, read_integer),
      FNB_REQ(R, thicknessMm, read_number),
      FNB_REQ(R, overlap, read_number),
  });
  return decode_record(value, "WireBackstitchRun", fields);
}

stitch::WireStemstitch stemstitch_from_js(const ValueView& value) {
  using R = stitch::WireStemstitch;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_REQ(R, thicknessMm, read_number),
      FNB_REQ(R, spacingMm, read_number),
      FNB_REQ(R, overlap, read_number),
      FNB_REQ(R, strokes, read_integer),
  });
  return decode_record(value, "WireStemstitch", fields);
}

// The seed goes through read_number, unlike randomSeed in the running and satin records, which
// uses read_seed to keep large integers exact.
stitch::WireHandStitch hand_stitch_from_js(const ValueView& value) {
  using R = stitch::WireHandStitch;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_REQ(R, length, read_integer),
      FNB_REQ(R, angle, read_integer),
      FNB_REQ(R, count, read_integer),
      FNB_REQ(R, random, read_integer),
      FNB_REQ(R, seed, read_number),
  });
  return decode_record(value, "WireHandStitch", fields);
}

// Only name is required, so an empty motif object fails with "missing field `name`", while a null
// or absent motif is accepted by the running config.
stitch::WireMotifRun motif_run_from_js(const ValueView& value) {
  using R = stitch::WireMotifRun;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_REQ(R, name, read_string),
      FNB_OPT(R, sizeMm, read_number),
      FNB_OPT(R, gapMm, read_number),
      FNB_OPT(R, mirror, read_bool),
      FNB_OPT(R, omitFirst, read_bool),
      FNB_OPT(R, omitLast, read_bool),
      FNB_OPT(R, fit, read_bool),
  });
  return decode_record(value, "WireMotifRun", fields);
}

// No key is required, so an empty object is valid. {"roughness":3} gives roughness 3 and leaves
// side empty and rangeMm at 0.
stitch::WireJaggedEdge jagged_edge_from_js(const ValueView& value) {
  using R = stitch::WireJaggedEdge;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_OPT(R, side, read_string),
      FNB_OPT(R, roughness, read_integer),
      FNB_OPT(R, rangeMm, read_number),
      FNB_OPT(R, seed, read_number),
  });
  return decode_record(value, "WireJaggedEdge", fields);
}

// Reads the contour settings of a satin column. The outline type core::Contour is a different
// record, decoded by contour_from_js, and the two names, WireContour and Contour, keep their
// messages apart.
stitch::WireContour satin_contour_from_js(const ValueView& value) {
  using R = stitch::WireContour;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_OPT(R, spacingMm, read_number),
      FNB_OPT(R, stitchLengthMm, read_number),
      FNB_OPT(R, offsetFraction, read_number),
      FNB_OPT(R, chordGapMm, read_number),
      FNB_OPT(R, evenDensity, read_bool),
  });
  return decode_record(value, "WireContour", fields);
}

// Percentage and millimetre sizes are independent optional keys. If a caller sends both, both are
// stored, and nothing here chooses between them.
stitch::WireMotifColumn motif_column_from_js(const ValueView& value) {
  using R = stitch::WireMotifColumn;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_OPT(R, name, read_string),
      FNB_OPT(R, sizing, read_string),
      FNB_OPT(R, sizeXPct, read_number),
      FNB_OPT(R, spacingPct, read_number),
      FNB_OPT(R, sizeXMm, read_number),
      FNB_OPT(R, spacingMm, read_number),
      FNB_OPT(R, mirror, read_bool),
      FNB_OPT(R, fit, read_bool),
      FNB_OPT(R, runStitchLengthMm, read_number),
  });
  return decode_record(value, "WireMotifColumn", fields);
}

// An empty object is valid and differs from an absent one: the parent's flexiSplit then holds a
// record with an empty pattern instead of holding nothing.
stitch::WireFlexiSplit flexi_split_from_js(const ValueView& value) {
  using R = stitch::WireFlexiSplit;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_OPT(R, pattern, read_string),
      FNB_OPT(R, layout, read_string),
      FNB_OPT(R, sizeXMm, read_number),
      FNB_OPT(R, sizeYMm, read_number),
      FNB_OPT(R, indentMm, read_number),
      FNB_OPT(R, columnSpacingMm, read_number),
      FNB_OPT(R, columnOffset, read_number),
      FNB_OPT(R, rowSpacingMm, read_number),
      FNB_OPT(R, rowOffset, read_number),
  });
  return decode_record(value, "WireFlexiSplit", fields);
}

// Fills the engine's own type directly, but reports errors under the wire name WirePartitionLine.
// The sequence stays text, so "0173" keeps its leading zero and its digit order.
stitch::TatamiPartition partition_from_js(const ValueView& value) {
  using R = stitch::TatamiPartition;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_REQ(R, sequence, read_string),
      FNB_REQ(R, angleDeg, read_number),
  });
  return decode_record(value, "WirePartitionLine", fields);
}

// Only the two spacings are required. The profile is a tagged value with its own decoder, so a
// gradient whose profile is {"kind":"exponential"} fails with "missing field `exponent`" from that
// inner level. An absent reverse means false.
stitch::TatamiGradient gradient_from_js(const ValueView& value) {
  using R = stitch::TatamiGradient;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_REQ(R, denseMm, read_number),
      FNB_REQ(R, openMm, read_number),
      FNB_OPT(R, reverse, read_bool),
      FNB_OPT(R, profile, density_profile_kind_from_js),
      FNB_OPT(R, underlay, read_bool),
      FNB_OPT(R, underlayRowSpacingMm, read_number),
      FNB_OPT(R, underlayAngleOffsetDeg, read_number),
      FNB_OPT(R, underlayInsetMm, read_number),
      FNB_OPT(R, underlayCoverSpacingMm, read_number),
  });
  return decode_record(value, "WireTatamiGradient", fields);
}

// The four nested decoders are also used by running_config_from_js, so changing one of their
// tables changes what both the fill and the running records accept.
stitch::WireFillRun fill_run_from_js(const ValueView& value) {
  using R = stitch::WireFillRun;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_OPT(R, stitchLengthMm, read_number),
      FNB_OPT(R, beanRepeats, read_integer),
      FNB_OPT(R, sculpture, sculpture_from_js),
      FNB_OPT(R, backstitch, backstitch_from_js),
      FNB_OPT(R, stemstitch, stemstitch_from_js),
      FNB_OPT(R, handStitch, hand_stitch_from_js),
  });
  return decode_record(value, "WireFillRun", fields);
}

// Unlike motif_run_from_js, this one leaves name optional, so an empty object decodes.
stitch::WireMotifFill motif_fill_from_js(const ValueView& value) {
  using R = stitch::WireMotifFill;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_OPT(R, name, read_string),
      FNB_OPT(R, sizeMm, read_number),
      FNB_OPT(R, columnSpacingMm, read_number),
      FNB_OPT(R, rowSpacingMm, read_number),
      FNB_OPT(R, rowOffsetMm, read_number),
      FNB_OPT(R, rotationDeg, read_number),
      FNB_OPT(R, scaleToGrid, read_bool),
      FNB_OPT(R, atEdge, read_string),
  });
  return decode_record(value, "WireMotifFill", fields);
}

// Wraps read_list in the one-argument shape that a table row needs for its reader. A value that is
// not a list fails with "expected a sequence".
std::vector<stitch::WireBezierRing> bezier_rings_from_js(const ValueView& value) {
  return read_list<stitch::WireBezierRing>(value, bezier_ring_from_js);
}

// All keys are optional, but a ring that is present must be complete: a ring without handlesIn
// fails the whole applique, and with it the fill config around it.
stitch::WireApplique applique_from_js(const ValueView& value) {
  using R = stitch::WireApplique;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_OPT(R, preCut, read_bool),
      FNB_OPT(R, guideOffsetMm, read_number),
      FNB_OPT(R, tack, read_string),
      FNB_OPT(R, tackWidthMm, read_number),
      FNB_OPT(R, tackSpacingMm, read_number),
      FNB_OPT(R, cover, read_string),
      FNB_OPT(R, coverWidthMm, read_number),
      FNB_OPT(R, coverSpacingMm, read_number),
      FNB_OPT(R, coverOffsetMm, read_number),
      FNB_OPT(R, cornerMethod, read_string),
      FNB_OPT(R, rings, bezier_rings_from_js),
  });
  return decode_record(value, "WireApplique", fields);
}

// Gives the row macros two named members to write to before the pair becomes a Point. Both keys
// are required, so the zeros do not reach a caller.
struct Handle {
  double x = 0, y = 0;
};

// Handles arrive as {x, y} objects, whereas read_point expects an [x, y] array, so the two readers
// cannot be swapped. The result here holds a value whenever the function returns; a missing handle
// stays empty because the row in bezier_point_from_js is optional and this reader is not run.
std::optional<Point> handle_from_js(const ValueView& value) {
  using R = Handle;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_REQ(R, x, read_number),
      FNB_REQ(R, y, read_number),
  });
  const Handle h = decode_record(value, "Handle", fields);
  return Point{h.x, h.y};
}

// Reads a tuple of fixed size, which is why it does not use read_number_list: the length is part
// of the type, and five numbers fail with "invalid length 5, expected an array of 6 numbers".
std::array<double, 6> transform_from_js(const ValueView& value) {
  constexpr std::string_view kExpected = "an array of 6 numbers";
  // The type test comes first because length() and at() only make sense on a list. An object or a
  // string is thus reported as a wrong type, not as a wrong length.
  if (!value.is_list()) throw_invalid_type(value, kExpected);
  const std::size_t n = value.length();
  // Checked before any element is read, so the loop below stays inside the list and a wrong length
  // is reported ahead of a bad element.
  if (n != 6) throw_invalid_length(n, kExpected);
  std::array<double, 6> out{};
  for (std::size_t i = 0; i < 6; ++i) out[i] = read_number(*value.at(i));
  return out;
}

// Reads an object whose kind key selects the shape. The chosen table is then run over the same
// object, and the kind key, which has no row in it, is passed over like other unknown keys.
std::optional<core::ParametricMetadata> parametric_from_js(const ValueView& value) {
  // The position in this list is the case label below: "ellipse" is 1 and "star" is 3. It is also
  // the order in which the error message lists the choices. Reordering it without the cases would
  // decode one shape with another shape's table.
  static const std::vector<std::string_view> kinds = {"rectangle", "ellipse", "polygon", "star",
                                                      "text"};
  // A missing or unknown kind throws inside read_variant_tag, so the switch sees only positions
  // from the list, 0 to 4.
  switch (read_variant_tag(value, "ParametricMetadata", kinds)) {
    case 0: {
      using R = core::ParametricRectangle;
      static const auto fields = std::to_array<FieldDecoder<R>>({
          FNB_REQ(R, x, read_number),
          FNB_REQ(R, y, read_number),
          FNB_REQ(R, width, read_number),
          FNB_REQ(R, height, read_number),
      });
      return decode_record(value, "ParametricMetadata", fields);
    }
    case 1: {
      using R = core::ParametricEllipse;
      static const auto fields = std::to_array<FieldDecoder<R>>({
          FNB_REQ(R, cx, read_number),
          FNB_REQ(R, cy, read_number),
          FNB_REQ(R, rx, read_number),
          FNB_REQ(R, ry, read_number),
      });
      return decode_record(value, "ParametricMetadata", fields);
    }
    // The side count is a whole number while the rest are doubles, so 5.5 sides is rejected here.
    case 2: {
      using R = core::ParametricPolygon;
      static const auto fields = std::to_array<FieldDecoder<R>>({
          FNB_REQ(R, cx, read_number),
          FNB_REQ(R, cy, read_number),
          FNB_REQ(R, r, read_number),
          FNB_REQ(R, sides, read_integer),
          FNB_REQ(R, rotation, read_number),
      });
      return decode_record(value, "ParametricMetadata", fields);
    }
    case 3: {
      using R = core::ParametricStar;
      static const auto fields = std::to_array<FieldDecoder<R>>({
          FNB_REQ(R, cx, read_number),
          FNB_REQ(R, cy, read_number),
          FNB_REQ(R, rOuter, read_number),
          FNB_REQ(R, rInner, read_number),
          FNB_REQ(R, points, read_integer),
          FNB_REQ(R, rotation, read_number),
      });
      return decode_record(value, "ParametricMetadata", fields);
    }
    // Position 4, "text", which has no parameters to read. A new kind added to the list needs its
    // own case, or it would land here and silently become text.
    default:
      return core::ParametricText{};
  }
}

// The match is exact: "center" is refused with "unknown variant `center`, expected one of
// `preserve`, `centerDesign`".
stitch::Placement placement_from_js(const ValueView& value) {
  // Used only for the error message. The comparisons below decide what is accepted, so a new word
  // has to be added in both places.
  static const std::vector<std::string_view> words = {"preserve", "centerDesign"};
  const std::string word = read_string(value);
  if (word == "preserve") return stitch::Placement::Preserve;
  if (word == "centerDesign") return stitch::Placement::CenterDesign;
  throw DecodeError("unknown variant `" + word + "`, expected " + expected_variants(words));
}

// Follows the same scheme as placement_from_js, including the list that serves only the message.
// Only the exact words are taken, so "v5" fails and is not mapped to a neighbouring version.
stitch::PesVersion pes_version_from_js(const ValueView& value) {
  static const std::vector<std::string_view> words = {"v1", "v6"};
  const std::string word = read_string(value);
  if (word == "v1") return stitch::PesVersion::V1;
  if (word == "v6") return stitch::PesVersion::V6;
  throw DecodeError("unknown variant `" + word + "`, expected " + expected_variants(words));
}

// The nested `pes` and `png` objects of the export options, read straight into the options.
void pes_options_into(const ValueView& value, stitch::ExportOptions& options) {
  using R = stitch::ExportOptions;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FieldDecoder<R>{"version", false,
                      [](const ValueView& v, R& r) { r.pes_version = pes_version_from_js(v); }},
  });
  // Writes into the caller's record instead of returning a new one. The table touches only
  // pes_version, so whatever the placement or png keys have already set survives, whichever order
  // the keys come in.
  decode_record_into(value, "WirePesOptions", fields, options);
}

// The png counterpart: the short key thickness lands in png_thickness of the outer options, and an
// empty object leaves that member as it was.
void png_options_into(const ValueView& value, stitch::ExportOptions& options) {
  using R = stitch::ExportOptions;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FieldDecoder<R>{"thickness", false,
                      [](const ValueView& v, R& r) { r.png_thickness = read_integer(v); }},
  });
  decode_record_into(value, "WirePngOptions", fields, options);
}

// These keys use underscores because the row macros take the key from the member's spelling. All
// five are required, and a missing one is reported through the general message of fabric_from_js,
// not by name.
stitch::Thresholds thresholds_from_js(const ValueView& value) {
  using R = stitch::Thresholds;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_REQ(R, coverage_warn, read_number),
      FNB_REQ(R, coverage_crit, read_number),
      FNB_REQ(R, coverage_floor, read_number),
      FNB_REQ(R, penetration_warn, read_number),
      FNB_REQ(R, penetration_crit, read_number),
  });
  return decode_record(value, "Thresholds", fields);
}

// Starts empty, but the table in fabric_from_js marks the key as required. The member therefore
// holds a value whenever decode_record returns, which the dereference there relies on.
struct CustomFabric {
  std::optional<stitch::Thresholds> custom;
};

}  // namespace

// Each key must be present, but an empty list counts as present. The three lists are read
// independently of one another and stored flat, as plain runs of numbers.
stitch::WireBezierRing bezier_ring_from_js(const ValueView& value) {
  using R = stitch::WireBezierRing;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_REQ(R, anchors, read_number_list),
      FNB_REQ(R, handlesOut, read_number_list),
      FNB_REQ(R, handlesIn, read_number_list),
  });
  return decode_record(value, "WireBezierRing", fields);
}

// Works like parametric_from_js: the kind key picks the alternative, and only then is that
// alternative's table applied. Keys that belong to another kind are ignored, so
// {"kind":"linear","cycles":"ignored"} is valid even though cycles would have to be a number for a
// wave.
stitch::DensityProfile density_profile_kind_from_js(const ValueView& value) {
  // Positions here are the case labels below, with "custom" (4) taken by the default branch. Keep
  // the two in step when adding a kind.
  static const std::vector<std::string_view> kinds = {"linear", "exponential", "convex", "wave",
                                                      "custom"};
  switch (read_variant_tag(value, "WireDensityProfile", kinds)) {
    case 0:
      return stitch::DensityLinear{};
    case 1: {
      using R = stitch::DensityExponential;
      static const auto fields =
          std::to_array<FieldDecoder<R>>({FNB_REQ(R, exponent, read_number)});
      return decode_record(value, "WireDensityProfile", fields);
    }
    case 2:
      return stitch::DensityConvex{};
    // The parameter has no fallback: {"kind":"wave"} fails with "missing field `cycles`".
    case 3: {
      using R = stitch::DensityWave;
      static const auto fields = std::to_array<FieldDecoder<R>>({FNB_REQ(R, cycles, read_number)});
      return decode_record(value, "WireDensityProfile", fields);
    }
    default: {
      using R = stitch::DensityCustom;
      static const auto fields =
          std::to_array<FieldDecoder<R>>({FNB_REQ(R, samples, read_number_list)});
      return decode_record(value, "WireDensityProfile", fields);
    }
  }
}

// Only the stitch length and beanRepeats are required. The randomSeed row needs read_seed because
// a double cannot hold every 64-bit value: 18446744073709551615 read through read_number would
// round to 18446744073709551616.
stitch::WireRunningConfig running_config_from_js(const ValueView& value) {
  using R = stitch::WireRunningConfig;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_REQ(R, stitchLengthMm, read_number),
      FNB_REQ(R, beanRepeats, read_integer),
      FNB_OPT(R, passes, read_integer),
      FNB_OPT(R, entryPoint, read_point),
      FNB_OPT(R, exitPoint, read_point),
      FNB_OPT(R, toleranceMm, read_number),
      FNB_OPT(R, minCornerAngleDeg, read_number),
      FNB_OPT(R, randomize, read_bool),
      FNB_OPT(R, randomSeed, read_seed),
      FNB_OPT(R, randomSigma, read_number),
      FNB_OPT(R, anchorVertices, read_integer_list),
      FNB_OPT(R, minStitchLengthMm, read_number),
      FNB_OPT(R, sculpture, sculpture_from_js),
      FNB_OPT(R, backstitch, backstitch_from_js),
      FNB_OPT(R, stemstitch, stemstitch_from_js),
      FNB_OPT(R, handStitch, hand_stitch_from_js),
      FNB_OPT(R, motif, motif_run_from_js),
  });
  return decode_record(value, "WireRunningConfig", fields);
}

// No key is required, so {} is a valid config. What an absent key leaves behind depends on the
// member: zigzagSpacingMm becomes 0 and closed false, while pullCompensationMm stays empty, so
// later code can tell "not given" from zero. Word settings such as splitMethod are stored as sent,
// with no check against a word list at this stage.
stitch::WireSatinConfig satin_config_from_js(const ValueView& value) {
  using R = stitch::WireSatinConfig;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_OPT(R, zigzagSpacingMm, read_number),
      FNB_OPT(R, centerUnderlay, read_bool),
      FNB_OPT(R, contourUnderlay, read_bool),
      FNB_OPT(R, zigzagUnderlay, read_bool),
      FNB_OPT(R, zigzagUnderlaySpacingMm, read_number),
      FNB_OPT(R, zigzagUnderlayInsetMm, read_number),
      FNB_OPT(R, closed, read_bool),
      FNB_OPT(R, pullCompensationMm, read_number),
      FNB_OPT(R, maxStitchLengthMm, read_number),
      FNB_OPT(R, splitMethod, read_string),
      FNB_OPT(R, shortStitchInset, read_number),
      FNB_OPT(R, satinZigzag, read_bool),
      FNB_OPT(R, entryPoint, read_point),
      FNB_OPT(R, exitPoint, read_point),
      FNB_OPT(R, centerUnderlaySpacingMm, read_number),
      FNB_OPT(R, centerUnderlayRepeats, read_integer),
      FNB_OPT(R, contourUnderlaySpacingMm, read_number),
      FNB_OPT(R, contourUnderlayInsetMm, read_number),
      FNB_OPT(R, minStitchLengthMm, read_number),
      FNB_OPT(R, shortStitchDistanceMm, read_number),
      FNB_OPT(R, entryExitStitchLengthMm, read_number),
      FNB_OPT(R, splitStaggers, read_integer),
      FNB_OPT(R, pullCompensationPct, read_number),
      FNB_OPT(R, randomSeed, read_seed),
      FNB_OPT(R, splitJitter, read_number),
      FNB_OPT(R, seamOverlapMm, read_number),
      FNB_OPT(R, densityInsetMm, read_number),
      FNB_OPT(R, minInnerSpacingMm, read_number),
      FNB_OPT(R, spacingMode, read_string),
      FNB_OPT(R, autoSpacingDensity, read_number),
      FNB_OPT(R, underlayMode, read_string),
      FNB_OPT(R, underlayBands, read_string),
      FNB_OPT(R, densityReference, read_string),
      FNB_OPT(R, underlayEndMarginMm, read_number),
      FNB_OPT(R, minEndSpacingMm, read_number),
      FNB_OPT(R, border, read_string),
      FNB_OPT(R, eStitchRuns, read_integer),
      FNB_OPT(R, satinCount, read_integer),
      FNB_OPT(R, raisedLayers, read_integer),
      FNB_OPT(R, jaggedEdge, jagged_edge_from_js),
      FNB_OPT(R, contour, satin_contour_from_js),
      FNB_OPT(R, motifColumn, motif_column_from_js),
      FNB_OPT(R, handStitch, hand_stitch_from_js),
      FNB_OPT(R, flexiSplit, flexi_split_from_js),
      FNB_OPT(R, ends, read_string),
  });
  return decode_record(value, "WireSatinConfig", fields);
}

// Decodes straight into the engine's config. Some keys differ in shape from their namesakes
// elsewhere: backstitch is a word here but a record in the running config, and randomSeed is a
// plain number. Pairs such as staggerOffsets and patternGapMm use read_point, so they must be [a,
// b] arrays of exactly two numbers.
stitch::TatamiConfig tatami_config_from_js(const ValueView& value) {
  using R = stitch::TatamiConfig;
  // Row order does not decide which error is reported. The object's own key order does, so
  // {"rowSpacingMm":"b","angleDeg":"a"} complains about "b" although angleDeg is the first row.
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_REQ(R, angleDeg, read_number),
      FNB_REQ(R, rowSpacingMm, read_number),
      FNB_OPT(R, maxStitchLengthMm, read_number),
      FNB_OPT(R, staggers, read_integer),
      FNB_OPT(R, entryPoint, read_point),
      FNB_OPT(R, exitPoint, read_point),
      FNB_OPT(R, fillUnderlay, read_bool),
      FNB_OPT(R, fillUnderlayRowSpacingMm, read_number),
      FNB_OPT(R, fillUnderlayMaxStitchLengthMm, read_number),
      FNB_OPT(R, fillUnderlayInsetMm, read_number),
      FNB_OPT(R, pullCompensationMm, read_number),
      FNB_OPT(R, tatamiPullCompensationMm, read_number),
      FNB_OPT(R, expandMm, read_number),
      FNB_OPT(R, tatamiPullCompensationPct, read_number),
      FNB_OPT(R, endRowSpacingMm, read_number),
      FNB_OPT(R, skipLast, read_bool),
      FNB_OPT(R, underpath, read_bool),
      FNB_OPT(R, fillUnderlaySkipLast, read_bool),
      FNB_OPT(R, underlayUnderpath, read_bool),
      FNB_OPT(R, minStitchLengthMm, read_number),
      FNB_OPT(R, backstitch, read_string),
      FNB_OPT(R, randomFactor, read_number),
      FNB_OPT(R, randomSeed, read_number),
      FNB_OPT(R, staggerOffsets, read_point),
      FNB_OPT(R, partition, partition_from_js),
      FNB_OPT(R, handStitch, hand_stitch_from_js),
      FNB_OPT(R, fillUnderlayStyle, read_string),
      FNB_OPT(R, fillUnderlayEdgeRun, read_bool),
      FNB_OPT(R, fillUnderlayEdgeRunStitchLengthMm, read_number),
      FNB_OPT(R, pattern, read_string),
      FNB_OPT(R, patternSizeMm, read_number),
      FNB_OPT(R, patternGapMm, read_point),
      FNB_OPT(R, patternPhase, read_point),
      FNB_OPT(R, patternInteriorMm, read_number),
      FNB_OPT(R, patternOrientationDeg, read_number),
      FNB_OPT(R, gradient, gradient_from_js),
  });
  return decode_record(value, "WireTatamiConfig", fields);
}

// Here kind is ordinary text, not a tag: it does not select a table, and a word such as "x"
// passes. The other keys are accepted whatever the kind, so a bad applique is reported even when
// that kind would not use it.
stitch::WireFillStitchConfig fill_stitch_config_from_js(const ValueView& value) {
  using R = stitch::WireFillStitchConfig;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_REQ(R, kind, read_string),
      FNB_OPT(R, run, fill_run_from_js),
      FNB_OPT(R, entryPoint, read_point),
      FNB_OPT(R, exitPoint, read_point),
      FNB_OPT(R, loopSpacingMm, read_number),
      FNB_OPT(R, insetMm, read_number),
      FNB_OPT(R, jitter, read_number),
      FNB_OPT(R, seed, read_number),
      FNB_OPT(R, spacingMm, read_number),
      FNB_OPT(R, sequence, read_string),
      FNB_OPT(R, centre, read_point),
      FNB_OPT(R, holeRadiusMm, read_number),
      FNB_OPT(R, splitLengthMm, read_number),
      FNB_OPT(R, smoothing, read_number),
      FNB_OPT(R, direction, read_string),
      FNB_OPT(R, applique, applique_from_js),
      FNB_OPT(R, motif, motif_fill_from_js),
  });
  return decode_record(value, "WireFillStitchConfig", fields);
}

// Only the cell size is required. The direction word is kept as text and is not checked at this
// point.
stitch::SatinGridOptions satin_grid_options_from_js(const ValueView& value) {
  using R = stitch::SatinGridOptions;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_REQ(R, cellSizeMm, read_number),
      FNB_OPT(R, direction, read_string),
      FNB_OPT(R, bleedMm, read_number),
      FNB_OPT(R, zigzagSpacingMm, read_number),
      FNB_OPT(R, maxTravelMm, read_number),
  });
  return decode_record(value, "WireSatinGridOptions", fields);
}

// Decodes one point the general way. bezier_points_from_js has a bulk path that fills the same
// members without this table, so a key added here must be added there as well, or the result would
// depend on which path ran.
core::BezierPoint bezier_point_from_js(const ValueView& value) {
  using R = core::BezierPoint;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_REQ(R, x, read_number),
      FNB_REQ(R, y, read_number),
      FNB_OPT(R, handleIn, handle_from_js),
      FNB_OPT(R, handleOut, handle_from_js),
      FNB_OPT(R, nodeType, read_string),
  });
  return decode_record(value, "BezierPoint", fields);
}

namespace {
// Contours carry thousands of points, and asking the view for each record's fields costs far
// more than the outline operation itself in the module; a list of plain records is therefore
// read in bulk where the view can, and anything unusual is decoded record by record, which
// gives the same values and the exact failure.
std::vector<core::BezierPoint> bezier_points_from_js(const ValueView& value) {
  // Only plain arrays are tried in bulk. Anything else, including values that are not lists, goes
  // to read_list below, which also produces the error.
  if (value.kind() == ValueKind::Array) {
    const std::size_t n = value.length();
    // Runs before anything sized by n is allocated, so an excessive length is refused before it
    // costs memory.
    check_list_length(n);
    PointRecordColumns columns;
    // False means the view could not read the records in bulk. Whatever it put in columns is
    // dropped, and the list is decoded from the start below.
    if (value.read_point_records(columns)) {
      std::vector<core::BezierPoint> out(n);
      for (std::size_t i = 0; i < n; ++i) {
        // Six numbers per point: x, y, then handleIn x and y, then handleOut x and y. Point 2
        // starts at numbers[12], and its handleOut is numbers[16] and numbers[17].
        const double* c = &columns.numbers[6 * i];
        core::BezierPoint& p = out[i];
        p.x = c[0];
        p.y = c[1];
        // The bit, not the numbers, says whether a handle exists, because the stride of six
        // reserves its slots either way. A handle at (0, 0) therefore stays distinct from no
        // handle.
        if (columns.handles[i] & PointRecordColumns::kHandleIn) p.handleIn = Point{c[2], c[3]};
        if (columns.handles[i] & PointRecordColumns::kHandleOut) p.handleOut = Point{c[4], c[5]};
        // An index into words, with a negative value meaning that the point has no node type. The
        // sign must be tested before the cast, which would turn -1 into a huge index.
        if (const std::int32_t w = columns.node_types[i]; w >= 0) {
          p.nodeType = columns.words[static_cast<std::size_t>(w)];
        }
      }
      return out;
    }
  }
  return read_list<core::BezierPoint>(value, bezier_point_from_js);
}
// Gives the contours row a one-argument reader. Together with contour_from_js and
// bezier_points_from_js it forms the chain from path to contour to point.
std::vector<core::Contour> contours_from_js(const ValueView& value) {
  return read_list<core::Contour>(value, contour_from_js);
}
}  // namespace

// A contour with an empty points list is accepted, but closed must be stated:
// {"id":"c","points":[]} fails with "missing field `closed`".
core::Contour contour_from_js(const ValueView& value) {
  using R = core::Contour;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_REQ(R, id, read_string),
      FNB_REQ(R, points, bezier_points_from_js),
      FNB_REQ(R, closed, read_bool),
  });
  return decode_record(value, "Contour", fields);
}

// The contours key must be there but may be an empty list. The parametric description is read
// independently and is not compared with the contours.
core::CompoundPath compound_path_from_js(const ValueView& value) {
  using R = core::CompoundPath;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_REQ(R, contours, contours_from_js),
      FNB_OPT(R, parametric, parametric_from_js),
  });
  return decode_record(value, "CompoundPath", fields);
}

std::vector<core::CompoundPath> compound_paths_from_js(const ValueView& value) {
  return read_list<core::CompoundPath>(value, compound_path_from_js);
}

// Used for the optional leadConnection key of a block. An unknown word is an error and does not
// fall back to a default, while an absent key leaves the member empty.
stitch::ConnectionType connection_type_from_js(const ValueView& value) {
  static const std::vector<std::string_view> words = {"trim", "jump", "connected"};
  const std::string word = read_string(value);
  if (word == "trim") return stitch::ConnectionType::Trim;
  if (word == "jump") return stitch::ConnectionType::Jump;
  if (word == "connected") return stitch::ConnectionType::Connected;
  throw DecodeError("unknown variant `" + word + "`, expected " + expected_variants(words));
}

// Three engine members have underscored names, so their rows give the camelCase key explicitly. An
// absent id becomes an empty string, whereas an absent leadConnection or threadWeight stays empty
// as an optional.
stitch::EncodableBlock encodable_block_from_js(const ValueView& value) {
  using R = stitch::EncodableBlock;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_OPT(R, id, read_string),
      FNB_REQ(R, color, read_string),
      FNB_REQ(R, vertices, read_number_list),
      FNB_REQ(R, transform, transform_from_js),
      FNB_NAMED(R, "leadConnection", lead_connection, false, connection_type_from_js),
      FNB_NAMED(R, "mergedIds", merged_ids, false, read_string_list),
      FNB_NAMED(R, "threadWeight", thread_weight, false, read_number),
  });
  return decode_record(value, "EncodableBlock", fields);
}

// One bad block fails the whole call, and no partial list is returned.
std::vector<stitch::EncodableBlock> encodable_blocks_from_js(const ValueView& value) {
  return read_list<stitch::EncodableBlock>(value, encodable_block_from_js);
}

// The pes and png rows take the record itself, not a single member, which is how two nested
// objects end up flattened into one options struct: {"pes":{"version":"v6"}} sets pes_version.
stitch::ExportOptions export_options_from_js(const ValueView& value) {
  using R = stitch::ExportOptions;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_OPT(R, placement, placement_from_js),
      FieldDecoder<R>{"pes", false, pes_options_into},
      FieldDecoder<R>{"png", false, png_options_into},
  });
  return decode_record(value, "WireExportOptions", fields);
}

// The caller gets plain thresholds and cannot tell which form was sent: "delicate" yields that
// preset's numbers, and a custom object yields its own five.
stitch::Thresholds fabric_from_js(const ValueView& value) {
  // An untagged choice: a preset word, or { custom: Thresholds }. Any failure inside either
  // form gives the one untagged message.
  const DecodeError mismatch("data did not match any variant of untagged enum WireFabric");
  // A string is settled here and never tried as an object, so an unknown word such as "silk" ends
  // in the mismatch error.
  if (value.kind() == ValueKind::String) {
    const std::string word = value.as_string();
    // The preset names are exactly the wire words.
    if (const auto preset = stitch::fabric_thresholds(word)) return *preset;
    throw mismatch;
  }
  try {
    using R = CustomFabric;
    static const auto fields = std::to_array<FieldDecoder<R>>({
        FNB_REQ(R, custom, thresholds_from_js),
    });
    // The result is returned by value, so it is complete before the temporary record that holds it
    // is destroyed.
    return *decode_record(value, "WireFabric", fields).custom;
  } catch (const DecodeError&) {
    // Replaces the detailed inner message. A custom object without penetration_crit reports the
    // general mismatch, not the missing key.
    throw mismatch;
  }
}

// The fabric key is stored as thresholds, already resolved to numbers. Absent keys keep the
// engine's defaults, for example a format of "dst".
stitch::AnalyzeDensityOptions analyze_density_options_from_js(const ValueView& value) {
  using R = stitch::AnalyzeDensityOptions;
  static const auto fields = std::to_array<FieldDecoder<R>>({
      FNB_NAMED(R, "fabric", thresholds, false, fabric_from_js),
      FNB_OPT(R, encoded, read_bool),
      FNB_OPT(R, format, read_string),
      FNB_OPT(R, maps, read_bool),
      FNB_OPT(R, scale, read_integer),
  });
  return decode_record(value, "AnalyzeDensityOptions", fields);
}

#undef FNB_REQ
#undef FNB_OPT
#undef FNB_FIELD
#undef FNB_NAMED

}  // namespace fennorbeck::web
