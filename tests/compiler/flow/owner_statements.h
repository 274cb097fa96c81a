// The objects the flow tests' GET, UNLOCK and UPDATE name, declared as a
// program declares them: cust, x and y are ISAM files, txt a text file.
// The statements are the compiler's own; a test compiles its body after
// these declarations (owner_program).
#pragma once
#include <string>

#include "tests/compiler/flow/flow_fixture.h"

namespace kor_test {

inline const char kOwnerObjects[] =
    "OBJECT cust TYPE INDEXED RECORD cust-k PIC 9(4) END-RECORD KEY cust-k UNIQUE\n"
    "OBJECT x TYPE INDEXED RECORD x-k PIC 9(4) END-RECORD KEY x-k UNIQUE\n"
    "OBJECT y TYPE INDEXED RECORD y-k PIC 9(4) END-RECORD KEY y-k UNIQUE\n"
    "OBJECT txt TYPE TEXT RECORD txt-line PIC X(20) END-RECORD\n";

// A body of statements as the DETAIL of PROCEDURE main, after the objects.
inline std::string owner_program(const std::string& body) {
  return std::string(kOwnerObjects) + "PROCEDURE main\n" + kFlowFields + body + "\nEND-PROCEDURE\n";
}

}  // namespace kor_test
