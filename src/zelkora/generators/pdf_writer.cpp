/*
 * Renders report content as a PDF through libharu, or reports PDF output as unsupported when the
 * build lacks it. write_pdf drives a PdfReport section by section, in the same order as the
 * Markdown and HTML renderers. Every heading, paragraph, table row and diagram moves one shared
 * vertical cursor down the current page, and a new A4 page starts whenever the next piece would
 * fall below the bottom margin. libharu errors are not thrown where they occur; a callback records
 * them and save raises them, so save has to be the last call. wrap_cell exists in both builds.
 */
#include "zelkora/generators/pdf_writer.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/text.h"

#if ORVANE_HAVE_HPDF
#include "zelkora/generators/libharu.h"
#endif

namespace orvane::zelkora {

// Trace with width 4 and "aa bbbbbbb c": "aa" stands alone because 2+1+7 exceeds 4. The long word
// is cut into "bbbb" and "bbb" remains, and "c" cannot join it (3+1+1 = 5), so the result is aa,
// bbbb, bbb, c.
std::vector<std::string> wrap_cell(const std::string& text, std::size_t width) {
  // A width of 0 would never shorten an over-long word in the cutting loop below, so it is raised
  // to 1.
  width = std::max<std::size_t>(width, 1);
  std::vector<std::string> lines;
  std::string current;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    if (!current.empty() && current.size() + 1 + word.size() <= width) {
      current += " " + word;
      continue;
    }
    if (!current.empty()) lines.push_back(std::move(current));
    current.clear();
    while (word.size() > width) {
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    current = std::move(word);
  }
  // Empty or all-space text still yields one empty line, so every cell occupies at least one line
  // of its row.
  if (!current.empty() || lines.empty()) lines.push_back(std::move(current));
  return lines;
}

#if ORVANE_HAVE_HPDF
namespace {

// The standard PDF fonts speak WinAnsi; Latin-1 passes, everything else becomes "?".
std::string latin1(const std::string& utf8) {
  std::string out;
  // Decodes UTF-8 by its lead byte. "é" arrives as C3 A9: the lead byte contributes 0x03, and the
  // continuation byte adds 0x29 after a 6-bit shift, so cp is 0xE9 and the single byte 0xE9 is
  // written.
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    unsigned cp = c;
    std::size_t len = 1;
    if (c >= 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else if (c >= 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xC0) {
      len = 2;
      cp = c & 0x1F;
    }
    // Continuation bytes past the end of the string are not read; i still advances by the full
    // length, which ends the loop.
    for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    // Two code points are spelled out in ASCII. Control characters other than newline and tab, and
    // anything above 0xFF, become "?".
    if (cp == 0x2192)
      out += "->";
    else if (cp == 0x2022)
      out += "*";
    else if (cp >= 0x20 && cp < 0x7F)
      out += static_cast<char>(cp);
    else if (cp >= 0xA0 && cp <= 0xFF)
      out += static_cast<char>(cp);
    else if (cp == '\n' || cp == '\t')
      out += ' ';
    else
      out += '?';
  }
  return out;
}

// Holds the first libharu error, filled in by on_error through the user-data pointer given to
// HPDF_New.
struct ErrorState {
  HPDF_STATUS code = 0;
  HPDF_STATUS detail = 0;
};

// Later errors are ignored, so save names the first failure even when subsequent calls fail too.
void on_error(HPDF_STATUS code, HPDF_STATUS detail, void* data) {
  auto* state = static_cast<ErrorState*>(data);
  if (state->code == 0) {
    state->code = code;
    state->detail = detail;
  }
}

class PdfReport {
 public:
  // The fonts are the standard Helvetica and Courier faces in WinAnsi encoding, which is why every
  // text passes through latin1 before drawing. The first page is opened here so that page_ is set
  // before any drawing method runs.
  PdfReport() : hpdf_(libharu()), doc_(hpdf_.HPDF_New(on_error, &errors_)) {
    if (!doc_) throw Error("cannot create the PDF document");
    hpdf_.HPDF_SetCompressionMode(doc_, HPDF_COMP_ALL);
    regular_ = hpdf_.HPDF_GetFont(doc_, "Helvetica", "WinAnsiEncoding");
    bold_ = hpdf_.HPDF_GetFont(doc_, "Helvetica-Bold", "WinAnsiEncoding");
    mono_ = hpdf_.HPDF_GetFont(doc_, "Courier", "WinAnsiEncoding");
    new_page();
  }
  ~PdfReport() { hpdf_.HPDF_Free(doc_); }
  // Copying is removed because each object frees its document in the destructor.
  PdfReport(const PdfReport&) = delete;
  PdfReport& operator=(const PdfReport&) = delete;

