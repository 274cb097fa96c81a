// The parallel copies of a dictionary-driven run: a child korcopy per
// object, at most the run's number of processes at once, each writing
// its lines to a file of its own that the parent takes into its log.
#pragma once
#include <string>

namespace kor::datautil {

// Starts a child copy of the object in a free slot of `processes`,
// waiting for one of the running children to end when all are busy.
void start_child_copy(const std::string& name, int processes);
// Waits for every child still running and takes in its output.
void finish_child_copies();

}  // namespace kor::datautil
