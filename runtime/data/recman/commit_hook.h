// The steps of a commit over several files and of its recovery.  A test
// program may install a hook that is called at each of them (to stop the
// process there, or to stand in for a failure: a non-zero answer is taken
// as the status of that step).  Nothing in the product installs one.
#pragma once
#include <cstddef>

namespace kor::recman {

enum CommitStep {
  step_marker_written,   // file: the marker of this file is written
  step_log_synced,       // the log is written and synced, not yet named
  step_log_named,        // the commit point: committed from here
  step_file_commit,      // file: about to commit (an answer stands for its failure)
  step_file_committed,   // file: committed
  step_log_removed,
  step_marker_cleared,   // file
  step_recovery_apply,   // file: recovery applied it, about to commit
  step_log_written,      // the log's bytes are written, not yet synced (an answer stands for the write's failure)
  step_log_name_synced,  // the log is named, its directory synced (an answer stands for that sync's failure)
  step_log_remove,       // every file committed, the log about to be removed (an answer stands for its failure)
};

using CommitHook = int (*)(CommitStep step, size_t file);
extern CommitHook commit_hook;

inline int at_step(CommitStep step, size_t file = 0) { return commit_hook ? commit_hook(step, file) : 0; }

}  // namespace kor::recman