  void heading(const std::string& text, double size) {
    // Asks for 1.8 times the size first, so a heading near the page foot moves to the next page.
    // For size 14 it then drops 8.4 pt here, 18.2 pt in line and 7 pt after, 33.6 pt in all.
    space(size * 1.8);
    y_ -= size * 0.6;
    line(bold_, size, latin1(text), kLeft);
    y_ -= size * 0.5;
  }

  void paragraph(const std::string& text, double size = 10) {
    std::string rest = latin1(text);
    // The font is set before measuring because MeasureText works with the page's current font.
    hpdf_.HPDF_Page_SetFontAndSize(page_, regular_, size);
    while (!rest.empty()) {
      HPDF_REAL used = 0;
      // First asks how many bytes fit in the width breaking only between words. A single word
      // wider than the line gives 0, so the second call cuts it mid-word, and forcing 1 keeps the
      // loop moving even for one too-wide character. Trimming removes the space left at each
      // break.
      HPDF_UINT fit = hpdf_.HPDF_Page_MeasureText(page_, rest.c_str(), kWidth, HPDF_TRUE, &used);
      if (fit == 0) fit = hpdf_.HPDF_Page_MeasureText(page_, rest.c_str(), kWidth, HPDF_FALSE, &used);
      if (fit == 0) fit = 1;
      line(regular_, size, text::trim(rest.substr(0, fit)), kLeft);
      rest = text::trim(rest.substr(std::min<std::size_t>(fit, rest.size())));
    }
    y_ -= size * 0.4;
  }

  void table(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows) {
    constexpr double size = 7.5;
    // The budget is counted in characters, since Courier glyphs are 0.6 em wide. 515 / 4.5 gives
    // 114, less one separating space per column: 107 for seven columns.
    const std::size_t max_chars = static_cast<std::size_t>(kWidth / (size * 0.6)) - headers.size();
    std::vector<std::size_t> widths;
    for (std::size_t c = 0; c < headers.size(); ++c) {
      std::size_t w = latin1(headers[c]).size();
      for (const auto& row : rows)
        if (c < row.size()) w = std::max(w, latin1(row[c]).size());
      // Each column starts as wide as its longest cell in bytes, capped at 40.
      widths.push_back(std::min<std::size_t>(w, 40));
    }
    auto total = [&] {
      std::size_t t = 0;
      for (auto w : widths) t += w;
      return t;
    };
    // Narrows the widest column one character at a time until the row fits. Once the widest is 4
    // or less it stops, and the table is laid out at those widths.
    while (total() > max_chars) {
      auto widest = std::max_element(widths.begin(), widths.end());
      if (*widest <= 4) break;
      --*widest;
    }
    // A row takes as many lines as its tallest cell; each cell wraps inside its own column.
    auto render = [&](const std::vector<std::string>& cells, HPDF_Font font) {
      std::vector<std::vector<std::string>> wrapped;
      std::size_t height = 1;
      for (std::size_t c = 0; c < widths.size(); ++c) {
        wrapped.push_back(wrap_cell(c < cells.size() ? latin1(cells[c]) : "", widths[c]));
        height = std::max(height, wrapped.back().size());
      }
      for (std::size_t l = 0; l < height; ++l) {
        std::string out;
        for (std::size_t c = 0; c < widths.size(); ++c) {
          const std::string piece = l < wrapped[c].size() ? wrapped[c][l] : "";
          // Pads every piece to its column width plus one separator space; pieces from wrap_cell
          // are never longer than that width.
          out += piece + std::string(widths[c] - piece.size() + 1, ' ');
        }
        line(font, size, out, kLeft);
      }
    };
    HPDF_Font header_font = hpdf_.HPDF_GetFont(doc_, "Courier-Bold", "WinAnsiEncoding");
    render(headers, header_font);
    for (const auto& row : rows) render(row, mono_);
    // Leaves a gap of one line height below the table.
    y_ -= size;
  }

