// The capability names of lib/printcap and lib/printers, and where each
// value goes in the printer entry.
#include "runtime/base/print/printcap.h"

namespace kor {

using E = printer_entry;

// Ties each capability name to the printer_entry member that receives its value, so the reader
// needs no code per capability. Each macro builds one kind of row, filling the member pointer that
// kind uses and leaving the other null. find_row takes the first row whose name matches exactly,
// case included, so every accepted spelling needs a row of its own.
#define CTRL(n, m) {n, CAP_CONTROL, &E::m, nullptr, -1}
#define PLAIN(n, m) {n, CAP_PLAIN, &E::m, nullptr, -1}
#define NUM(n, m) {n, CAP_NUMBER, nullptr, &E::m, -1}
#define FLAG(n, m) {n, CAP_FLAG, nullptr, &E::m, -1}
// Both pointers are null and the index alone picks the slot: FONT(3) makes the name "font3" and
// the index 3.
#define FONT(i) {"font" #i, CAP_CONTROL, nullptr, nullptr, i}

// Rows may share a member, as "lf" and "nl" do; if an entry gives both, the one read later stays.
const capability printcap_table[] = {
    CTRL("is1", is1),         CTRL("rs1", rs1),          CTRL("form", form_length),
    CTRL("ff", ff),           CTRL("lf", lf),            CTRL("nl", lf),
    CTRL("sgr", sgr),         CTRL("sgr0", sgr0),        CTRL("acs", acs),
    CTRL("und", und),         CTRL("und0", und0),        CTRL("bold", bold),
    CTRL("bold0", bold0),     CTRL("dim", dim),          CTRL("dim0", dim0),
    CTRL("italic", italic),   CTRL("italic0", italic0),  CTRL("sub", sub),
    CTRL("sub0", sub0),       CTRL("super", super),      CTRL("super0", super0),
    CTRL("altchar", altchar), CTRL("altchar0", altchar0),
    FONT(0),  FONT(1),  FONT(2),  FONT(3),  FONT(4),  FONT(5),  FONT(6),  FONT(7),
    FONT(8),  FONT(9),  FONT(10), FONT(11), FONT(12), FONT(13), FONT(14), FONT(15),
    CTRL("pitch", pitch),     CTRL("point", point),      CTRL("home", home),
    FLAG("sheet_feed", cap_sheet_feed), FLAG("sheet-feed", cap_sheet_feed),
};
// Computed from the array, so a new row is counted without further change.
const int printcap_rows = static_cast<int>(sizeof printcap_table / sizeof printcap_table[0]);

// String values here are PLAIN, so their backslashes reach the printer entry undecoded.
const capability printers_table[] = {
    PLAIN("type", type),       PLAIN("form", form),          PLAIN("sysname", sysname),
    PLAIN("dev", dev),         PLAIN("device", dev),         PLAIN("lock", lock),
    PLAIN("lpr", lpr),         PLAIN("list", list),          PLAIN("kill", kill),
    NUM("security", security),
    FLAG("no_ff", no_ff),      FLAG("no-ff", no_ff),
    FLAG("no_format", no_format), FLAG("no-format", no_format),
    FLAG("no-form-type", no_form_type), FLAG("no_form_type", no_form_type),
    FLAG("leave", leave),
    NUM("def_length", def_length), NUM("def-length", def_length),
    FLAG("sheet_feed", sheet_feed), FLAG("sheet-feed", sheet_feed),
    PLAIN("xmlspool", xmlspool), PLAIN("xml-spool", xmlspool), PLAIN("xml_spool", xmlspool),
    FLAG("korclient", korclient),
};
const int printers_rows = static_cast<int>(sizeof printers_table / sizeof printers_table[0]);

#undef CTRL
#undef PLAIN
#undef NUM
#undef FLAG
#undef FONT

}  // namespace kor
