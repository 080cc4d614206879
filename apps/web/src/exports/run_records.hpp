#pragma once
// Conversions of the running-line sub-records that several stitch exports share, from their
// decoded wire form to the generators' own records.
#include "fennorbeck/stitch/generators/running.hpp"
#include "fennorbeck/web/wire_decoders.hpp"

// In the records' own namespace so that argument-dependent lookup finds them past the
// converters each export file keeps for its own records.
namespace fennorbeck::web {

inline stitch::WireHandStitch convert(const WireHandStitch& w) {
  return {w.length, w.angle, w.count, w.random, w.seed};
}
inline stitch::WireSculptureRun convert(const WireSculptureRun& w) {
  return {w.aMm, w.bMm, w.aCount, w.bCount};
}
inline stitch::WireBackstitchRun convert(const WireBackstitchRun& w) {
  return {w.strokes, w.thicknessMm, w.overlap};
}
inline stitch::WireStemstitch convert(const WireStemstitch& w) {
  return {w.thicknessMm, w.spacingMm, w.overlap, w.strokes};
}

}  // namespace fennorbeck::web
