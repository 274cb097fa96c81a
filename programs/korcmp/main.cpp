// korcmp, the 4GL compiler.
#include "compiler/driver/driver.h"

int main(int argc, char **argv) { return kor::compiler_main(argc, argv); }
