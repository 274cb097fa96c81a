// The live view: an XML report shown in the report viewer while it is
// written, refreshed at most every ten seconds and at close.
#include <unistd.h>

#include "runtime/base/dates/clock.h"
#include "runtime/base/report/print_link.h"
#include "runtime/base/report/report_internal.h"
#include "runtime/base/report/style_sheet.h"
#include "runtime/base/report/xml_report.h"

namespace kor {

static constexpr int64_t kRefreshSeconds = 10;

// Rewrites a stale generated style sheet; true when it did.
static bool refresh_style_sheet(report_desc *r) {
  if ((r->flags & RF_CUSTOM_XSL) || !(r->flags & RF_XSL_STALE)) return false;
  if (r->flags & RF_FULL_XML)
    write_full_xsl(r);
  else
    write_basic_xsl(r);
  return true;
}

int report_view_start(report_desc *r) {
  r->view_time = clock_now();
  refresh_style_sheet(r);
  report_flush(r);
  if (report_printing().pageglass_start(r->spool_name, r->pages) < 0) return -1;
  r->view_started = true;
  return 0;
}

int report_view_refresh(report_desc *r, bool force) {
  if (!(r->flags & RF_LIVE_VIEW)) return 0;
  if (!r->view_started) {
    if (r->pages > 1 && report_view_start(r) < 0) {
      r->flags &= ~RF_LIVE_VIEW;
      report_globals().live_view_open = false;  // another report may be shown
      return -1;
    }
    return 0;
  }
  int64_t now = clock_now();
  if (!force && now - r->view_time < kRefreshSeconds) return 0;
  r->view_time = now;
  int changed = (r->flags & RF_CUSTOM_XSL) ? 0 : refresh_style_sheet(r) ? 1 : force ? 1 : 0;
  report_flush(r);
  return report_printing().pageglass_set_pages(r->spool_name, r->pages, changed);
}

int report_view_end(report_desc *r) {
  if (!r->view_started && r->pages > 0) report_view_start(r);
  if (!r->view_started) return -1;
  report_view_refresh(r, true);
  report_printing().pageglass_end(r->spool_name);
  r->view_started = false;
  if (r->flags & RF_SCREEN) {
    std::string xsl = style_sheet_path(r->spool_name);
    unlink(r->spool_name.c_str());
    unlink(xsl.c_str());
    r->spool_name.clear();
  }
  return 0;
}

}  // namespace kor
