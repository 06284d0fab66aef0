// The contenders of the mixing case. Each renders the plan and reports its CPU time.
#pragma once

#include "mix_plan.h"

namespace bench {

// Our library: streamed sounds on a device the caller's thread renders (the library's
// offline render). Throws std::runtime_error when it cannot run.
MixOutcome mixWithOurs(const MixPlan& plan);
// alure 1.2 streams queued into sources of an OpenAL Soft loopback context, the plan's resampler.
MixOutcome mixWithAlure(const MixPlan& plan);
// sox -m over one "sox FILE -p speed 1.1 remix ..." pipe per stream, output discarded.
// Measured from the outside: CPU time of sox and its pipes.
MixOutcome mixWithSox(const MixPlan& plan);

}  // namespace bench
