// A run of independent series on several cores: each series is generated on
// whichever generating thread takes it, from its own stream, and written and
// told in series order on the run's thread.
#pragma once

#include "generation/run.h"

namespace rainseries {

// Runs `request` (streams independent, at least 2 series) with `threads`
// generating threads (at least 2) beside the run's thread, which writes the
// series one at a time in series order and tells the observer everything, in
// the order and with the events of a one-thread run (the progress reports of
// a series are held until the series before it is summarised). At most
// threads + 1 daily matrices are held: one per generating thread and one
// being written. The files are those of a one-thread run. Returns the exit
// status as runSeries does, or -1, having told the observer nothing, when no
// generating thread or not three matrices can be had (the caller then runs
// it otherwise). A thread count whose matrices do not fit the memory share of
// kTwoMatricesMemoryShareDivisor is lowered.
int runIndependentSeriesInParallel(const RunRequest& request, RunObserver& observer,
                                   int threads);

}  // namespace rainseries