  void diagram(const ReportContent& content) {
    const DiagramLayout layout = layout_dependency_diagram(content);
    // Only ever shrinks: a layout of 515 pt or less keeps scale 1, and one of 1030 pt is drawn at
    // 0.5.
    const double scale = std::min(1.0, kWidth / layout.width);
    const double height = layout.height * scale;
    // The whole diagram stays on one page, which is started afresh when the scaled height does not
    // fit below the cursor.
    if (y_ - height < kBottom) new_page();
    const double top = y_;
    auto px = [&](double x) { return kLeft + x * scale; };
    // Layout coordinates grow downwards from the top-left and PDF ones grow upwards, so y is
    // measured down from the cursor.
    auto py = [&](double y) { return top - y * scale; };
    const double w = DiagramLayout::node_width * scale, h = DiagramLayout::node_height * scale;
    hpdf_.HPDF_Page_SetLineWidth(page_, 0.8);
    hpdf_.HPDF_Page_SetRGBStroke(page_, 0.28f, 0.33f, 0.41f);
    for (const auto& e : layout.edges) {
      hpdf_.HPDF_Page_MoveTo(page_, px(e.x1), py(e.y1));
      if (e.straight())
        hpdf_.HPDF_Page_LineTo(page_, px(e.x2), py(e.y2));
      else
        hpdf_.HPDF_Page_CurveTo(page_, px(e.cx1), py(e.cy1), px(e.cx2), py(e.cy2), px(e.x2), py(e.y2));
      hpdf_.HPDF_Page_Stroke(page_);
      // The arrowhead points along the arrow's last direction: from its start on a straight
      // arrow, from the second control point on a curve.
      const double tip_x = px(e.x2), tip_y = py(e.y2);
      double dx = tip_x - (e.straight() ? px(e.x1) : px(e.cx2));
      double dy = tip_y - (e.straight() ? py(e.y1) : py(e.cy2));
      const double length = std::hypot(dx, dy);
      // A zero-length last segment has no direction and gets no arrowhead.
      if (length > 0) {
        dx /= length;
        dy /= length;
        // With the direction normalised, the head's base sits 6 pt back from the tip, and its two
        // corners lie 3 pt to either side along the perpendicular (-dy, dx).
        const double base_x = tip_x - dx * 6, base_y = tip_y - dy * 6;
        hpdf_.HPDF_Page_SetRGBFill(page_, 0.28f, 0.33f, 0.41f);
        hpdf_.HPDF_Page_MoveTo(page_, tip_x, tip_y);
        hpdf_.HPDF_Page_LineTo(page_, base_x - dy * 3, base_y + dx * 3);
        hpdf_.HPDF_Page_LineTo(page_, base_x + dy * 3, base_y - dx * 3);
        hpdf_.HPDF_Page_ClosePath(page_);
        hpdf_.HPDF_Page_Fill(page_);
      }
    }
    hpdf_.HPDF_Page_SetRGBStroke(page_, 0.01f, 0.41f, 0.63f);
    // Boxes are painted after all edges, so their fill covers any line parts beneath them.
    for (const auto& node : layout.nodes) {
      hpdf_.HPDF_Page_SetRGBFill(page_, 0.88f, 0.95f, 1.0f);
      // Rectangle takes the lower-left corner, hence the node's top minus its height.
      hpdf_.HPDF_Page_Rectangle(page_, px(node.x), py(node.y) - h, w, h);
      hpdf_.HPDF_Page_FillStroke(page_);
      hpdf_.HPDF_Page_SetRGBFill(page_, 0.05f, 0.29f, 0.43f);
      const std::string label = latin1(node.label);
      // Label size follows the scale but never drops below 5 pt. The baseline sits a third of the
      // size below the box's middle so the text looks centred.
      const double size = std::max(5.0, 10.0 * scale);
      hpdf_.HPDF_Page_SetFontAndSize(page_, regular_, size);
      const double tw = hpdf_.HPDF_Page_TextWidth(page_, label.c_str());
      hpdf_.HPDF_Page_BeginText(page_);
      hpdf_.HPDF_Page_TextOut(page_, px(node.x) + (w - tw) / 2, py(node.y) - h / 2 - size / 3, label.c_str());
      hpdf_.HPDF_Page_EndText(page_);
    }
    // Fill goes back to black because later text is drawn in the fill colour.
    hpdf_.HPDF_Page_SetRGBFill(page_, 0, 0, 0);
    // The cursor moves below the diagram, with a 12 pt gap.
    y_ = top - height - 12;
  }

  void save(const std::filesystem::path& path) {
    // Saving is skipped after an earlier error; the second test catches an error raised by the
    // save itself.
    if (errors_.code == 0) hpdf_.HPDF_SaveToFile(doc_, path.c_str());
    if (errors_.code != 0) {
      throw file_error(path.string(), "cannot write the PDF (libharu error 0x" + to_hex(errors_.code) +
                                          ", detail " + std::to_string(errors_.detail) + ")");
    }
  }

 private:
  // A4 portrait is 595 by 842 pt. The 40 pt left margin plus 515 pt of text width leaves 40 pt on
  // the right, and text starts 42 pt below the top and stops 50 pt above the bottom.
  static constexpr double kLeft = 40, kTop = 800, kBottom = 50, kWidth = 515;

  static std::string to_hex(unsigned long v) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    do {
      // Builds digits from the lowest nibble, inserting each at the front; the do-while makes 0
      // print as "0".
      out.insert(out.begin(), digits[v & 0xF]);
      v >>= 4;
    } while (v);
    return out;
  }

