// Typed forms of the records the front end hands to the engine. Field names are the wire names.
// std::optional marks a field that may be absent; a plain member with an initialiser is a field
// whose absence means that value. Units are as the names say (Mm millimetres, Deg degrees, Pct
// percent); the consumer converts to tenths of a millimetre.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fennorbeck/core/types.hpp"

namespace fennorbeck::web {

using core::Point;

// --- Running stitch -----------------------------------------------------------------------

struct WireMotifRun {
  // A plain string starts empty, so at this level a name that was never filled in looks the same
  // as an empty one. The optional fields below do keep that difference.
  std::string name;
  std::optional<double> sizeMm, gapMm;
  std::optional<bool> mirror, omitFirst, omitLast, fit;
};

// Two lengths, each with its own count. The counts are unsigned 32-bit, the same type read_integer
// returns.
struct WireSculptureRun {
  double aMm = 0, bMm = 0;
  std::uint32_t aCount = 0, bCount = 0;
};

struct WireBackstitchRun {
  std::uint32_t strokes = 0;
  double thicknessMm = 0;
  // A quarter is 0.25 here, not 25.
  double overlap = 0;  // a fraction, not a percentage
};

struct WireStemstitch {
  double thicknessMm = 0, spacingMm = 0, overlap = 0;
  std::uint32_t strokes = 0;
};

// Shared by the running, satin, tatami and fill run records, so a change to a field here changes
// all four.
struct WireHandStitch {
  std::uint32_t length = 0, angle = 0, count = 0, random = 0;  // levels and counts
  // A double holds whole seeds exactly only up to 2^53; 2^53 + 1 would be rounded to 2^53. The
  // randomSeed of the running and satin records is a 64-bit integer and has no such limit.
  double seed = 0;
};

struct WireRunningConfig {
  double stitchLengthMm = 0;
  std::uint32_t beanRepeats = 0;
  // Being optional keeps an absent value apart from an explicit 0, which the plain beanRepeats
  // above cannot do.
  std::optional<std::uint32_t> passes;
  std::optional<Point> entryPoint, exitPoint;
  std::optional<double> toleranceMm;
  std::optional<double> minCornerAngleDeg;
  std::optional<bool> randomize;
  // Has the type read_seed returns, so a seed above 2^53 handed over as a BigInt fits without
  // rounding. Seed 0 is a real value, distinct from no seed.
  std::optional<std::uint64_t> randomSeed;
  std::optional<double> randomSigma;
  // Has three states: absent, present but empty, and filled. Test the optional before looking at
  // the vector.
  std::optional<std::vector<std::uint32_t>> anchorVertices;
  std::optional<double> minStitchLengthMm;
  // This and the next four members are independent optionals. The type does not stop several from
  // being set at once, so any precedence among them is up to the consumer.
  std::optional<WireSculptureRun> sculpture;
  std::optional<WireBackstitchRun> backstitch;
  std::optional<WireStemstitch> stemstitch;
  std::optional<WireHandStitch> handStitch;
  std::optional<WireMotifRun> motif;
};

// --- Satin --------------------------------------------------------------------------------

struct WireJaggedEdge {
  // Words such as this are kept as text, so the type itself does not limit which ones can appear.
  std::string side;
  std::optional<std::uint32_t> roughness;
  double rangeMm = 0;
  std::optional<double> seed;
};

// A group of satin settings, not the geometric core::Contour. Since each field is optional, a
// present but empty record is possible and differs from having no contour record.
struct WireContour {
  std::optional<double> spacingMm, stitchLengthMm, offsetFraction, chordGapMm;
  std::optional<bool> evenDensity;
};

struct WireMotifColumn {
  std::optional<std::string> name, sizing;
  // Size and spacing each exist as a percentage and in millimetres, and both forms can be present
  // together. Code that reads one must not assume the other is absent.
  std::optional<double> sizeXPct, spacingPct, sizeXMm, spacingMm;
  std::optional<bool> mirror, fit;
  std::optional<double> runStitchLengthMm;
};

struct WireFlexiSplit {
  std::string pattern;
  std::optional<std::string> layout;
  // The two offsets have no unit suffix, unlike the spacings beside them, so they are not marked
  // as millimetres.
  std::optional<double> sizeXMm, sizeYMm, indentMm, columnSpacingMm, columnOffset, rowSpacingMm,
      rowOffset;
};

struct WireSatinConfig {
  double zigzagSpacingMm = 0;
  // The three underlay switches are separate flags, so any combination can be on, and an absent
  // one is off.
  bool centerUnderlay = false;
  bool contourUnderlay = false;
  bool zigzagUnderlay = false;
  // The underlay measures do not depend on the switch above: they can be present while
  // zigzagUnderlay is false.
  std::optional<double> zigzagUnderlaySpacingMm, zigzagUnderlayInsetMm;
  bool closed = false;
  std::optional<double> pullCompensationMm, maxStitchLengthMm;
  std::optional<std::string> splitMethod;
  std::optional<double> shortStitchInset;
  std::optional<bool> satinZigzag;
  std::optional<Point> entryPoint, exitPoint;
  std::optional<double> centerUnderlaySpacingMm;
  std::optional<std::uint32_t> centerUnderlayRepeats;
  std::optional<double> contourUnderlaySpacingMm, contourUnderlayInsetMm, minStitchLengthMm,
      shortStitchDistanceMm, entryExitStitchLengthMm;
  std::optional<std::uint32_t> splitStaggers;
  // Separate from pullCompensationMm above; both can be present in one record.
  std::optional<double> pullCompensationPct;
  std::optional<std::uint64_t> randomSeed;
  std::optional<double> splitJitter, seamOverlapMm, densityInsetMm, minInnerSpacingMm;
  std::optional<std::string> spacingMode;
  std::optional<double> autoSpacingDensity;
  std::optional<std::string> underlayMode, underlayBands, densityReference;
  std::optional<double> underlayEndMarginMm, minEndSpacingMm;
  std::optional<std::string> border;
  std::optional<std::uint32_t> eStitchRuns, satinCount, raisedLayers;
  std::optional<WireJaggedEdge> jaggedEdge;
  std::optional<WireContour> contour;
  std::optional<WireMotifColumn> motifColumn;
  std::optional<WireHandStitch> handStitch;
  std::optional<WireFlexiSplit> flexiSplit;
  std::optional<std::string> ends;
};

// --- Tatami and gradient -----------------------------------------------------------------

struct WirePartitionLine {
  // Kept as text because each digit and its position count: "007" is three digits, while a number
  // would reduce it to 7.
  std::string sequence;  // a run of digits 0 to 7
  double angleDeg = 0;
};

// The empty structs are shapes without parameters. Each needs its own type so that the variant can
// tell them apart, and as the first alternative this one is what a default-constructed profile
// holds.
struct DensityLinear {};
struct DensityExponential {
  double exponent = 0;
};
struct DensityConvex {};
struct DensityWave {
  // A double, so a part cycle such as 1.5 can be expressed.
  double cycles = 0;
};
struct DensityCustom {
  std::vector<double> samples;
};
using WireDensityProfile =
    std::variant<DensityLinear, DensityExponential, DensityConvex, DensityWave, DensityCustom>;

struct WireTatamiGradient {
  double denseMm = 0, openMm = 0;
  bool reverse = false;
  // An absent profile is not the same as DensityLinear at this level; the optional leaves that
  // choice to the consumer.
  std::optional<WireDensityProfile> profile;
  bool underlay = false;
  std::optional<double> underlayRowSpacingMm, underlayAngleOffsetDeg, underlayInsetMm,
      underlayCoverSpacingMm;
};

struct WireTatamiConfig {
  double angleDeg = 0;
  double rowSpacingMm = 0;
  std::optional<double> maxStitchLengthMm;
  std::optional<std::uint32_t> staggers;
  std::optional<Point> entryPoint, exitPoint;
  std::optional<bool> fillUnderlay;
  std::optional<double> fillUnderlayRowSpacingMm, fillUnderlayMaxStitchLengthMm,
      fillUnderlayInsetMm, pullCompensationMm, tatamiPullCompensationMm, expandMm,
      tatamiPullCompensationPct, endRowSpacingMm;
  std::optional<bool> skipLast, underpath, fillUnderlaySkipLast, underlayUnderpath;
  std::optional<double> minStitchLengthMm;
  std::optional<std::string> backstitch;
  std::optional<double> randomFactor;  // 0..1
  // A double here, unlike the 64-bit randomSeed of the running and satin records, so the two
  // cannot be swapped without a conversion.
  std::optional<double> randomSeed;
  // Point serves only as a pair of numbers here, not as a position, so moving or scaling the
  // design must leave it alone.
  std::optional<Point> staggerOffsets;  // fractions of the row
  std::optional<WirePartitionLine> partition;
  std::optional<WireHandStitch> handStitch;
  std::optional<std::string> fillUnderlayStyle;
  std::optional<bool> fillUnderlayEdgeRun;
  std::optional<double> fillUnderlayEdgeRunStitchLengthMm;
  std::optional<std::string> pattern;
  std::optional<double> patternSizeMm;
  std::optional<Point> patternGapMm, patternPhase;
  std::optional<double> patternInteriorMm, patternOrientationDeg;
  std::optional<WireTatamiGradient> gradient;
};

// --- Fill family and applique --------------------------------------------------------------

struct WireFillRun {
  // Stitch length and bean repeats are optional here although WireRunningConfig has them as plain
  // members, so a fill can tell "not given" from 0.
  std::optional<double> stitchLengthMm;
  std::optional<std::uint32_t> beanRepeats;
  std::optional<WireSculptureRun> sculpture;
  std::optional<WireBackstitchRun> backstitch;
  std::optional<WireStemstitch> stemstitch;
  std::optional<WireHandStitch> handStitch;
};

struct WireMotifFill {
  std::optional<std::string> name;
  std::optional<double> sizeMm, columnSpacingMm, rowSpacingMm, rowOffsetMm, rotationDeg;
  std::optional<bool> scaleToGrid;
  std::optional<std::string> atEdge;
};

// Flat x, y pairs; handles are absolute positions.
struct WireBezierRing {
  // Pair i sits at indices 2i and 2i + 1, so anchor 3 is at 6 and 7. Because handles are absolute,
  // moving a ring means shifting all three arrays by the same amount.
  std::vector<double> anchors, handlesOut, handlesIn;
};

struct WireApplique {
  std::optional<bool> preCut;
  std::optional<double> guideOffsetMm;
  std::optional<std::string> tack;
  std::optional<double> tackWidthMm, tackSpacingMm;
  std::optional<std::string> cover;
  std::optional<double> coverWidthMm, coverSpacingMm, coverOffsetMm;
  std::optional<std::string> cornerMethod;
  // An absent list and an empty list of rings are different states.
  std::optional<std::vector<WireBezierRing>> rings;
};

struct WireFillStitchConfig {
  // The one member that is not optional. The options below form a flat set, and nothing in the
  // type ties an option to a kind.
  std::string kind;
  std::optional<WireFillRun> run;
  std::optional<Point> entryPoint, exitPoint;
  std::optional<double> loopSpacingMm, insetMm, jitter, seed, spacingMm;
  std::optional<std::string> sequence;
  std::optional<Point> centre;
  std::optional<double> holeRadiusMm, splitLengthMm, smoothing;
  std::optional<std::string> direction;
  std::optional<WireApplique> applique;
  std::optional<WireMotifFill> motif;
};

// --- Grids, export options, density analysis ---------------------------------------------------

struct WireSatinGridOptions {
  double cellSizeMm = 0;
  std::optional<std::string> direction;
  std::optional<double> bleedMm, zigzagSpacingMm, maxTravelMm;
};

enum class Placement : std::uint8_t { Preserve, CenterDesign };
enum class PesVersion : std::uint8_t { V1, V6 };

struct WirePesOptions {
  // Optional inside an optional: a `pes` record without a version differs from no `pes` record.
  std::optional<PesVersion> version;
};

struct WirePngOptions {
  std::optional<std::uint32_t> thickness;
};

struct WireExportOptions {
  std::optional<Placement> placement;
  std::optional<WirePesOptions> pes;
  std::optional<WirePngOptions> png;
};

struct Thresholds {
  // These keys are snake_case on the wire, unlike the camelCase of most records above, so renaming
  // them to match would break the format.
  double coverage_warn = 0, coverage_crit = 0, coverage_floor = 0, penetration_warn = 0,
         penetration_crit = 0;
};

// Standard has the value 0 and the preset is the first alternative of WireFabric, so a
// default-constructed WireFabric means Standard.
enum class FabricPreset : std::uint8_t { Standard, Stable, Delicate, NonWoven };
using WireFabric = std::variant<FabricPreset, Thresholds>;

struct AnalyzeDensityOptions {
  std::optional<WireFabric> fabric;
  // Starts as true, as maps does below: leaving the field out keeps it on, and only an explicit
  // false turns it off.
  bool encoded = true;
  std::optional<std::string> format;
  bool maps = true;
  std::optional<std::uint32_t> scale;
};

}  // namespace fennorbeck::web
