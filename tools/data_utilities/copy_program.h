// korcopy: copies the data of database objects, between two objects or
// an object and a flat file, and (driven by the dictionary) over many.
#pragma once

namespace kor::datautil {

// The whole run; never returns (the exit code is the worst status).
[[noreturn]] void korcopy_main(int argc, char **argv);

// The dictionary-driven runs: update, load and unload over the named
// objects, or every object of the dictionary.
[[noreturn]] void copy_objects();

}  // namespace kor::datautil
