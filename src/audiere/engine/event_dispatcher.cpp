/*
 * Carries stop events from the streams to the callbacks through one queue and one thread.
 * postStops hands each event to its stream's dispatcher, and run takes them off one by one and
 * calls the callbacks unlocked. mutex_ guards the queue, the callback list, the flags and the
 * counters. Once closing_ is set, no event or callback is accepted, and run leaves when the queue
 * is empty.
 */
#include "engine/event_dispatcher.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "engine/output_stream.h"
#include "engine/stop_event.h"
#include "engine/stream_core.h"

namespace audiere {
namespace {

// The event to deliver: the one made by the caller's thread, or one made now for a stream that
// is still alive (an end noticed by the decoder thread).
StopEventPtr eventFor(PendingStop& stop) {
  if (stop.event) return stop.event;
  if (!stop.stream) return nullptr;
  OutputStream* owner = acquireStreamOwner(*stop.stream);
  if (!owner) return nullptr;
  StopEventPtr event = new StopEventImpl(owner, stop.reason);
  owner->unref();
  return event;
}

}  // namespace

void postStops(PendingStops& stops) {
  for (PendingStop& stop : stops) {
    // Fetched before the move, since stop.stream leaves with the event.
    std::shared_ptr<EventDispatcher> events = stop.stream ? stop.stream->events() : nullptr;
    if (events) events->post(std::move(stop));
  }
  stops.clear();
}

std::shared_ptr<EventDispatcher> EventDispatcher::start() {
  std::shared_ptr<EventDispatcher> dispatcher(new EventDispatcher());
  registerForTeardown(dispatcher);
  return dispatcher;
}

EventDispatcher::~EventDispatcher() {
  if (thread_.joinable()) thread_.detach();  // only reached from the thread itself
}

void EventDispatcher::post(PendingStop stop) {
  std::unique_lock lock(mutex_);
  if (closing_ || !started_) {
    lock.unlock();
    return;  // stop is released here, unlocked
  }
  queue_.push_back(std::move(stop));
  ++posted_;
  wake_.notify_one();
}

void EventDispatcher::add(Callback* callback) {
  if (!callback) return;
  CallbackPtr held(callback);  // released after the lock when not kept
  std::lock_guard lock(mutex_);
  if (closing_) return;
  if (!started_) {
    try {
      // The thread holds a reference to its dispatcher, which therefore lives until run drops it.
      thread_ = std::thread(&EventDispatcher::run, this, shared_from_this());
    } catch (const std::system_error&) {
      return;
    }
    started_ = true;
  }
  callbacks_.push_back(std::move(held));
}

void EventDispatcher::remove(Callback* callback) {
  CallbackPtr removed;  // released after the lock: its destructor may call the library
  std::lock_guard lock(mutex_);
  const auto found = std::find_if(callbacks_.begin(), callbacks_.end(),
                                  [callback](const CallbackPtr& c) { return c.get() == callback; });
  if (found == callbacks_.end()) return;
  removed = std::move(*found);
  callbacks_.erase(found);
}

void EventDispatcher::clear() {
  std::vector<CallbackPtr> removed;
  std::lock_guard lock(mutex_);
  removed.swap(callbacks_);
}

void EventDispatcher::run(std::shared_ptr<EventDispatcher> self) {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return !queue_.empty() || closing_; });
    // An empty queue here means closing_ is set; events still queued at that time are delivered
    // first.
    if (queue_.empty()) break;
    PendingStop stop = std::move(queue_.front());
    queue_.pop_front();
    // A copy keeps the callbacks alive while unlocked; one removed meanwhile may still get this
    // event.
    std::vector<CallbackPtr> callbacks = callbacks_;
    lock.unlock();
    if (StopEventPtr event = eventFor(stop)) {
      for (const CallbackPtr& callback : callbacks)
        if (callback->getType() == ET_STOP) callback->call(event.get());
    }
    // Released here, unlocked: the last reference of a stream may go with its event.
    stop = PendingStop();
    callbacks.clear();
    lock.lock();
    // Counted even when no event came of it, or waitDelivered would wait in vain.
    ++delivered_;
    idle_.notify_all();
  }
  finished_ = true;
  idle_.notify_all();
  // Unlocked first: self may be the last reference, and mutex_ must not be destroyed while locked.
  lock.unlock();
  self.reset();
}

void EventDispatcher::stopThread(bool discardPending) {
  std::deque<PendingStop> dropped;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    if (discardPending) dropped.swap(queue_);
    wake_.notify_all();
  }
  dropped.clear();
  std::lock_guard join(joinMutex_);
  // add no longer sets thread_ once closing_ is set. A second caller waits at joinMutex_ and then
  // finds nothing to join.
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

void EventDispatcher::shutdown() {
  stopThread(false);
  clear();
}

void EventDispatcher::teardown() {
  stopThread(true);
  clear();
}

// Waits for the events posted up to now: with 5 posted and 3 delivered it waits for 5, and a sixth
// does not prolong it. finished_ ends the wait early, and the last test then gives false if events
// were discarded.
bool EventDispatcher::waitDelivered(int timeoutMs) {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = posted_;
  return idle_.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                        [&] { return delivered_ >= target || finished_; }) &&
         delivered_ >= target;
}

}  // namespace audiere
