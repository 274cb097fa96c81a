// The sources the query compiler tests share: the objects and fields the
// queries name, and bad queries with the message each must give.
#pragma once

namespace kor_test {

inline const char kSelectObjects[] =
    "OBJECT a TYPE INDEXED RECORD code PIC S9(4) nm PIC x(8) price PIC 9(5) END-RECORD KEY code\n"
    "OBJECT b TYPE INDEXED RECORD bcode PIC 9(4) y PIC 9(4) rgn PIC x(4) END-RECORD "
    "KEY bcode KEY rgn\n"
    "OBJECT c TYPE INDEXED RECORD cx PIC 9(4) END-RECORD KEY cx\n"
    "OBJECT d TYPE INDEXED RECORD dx PIC 9(4) END-RECORD KEY dx\n"
    "OBJECT t TYPE TEXT RECORD txt PIC x(20) END-RECORD\n"
    "DEFINE host PIC 9(4)\nDEFINE hb PIC 9(4)\nDEFINE n PIC 9(6)\nDEFINE s PIC x(8)\n";

struct BadQuery {
  // Line breaks in the text count, because the exit code is compared with the source line of the
  // first error.
  const char *source;  // a statement of PROCEDURE main
  // Looked for as a substring of the output, so the "line N: ERROR" part stays out of it. A quoted
  // name such as 'y' also pins down which field or object was refused.
  const char *message;
};

// Apart from its one mistake an entry has to be acceptable, or another message could come first.
// In "a.code = b.y AND a.nm = b.bcode" the first pair is numeric on both sides, and only the
// second sets text against a number. The long GROUP BY list reaches nine entries by repeating the
// numbers of three selected fields.
inline const BadQuery kBadQueries[] = {
    {"SELECT a.code FROM a RIGHT JOIN b\nDETAIL\nEND-SELECT", "JOIN type not supported"},
    {"SELECT a.code FROM a, b FOR UPDATE\nDETAIL\nEND-SELECT", "FOR-UPDATE only allowed for single object SELECT"},
    {"SELECT rgn FROM b GROUP BY rgn FOR UPDATE\nDETAIL\nEND-SELECT",
     "FOR-UPDATE not allowed with aggregates or groups"},
    {"SELECT DISTINCT code FROM a FOR UPDATE\nDETAIL\nEND-SELECT", "FOR-UPDATE not allowed with DISTINCT"},
    {"SELECT a.code FROM a FOR UPDATE UNION SELECT b.bcode FROM b\nDETAIL\nEND-SELECT",
     "FOR-UPDATE not allowed in a UNION"},
    {"SELECT txt FROM t FOR UPDATE\nDETAIL\nEND-SELECT", "I/O operation invalid for object's file type"},
    {"SELECT code WHERE code = 1\nDETAIL\nEND-SELECT", "FROM expected"},
    {"SELECT a.code, a.nm FROM a UNION SELECT b.bcode FROM b\nDETAIL\nEND-SELECT",
     "Number of SELECTed fields must match in UNION"},
    {"SELECT a.nm FROM a UNION SELECT b.y FROM b\nDETAIL\nEND-SELECT", "Incompatible fields in UNION - 'y'"},
    {"SELECT code FROM a ORDER BY 2\nDETAIL\nEND-SELECT", "Invalid field number"},
    {"SELECT bcode, y, rgn FROM b GROUP BY 1 2 3 1 2 3 1 2 3\nDETAIL\nEND-SELECT",
     "Too many fields in GROUP BY list"},
    {"SELECT :host FROM a\nDETAIL\nEND-SELECT", "Can't SELECT host fields"},
    {"SELECT n = COUNT(*), rgn FROM b GROUP BY n\nDETAIL\nEND-SELECT", "Cannot GROUP BY an aggregate field"},
    {"SELECT rgn FROM b GROUP BY rgn HAVING y > 2\nDETAIL\nEND-SELECT",
     "HAVING may only contain aggregates and literals"},
    {"SELECT n = SUM(COUNT(y)) FROM b\nDETAIL\nEND-SELECT", "Aggregate functions cannot be nested"},
    {"SELECT y FROM b WHERE COUNT(*) > 1\nDETAIL\nEND-SELECT", "Aggregate functions invalid here"},
    {"SELECT a.code FROM a INNER JOIN a ON a.code = a.code\nDETAIL\nEND-SELECT", "JOIN objects are the same"},
    {"SELECT a.code FROM a, b ON a.code = b.y AND a.nm = b.bcode\nDETAIL\nEND-SELECT", "Incompatible field"},
    {"SELECT a.code FROM a, b ON a.code = b.code\nDETAIL\nEND-SELECT", "Column not in table - 'code'"},
    {"SELECT code FROM a\nDETAIL\nDETAIL\nEND-SELECT", "Duplicate or incompatible clause"},
    {"SELECT code FROM a\nDETAIL\n", "END-SELECT missing"},
    {"SELECT code FROM a\nEND-SELECT", "Missing BEFORE, AFTER or DETAIL sections"},
    {"RE-SELECT", "Statement only valid in a SCREEN"},
    {"SELECT x.code FROM a\nDETAIL\nEND-SELECT", "Object not defined in dictionary"},
    {"SELECT a.code FROM a ORDER BY b.y\nDETAIL\nEND-SELECT", "Object not in FROM list - 'b'"},
    {"SELECT a.code, b.y FROM a\nDETAIL\nEND-SELECT", "Referenced object not in FROM list - 'b'"},
};

}  // namespace kor_test
