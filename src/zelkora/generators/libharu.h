#pragma once
/// libharu, loaded when the first PDF report is written rather than at start-up: it brings libpng
/// and zlib with it, and every other command would pay for loading all three.
#include <hpdf.h>

#include "core/shared_library.h"

namespace orvane::zelkora {

// clang-format off
#define ORVANE_LIBHARU_FUNCTIONS(X) \
  X(HPDF_New) \
  X(HPDF_Free) \
  X(HPDF_SetCompressionMode) \
  X(HPDF_GetFont) \
  X(HPDF_AddPage) \
  X(HPDF_SaveToFile) \
  X(HPDF_Page_SetSize) \
  X(HPDF_Page_SetFontAndSize) \
  X(HPDF_Page_BeginText) \
  X(HPDF_Page_TextOut) \
  X(HPDF_Page_EndText) \
  X(HPDF_Page_MeasureText) \
  X(HPDF_Page_TextWidth) \
  X(HPDF_Page_SetLineWidth) \
  X(HPDF_Page_SetRGBStroke) \
  X(HPDF_Page_SetRGBFill) \
  X(HPDF_Page_MoveTo) \
  X(HPDF_Page_LineTo) \
  X(HPDF_Page_CurveTo) \
  X(HPDF_Page_ClosePath) \
  X(HPDF_Page_Rectangle) \
  X(HPDF_Page_Stroke) \
  X(HPDF_Page_Fill) \
  X(HPDF_Page_FillStroke)
// clang-format on

/// The libharu functions the PDF writer calls, one slot per function under its own name.
struct LibharuFunctions {
  ORVANE_LIBHARU_FUNCTIONS(ORVANE_LIBRARY_SLOT)
};

/// The library itself, for asking whether it can be opened without failing.
SharedLibrary& libharu_library();

/// libharu's functions, the library opened on the first call. Throws Error naming libharu when it
/// cannot be loaded.
const LibharuFunctions& libharu();

}  // namespace orvane::zelkora
