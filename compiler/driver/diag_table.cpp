// The table of the compiler's numbered diagnostics: 144 texts indexed by
// the error number, each with what it shows beside the text (the current
// token, or the name most recently looked up).
#include "compiler/driver/diag_table.h"

namespace kor {

namespace {

// Supplies the wording for numbered messages, and says for each whether the current token or the
// looked-up name is shown beside it. The position in the array is the number: error_num(46) finds
// its text by index, and the trailing numbers are only an aid to the reader. Inserting, removing
// or moving a row therefore changes the message of calls elsewhere; add new rows at the end and
// raise kDiagCount with them. Too many rows do not compile, but too few do, leaving rows with a
// null text. A row has no severity, so one text can serve as an error and as a warning.
const DiagRow kRows[kDiagCount] = {
    {"Syntax error", DiagShows::token},  // 0
    {"Statement is invalid or not known", DiagShows::token},  // 1
    {"Invalid screen name", DiagShows::token},  // 2
    {"Row/Column is invalid or out of range", DiagShows::token},  // 3
    {"Name already defined", DiagShows::token},  // 4
    {"Invalid clause", DiagShows::token},  // 5
    {"Primary object required for screen", DiagShows::token},  // 6
    {"Invalid screen mode", DiagShows::token},  // 7
    {"Alpha-literal expected", DiagShows::token},  // 8
    {"Numeric-literal expected", DiagShows::token},  // 9
    {"Numeric value invalid or out of range", DiagShows::token},  // 10
    {"Object name expected", DiagShows::token},  // 11
    {"Screen name expected", DiagShows::token},  // 12
    {"Field name expected", DiagShows::token},  // 13
    {"No such index for object", DiagShows::token},  // 14
    {"Object not defined in dictionary", DiagShows::name},  // 15
    {"Field not defined", DiagShows::name},  // 16
    {"Object contained in dictionary", DiagShows::name},  // 17
    {"Record size for object is invalid", DiagShows::token},  // 18
    {"Operations nested too deeply", DiagShows::token},  // 19
    {"Statement is not conditional", DiagShows::token},  // 20
    {"Invalid expression", DiagShows::token},  // 21
    {"Invalid operator", DiagShows::token},  // 22
    {"Mixed numeric and alpha operands in expression", DiagShows::token},  // 23
    {"Incorrect nesting of conditional statements", DiagShows::token},  // 24
    {"END missing", DiagShows::token},  // 25
    {"Expression too complex", DiagShows::token},  // 26
    {"Invalid coordinates for BOX", DiagShows::token},  // 27
    {"Too many nested procedures", DiagShows::token},  // 28
    {"No current SCREEN, MENU or PROCEDURE", DiagShows::token},  // 29
    {"Screen/Procedure not defined", DiagShows::name},  // 30
    {"No key fields ACCEPTed in Screen", DiagShows::name},  // 31
    {"Dictionary field definitions are different", DiagShows::name},  // 32
    {"Defined field is present in Object/s", DiagShows::name},  // 33
    {"Row/Column coordinates expected", DiagShows::token},  // 34
    {"Value not compatible with field", DiagShows::token},  // 35
    {"Statement can't be used after a CONFIRM", DiagShows::token},  // 36
    {"Multiple CONFIRM statements are not allowed", DiagShows::token},  // 37
    {"Display/Print line overflow", DiagShows::token},  // 38
    {"Name invalid or reserved word", DiagShows::token},  // 39
    {"Field name already exists or defined", DiagShows::token},  // 40
    {"Duplicate or incompatible clause", DiagShows::token},  // 41
    {"Invalid PICTURE string", DiagShows::token},  // 42
    {"Invalid TYPE", DiagShows::token},  // 43
    {"PICTURE & TYPE not compatible", DiagShows::token},  // 44
    {"Invalid date", DiagShows::token},  // 45
    {"PICTURE not compatible with field/expression", DiagShows::token},  // 46
    {"Literal value expected", DiagShows::token},  // 47
    {"Literal value not compatible with field", DiagShows::token},  // 48
    {"Key values not compatible with key format required", DiagShows::token},  // 49
    {"I/O operation invalid for object's file type", DiagShows::token},  // 50
    {"Alphanumeric expression required", DiagShows::token},  // 51
    {"Too many parameters specified", DiagShows::token},  // 52
    {"Statement only valid within the DETAIL of a MENU/SCREEN", DiagShows::token},  // 53
    {"Statement only valid within the DETAIL of a SCREEN", DiagShows::token},  // 54
    {"Function requires a parameter list", DiagShows::token},  // 55
    {"Invalid parameter list for function", DiagShows::token},  // 56
    {"Parameters not of correct type", DiagShows::token},  // 57
    {"Too many LABELs in current procedure", DiagShows::token},  // 58
    {"LABEL not defined in current procedure", DiagShows::name},  // 59
    {"LABEL name invalid or not present", DiagShows::token},  // 60
    {"LABEL name redefined", DiagShows::token},  // 61
    {"Command group invalid here", DiagShows::token},  // 62
    {"Can't leave an EXTRACT loop this way", DiagShows::token},  // 63
    {"LABEL cannot be placed here", DiagShows::token},  // 64
    {"Row/Column coordinates are mandatory", DiagShows::token},  // 65
    {"Coordinates are outside current row range", DiagShows::token},  // 66
    {"REVIEW field/expr. not at start of review area", DiagShows::token},  // 67
    {"Invalid alpha literal string", DiagShows::token},  // 68
    {"Invalid character", DiagShows::token},  // 69
    {"No previous ACCEPT statement in screen", DiagShows::token},  // 70
    {"Field not previously ACCEPTed in screen", DiagShows::token},  // 71
    {"WHEN only valid if PRIMARY object specified", DiagShows::token},  // 72
    {"Not in a looping section of code", DiagShows::token},  // 73
    {"Invalid subscript expression", DiagShows::token},  // 74
    {"Field requires a subscript", DiagShows::token},  // 75
    {"Field should not be subscripted", DiagShows::token},  // 76
    {"Literal subscript is out of range", DiagShows::token},  // 77
    {"Invalid field occurrence", DiagShows::token},  // 78
    {"Storage allocation for field too large", DiagShows::token},  // 79
    {"Incorrect number of fields in key", DiagShows::token},  // 80
    {"Field not contained in object", DiagShows::token},  // 81
    {"No fields defined for object", DiagShows::token},  // 82
    {"No keys defined for object", DiagShows::token},  // 83
    {"Too many keys defined", DiagShows::token},  // 84
    {"File cannot have keys", DiagShows::token},  // 85
    {"Field must be numeric", DiagShows::token},  // 86
    {"Field not contained in any objects referenced", DiagShows::name},  // 87
    {"Mode not defined/known", DiagShows::token},  // 88
    {"ON INDEX must preceed KEY IS clause", DiagShows::token},  // 89
    {"All references must have all or no object prefixes", DiagShows::name},  // 90
    {"Aggregate functions invalid here", DiagShows::token},  // 91
    {"Statement invalid in command group", DiagShows::token},  // 92
    {"Statement must be in a command group", DiagShows::token},  // 93
    {"LABEL LINE and TITLE LINE statements incompatible", DiagShows::token},  // 94
    {"Title/Label line overflow", DiagShows::token},  // 95
    {"Field title too large", DiagShows::token},  // 96
    {"Break list must be in ascending order", DiagShows::token},  // 97
    {"DEPTH cannot be greater than report LENGTH", DiagShows::token},  // 98
    {"WITH BREAKS needed for a subtotal", DiagShows::token},  // 99
    {"Invalid time", DiagShows::token},  // 100
    {"Clause cannot be specified in dictionary", DiagShows::token},  // 101
    {"SWITCH statement is not active", DiagShows::token},  // 102
    {"CASE value not compatible with expression in SWITCH", DiagShows::token},  // 103
    {"Incompatible field", DiagShows::token},  // 104
    {"Statement contained in conditional code", DiagShows::token},  // 105
    {"Aggregate functions cannot be nested", DiagShows::token},  // 106
    {"HAVING may only contain aggregates and literals", DiagShows::token},  // 107
    {"Literal value larger than field", DiagShows::token},  // 108
    {"Defined field not referenced", DiagShows::name},  // 109
    {"Parameter list mismatch", DiagShows::token},  // 110
    {"Rows in DETAIL of REVIEW screen cannot be expressions", DiagShows::token},  // 111
    {"REPEAT statement is not active", DiagShows::token},  // 112
    {"Field not in SELECT list", DiagShows::token},  // 113
    {"Field cannot be preceded by a :", DiagShows::name},  // 114
    {"Impossible field range", DiagShows::name},  // 115
    {"REPORT NAME already defined", DiagShows::token},  // 116
    {"REPORT name not defined", DiagShows::token},  // 117
    {"Both upper & lower case specified, last specified used", DiagShows::token},  // 118
    {"Field not defined in object", DiagShows::name},  // 119
    {"Object name prefix is not allowed here", DiagShows::token},  // 120
    {"Implementation of clause different in this release ", DiagShows::token},  // 121
    {"Clause not supported on relational databases", DiagShows::token},  // 122
    {"Object not declared as NO-JOINS", DiagShows::token},  // 123
    {"PRINTing outside report bounds", DiagShows::token},  // 124
    {"Previous PRINT statement/s exceeded report bounds", DiagShows::token},  // 125
    {"@ coordinates only valid for named FULL-PAGE reports", DiagShows::token},  // 126
    {"Previous PRINT statements used @ coordinates", DiagShows::token},  // 127
    {"FOR-UPDATE only allowed for single object SELECT", DiagShows::token},  // 128
    {"FOR-UPDATE not allowed with aggregates or groups", DiagShows::token},  // 129
    {"Must use GET to maintain locks", DiagShows::token},  // 130
    {"Only * or object.* allowed", DiagShows::token},  // 131
    {"Object prefixes are not consistent", DiagShows::token},  // 132
    {"You are not permitted access to this object", DiagShows::name},  // 133
    {"FOR-UPDATE not allowed with DISTINCT", DiagShows::token},  // 134
    {"FOR-UPDATE not allowed in a UNION", DiagShows::token},  // 135
    {"Object not in FROM clause", DiagShows::token},  // 136
    {"JOIN type not supported", DiagShows::token},  // 137
    {"Invalid version number", DiagShows::token},  // 138
    {"Expression not allowed", DiagShows::token},  // 139
    {"Parameter has different field occurrence factor", DiagShows::token},  // 140
    {"Invalid array parameter", DiagShows::token},  // 141
    {"Statement not valid in REVIEW/DATA-GRID", DiagShows::token},  // 142
    {"Statement requires FORM-ENTRY screen", DiagShows::token},  // 143
};

}  // namespace

// The one way into the table. Both ends are tested because n is signed: 0 and 143 are the
// outermost valid numbers, while -1 and 144 give nullptr. The pointer refers to a constant static
// row, so it stays valid for the whole run and must not be freed. Callers have to handle nullptr;
// row_text replaces it with an internal error text and row_shows_token treats it as a token
// message. Number 15, for instance, yields a row marked name, which print_row shows with
// diag.lookup_name, and number 46 one marked token.
const DiagRow *diag_row(int n) {
  if (n < 0 || n >= kDiagCount) return nullptr;
  return &kRows[n];
}

}  // namespace kor
