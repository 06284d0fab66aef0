// The one hook the recorders and fault plans share: plans decide, then recorders record.
#pragma once

namespace host::testing {

class Recorder;
class FaultPlan;

namespace detail {
void attach(Recorder* r);
void detach(Recorder* r);
void attach(FaultPlan* p);
void detach(FaultPlan* p);
}  // namespace detail

}  // namespace host::testing
