// A device's event thread: it delivers each stop event to every registered callback, in
// registration order, with no lock of the library held (a callback may call the library).
// It belongs to the public device object; streams post to it while it runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audiere.h"
#include "engine/library_teardown.h"
#include "engine/pending_stop.h"

namespace audiere {

class EventDispatcher : public TeardownHook, public std::enable_shared_from_this<EventDispatcher> {
 public:
  // The thread starts with the first callback: a device nobody listens to costs no thread.
  static std::shared_ptr<EventDispatcher> start();
  ~EventDispatcher();
  EventDispatcher(const EventDispatcher&) = delete;
  EventDispatcher& operator=(const EventDispatcher&) = delete;

  // After shutdown, or with no callback ever registered, the event is dropped (released on the
  // calling thread, outside the lock).
  void post(PendingStop stop);
  // Starts the thread at the first callback; a callback is not kept when no thread can start.
  void add(Callback* callback);
  void remove(Callback* callback);
  void clear();
  // Delivers what is pending, stops the thread and releases the callbacks. Called from the
  // event thread itself (a callback dropping the device's last reference) it lets the thread
  // finish on its own instead of joining it.
  void shutdown();
  bool waitDelivered(int timeoutMs);
  void teardown() override;

 private:
  EventDispatcher() = default;
  void run(std::shared_ptr<EventDispatcher> self);
  void stopThread(bool discardPending);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<PendingStop> queue_;
  std::vector<CallbackPtr> callbacks_;
  bool closing_ = false;
  bool finished_ = false;
  bool started_ = false;  // thread_ is set once, under mutex_, before closing_
  std::uint64_t posted_ = 0;
  std::uint64_t delivered_ = 0;
  std::mutex joinMutex_;  // shutdown and teardown may race to stop the thread
  std::thread thread_;
};

}  // namespace audiere
