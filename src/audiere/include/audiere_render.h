// Offline rendering and counters for tests, benchmarks and tools. Not part of the classic
// interface: code that only plays sounds needs audiere.h alone.
#pragma once

#include "audiere.h"

namespace audiere {

// Renders the next frames of the mix of a device opened with "clock=manual" ("null" or "wav"),
// synchronously on the calling thread: out receives frames * 2 floats (stereo interleaved, at
// the device's rate), or the frames are discarded when out is null; a "wav" device also
// appends them to its file. Before returning it refills the streams' queues and detects their
// ends, so a stream's STREAM_ENDED is posted in the call that rendered its last frame.
// Returns the frames rendered: 0 for a null device, one that is not the library's or one whose
// clock is real time.
AUDIERE_API int RenderFrames(AudioDevice* device, float* out, int frames);

// Times a playing stream of the device ran dry before its end (a slow disk or an overloaded
// machine) since the device was opened; the stream resumed when data came. 0 for a null device.
AUDIERE_API long GetUnderrunCount(AudioDevice* device);

// Waits until every stop event of the device posted before the call has been delivered to its
// callbacks, or timeoutMs milliseconds have passed; true when delivered.
AUDIERE_API bool WaitForEvents(AudioDevice* device, int timeoutMs);

// Sample rate of the device's mix in Hz; 0 for a null device.
AUDIERE_API int GetDeviceRate(AudioDevice* device);

// What the streams of the device's output hold of OpenAL now: sources and their buffers (a
// stream released while it fades out counts until it has faded). Zeros for a null device.
struct SourceUsage {
  int sources = 0;
  int buffers = 0;
};
AUDIERE_API SourceUsage GetSourceUsage(AudioDevice* device);

}  // namespace audiere