  void new_page() {
    page_ = hpdf_.HPDF_AddPage(doc_);
    hpdf_.HPDF_Page_SetSize(page_, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
    y_ = kTop;
  }

  void space(double needed) {
    if (y_ - needed < kBottom) new_page();
  }

  void line(HPDF_Font font, double size, const std::string& text, double x) {
    // Tests for a step of 1.4 times the size but moves 1.3 times. y_ then holds the baseline of
    // the new line.
    space(size * 1.4);
    y_ -= size * 1.3;
    hpdf_.HPDF_Page_SetFontAndSize(page_, font, size);
    hpdf_.HPDF_Page_BeginText(page_);
    hpdf_.HPDF_Page_TextOut(page_, x, y_, text.c_str());
    hpdf_.HPDF_Page_EndText(page_);
  }

  // Member order matters here: hpdf_ and errors_ are initialised before doc_, whose initialiser
  // calls through hpdf_ and passes &errors_ to the callback.
  const LibharuFunctions& hpdf_;
  ErrorState errors_;
  HPDF_Doc doc_;
  HPDF_Page page_ = nullptr;
  HPDF_Font regular_ = nullptr, bold_ = nullptr, mono_ = nullptr;
  // Baseline of the last line drawn, in points from the page bottom.
  double y_ = kTop;
};

// Same seven columns, in the same order, as the service rows built by build_report_content; the
// PDF header reads "LOC" where Markdown and HTML read "Size (LOC)".
const std::vector<std::string> kServiceHeaders{"Service",      "Type",   "LOC",      "Confidence",
                                               "Dependencies", "Tables", "Endpoints"};
// Only the first four phase columns; each phase description is printed as a paragraph after the
// table.
const std::vector<std::string> kPhaseHeaders{"Phase", "Services", "Weeks", "Risk"};

}  // namespace

bool pdf_supported() { return libharu_library().available(); }

void write_pdf(const ReportContent& c, const std::filesystem::path& path) {
  PdfReport pdf;
  pdf.heading("Zelkora Decomposition Report", 20);
  pdf.paragraph("Generated " + c.generated_at + ".", 9);
  pdf.heading("Executive Summary", 14);
  pdf.paragraph(c.overview);
  std::vector<std::vector<std::string>> summary;
  for (const auto& [label, value] : c.summary) summary.push_back({label, value});
  pdf.table({"Metric", "Value"}, summary);
  pdf.heading("Services", 14);
  if (c.services.empty())
    pdf.paragraph("The plan proposes no services.");
  else
    pdf.table(kServiceHeaders, c.services);
  pdf.heading("Dependency Diagram", 14);
  // The diagram is drawn even without services or edges, and the note follows it when no service
  // calls another.
  pdf.diagram(c);
  if (c.edges.empty()) pdf.paragraph("No service calls another service of the plan.");
  pdf.heading("Migration Roadmap", 14);
  if (c.phases.empty()) {
    pdf.paragraph("The plan has no migration phases.");
  } else {
    std::vector<std::vector<std::string>> rows;
    // Each phase row holds name, services, weeks, risk and description in that order; the fifth
    // cell is left out of the table.
    for (const auto& p : c.phases) rows.push_back({p[0], p[1], p[2], p[3]});
    pdf.table(kPhaseHeaders, rows);
    for (const auto& p : c.phases) pdf.paragraph(p[0] + ": " + p[4], 9);
  }
  if (c.include_costs) {
    pdf.heading("Cost Estimates", 14);
    if (c.costs.available) {
      pdf.table(cost_table_headers(), cost_table_rows(c.costs));
      pdf.paragraph("About $" + c.costs.annual_total + " a year.");
    }
    // Cost notes are printed even when no estimate is available.
    for (const auto& note : c.costs.notes) pdf.paragraph(note, 9);
  }
  if (c.include_risks) {
    pdf.heading("Risk Assessment", 14);
    auto section = [&pdf](const char* title, const std::vector<std::string>& items) {
      pdf.heading(title, 11);
      if (items.empty()) pdf.paragraph("None.", 9);
      for (const auto& item : items) pdf.paragraph("- " + item, 9);
    };
    section("Errors", c.findings.errors);
    section("Warnings", c.findings.warnings);
    section("Notes", c.findings.info);
    section("Higher-risk phases", c.phase_risks);
    section("Recommendations", c.findings.recommendations);
  }
  pdf.save(path);
}

#else

// Without libharu both functions still exist, so callers can test pdf_supported first; write_pdf
// then only throws.
bool pdf_supported() { return false; }

void write_pdf(const ReportContent&, const std::filesystem::path&) {
  throw Error(
      "PDF output is not built into this orvane (it needs libharu, Debian package libhpdf-dev); "
      "use --format markdown or --format html");
}

#endif

}  // namespace orvane::zelkora
