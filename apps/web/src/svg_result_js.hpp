// The SvgImportResult record for script: `paths` (each with points, closed, holes and, when
// present, fill and stroke with its outline), originalWidthMm, originalHeightMm and warnings.
// The point lists, the bulk of the record, are built in one call from flat buffers.
#pragma once

#ifdef __EMSCRIPTEN__

#include "embind_glue.hpp"
#include "fennorbeck/core/svg_import.hpp"

namespace fennorbeck::web::js {

val svg_import_result_to_js(const core::SvgImportResult& result);

}  // namespace fennorbeck::web::js

#endif
