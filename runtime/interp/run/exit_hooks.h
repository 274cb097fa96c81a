// The cleanup table of the end of a run: each layer registers its share
// of a stage of prog_exit (objects, queries, in-memory files, audit,
// reports, DDE, the directory scan, mail, file services, statistics) here,
// so that prog_exit calls them without knowing the layers.
#pragma once

namespace kor {

enum cleanup_stage : int {
  cleanup_statistics,     // the run statistics, before the screens unwind
  cleanup_run_objects,    // every object of the run closed (rolls back)
  cleanup_program_queries,// the queries of one program closed
  cleanup_program,        // the rest one program owns (in-memory files, audit, reports, debugger)
  cleanup_run,            // the run's own services (DDE, directory scan, mail)
  cleanup_database,       // the database shut down (stage 2)
  cleanup_file_services,  // every driver's files closed, the record manager reset (stage 3)
  cleanup_stage_count
};

using cleanup_hook = void (*)();

// Adds a hook to a stage; hooks run in the order they were added.  A hook
// added twice runs once.
void add_cleanup_hook(cleanup_stage stage, cleanup_hook hook);
// Removes a hook (tests).
void remove_cleanup_hook(cleanup_stage stage, cleanup_hook hook);
// Runs the hooks of a stage.
void run_cleanup_hooks(cleanup_stage stage);

}  // namespace kor
