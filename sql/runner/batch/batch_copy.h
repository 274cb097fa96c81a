// The batch copy of an enquiry whose INPUT values were asked for: the
// preprocessed text read again token by token, each INPUT (before FORMAT)
// with its options and prompt replaced by its answer, and the enquiry's
// arguments written in, so that the batch run asks nothing and needs no
// arguments.
#pragma once
#include <string>

namespace kor::sql {

// Writes the copy ("XXXXXX.enq" in the temporary directory, owner-only)
// and gives its path.  A value that holds both quote characters cannot
// be one literal: "Value of INPUT n holds both quote characters" (or of
// the argument $n), the end with -1, and no copy is left.  A copy that
// cannot be created ends with -1 after "Can't create".
std::string write_batch_enquiry();

// A value as one literal of the enquiry language: between double quotes,
// or between single quotes when it holds a double quote.  False when it
// holds both.
bool quote_value(const std::string& value, std::string& literal);

}  // namespace kor::sql
