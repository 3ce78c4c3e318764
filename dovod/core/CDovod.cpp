/*
 * A process-wide facade over one DeviceManager, created on first need and reached by most calls
 * through a Loan. lend counts the loan in a per-thread slot before reading the current_ pointer
 * without taking the lock. reset clears current_ and waits until only the caller's own loans are
 * left, so a manager is never dropped while another thread is inside it. A manager reset while the
 * calling thread still borrows it is kept in t_retired until that thread's outermost loan ends.
 * The g_destroyed flag stops every entry point, including the free run-loop functions, from
 * touching the facade once its static instance is gone.
 */
#include "dovod/CDovod.h"

#include <atomic>
#include <memory>
#include <vector>

#include "core/DeviceManager.h"
#include "dovod/LastError.h"
#include "dovod/RunLoop.h"
#include "dovod/Vs2003SingletonThreadCleanup.h"
#include "dovod/xLog.h"

// fn must be a string literal, because it is pasted onto "dovod::CDovod::" to form the logged
// function name.
#define CD_LOG(level, fn, ...) ::dovod::xLog("CDovod", level, "dovod::CDovod::" fn, __VA_ARGS__)

namespace dovod {
namespace {

// Trivially destructible, so it can still be read after the facade itself is gone.
std::atomic<bool> g_destroyed{false};

// Loans held by the calling thread: reset waits only for other threads' loans.
thread_local int t_loans = 0;
// The slot that counts this thread's loans, chosen on its first loan.
thread_local int t_loan_slot = -1;
// Slots are handed out in turn and wrap around, so several threads may share one slot's counter.
std::atomic<int> g_next_loan_slot{0};
// A manager reset while this thread still borrowed it: kept until the thread's outermost loan ends.
thread_local std::vector<std::shared_ptr<DeviceManager>> t_retired;
// Whether t_retired holds anything: every loan's end looks, and a plain flag costs no thread-local
// initialisation check as the vector does.
thread_local bool t_has_retired = false;

// The slot is fixed on the thread's first call, so end_loan decrements the same counter lend
// incremented. For example, with 2 slots, the third thread to borrow gets 2 % 2 = 0. `slots`
// matters only on that first call.
int loan_slot(int slots) {
  if (t_loan_slot < 0) t_loan_slot = g_next_loan_slot.fetch_add(1, std::memory_order_relaxed) % slots;
  return t_loan_slot;
}

// Registered as the thread-cleanup routine; the g_destroyed check keeps it from calling into the
// static facade after its destructor has run.
void shutdown_routine() {
  if (!g_destroyed) CDovod::instance().shutdown();
}

}  // namespace

// Ends its loan on destruction. A Loan holding null was never counted, because lend already undid
// the count, so its destructor does nothing. Copying is deleted so end_loan runs once per counted
// loan.
class CDovod::Loan {
 public:
  Loan(CDovod& facade, DeviceManager* manager) : facade_(facade), manager_(manager) {}
  ~Loan() {
    if (manager_) facade_.end_loan();
  }
  Loan(const Loan&) = delete;
  Loan& operator=(const Loan&) = delete;
  // A raw pointer: it stays valid because reset waits for other threads' loans and parks this
  // thread's own loans in t_retired.
  DeviceManager* operator->() const { return manager_; }
  explicit operator bool() const { return manager_ != nullptr; }

 private:
  CDovod& facade_;
  DeviceManager* manager_;
};

// A function-local static, so its construction is thread-safe and happens on the first call.
CDovod& CDovod::instance() {
  static CDovod facade;
  return facade;
}

CDovod::CDovod() {
  CD_LOG(LOG_DEBUG, "CDovod", "CDovod::CDovod");
  Vs2003SingletonThreadCleanup::register_cleanup(&shutdown_routine);
}

// The check reads impl_ under the lock, and about_to_join is called only when a manager still
// exists.
CDovod::~CDovod() {
  CD_LOG(LOG_INFO, "~CDovod", "CDovod::~CDovod");
  bool has_manager = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    has_manager = static_cast<bool>(impl_);
  }
  if (has_manager) {
    CD_LOG(LOG_WARNING, "~CDovod", "CDovod::~CDovod calling about_to_join() to avoid deadlock");
    Vs2003SingletonThreadCleanup::about_to_join();
  }
  // Set last, so the early returns in lend, getimpl and the free functions cover everything after
  // this destructor.
  g_destroyed = true;
}

// Caller must hold mutex_. After shutdown it returns null and sets NotAvailable instead of
// creating a manager. A new manager's raw pointer is published in current_ so later lends can find
// it without the lock.
std::shared_ptr<DeviceManager> CDovod::make_or_get() {
  if (shutting_down_) {
    CD_LOG(LOG_WARNING, "getimpl", "CDovod::getimpl retuning nullptr due to shutdown");
    set_last_error(ErrorCode::NotAvailable);
    return nullptr;
  }
  if (!impl_) {
    CD_LOG(LOG_INFO, "getimpl", "CDovod::getimpl creating cdevio DeviceManager");
    impl_ = std::make_shared<DeviceManager>();
    current_.store(impl_.get());
  }
  return impl_;
}

// Unlike a loan, the returned shared_ptr keeps the manager alive past a reset.
std::shared_ptr<DeviceManager> CDovod::getimpl() {
  if (g_destroyed) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  return make_or_get();
}

// The loan is counted before the manager is read, and reset clears current_ before it reads the
// count (both sequentially consistent): a loan that saw the manager is one that reset waits for.
CDovod::Loan CDovod::lend(bool create) {
  // A null Loan is returned without counting anything, since no reset can be waiting on a
  // destroyed facade.
  if (g_destroyed) return Loan(*this, nullptr);
  ++t_loans;
  loans_[loan_slot(kLoanSlots)].n.fetch_add(1);
  DeviceManager* manager = current_.load();
  // Only lend(true) creates a manager. Under shutdown make_or_get returns null, and the count is
  // undone below.
  if (!manager && create) {
    std::lock_guard<std::mutex> lock(mutex_);
    manager = make_or_get().get();
  }
  // The count taken above is undone here, so the null Loan's destructor has nothing to end.
  if (!manager) {
    end_loan();
    return Loan(*this, nullptr);
  }
  return Loan(*this, manager);
}

// The counter is decremented before the notify, so a woken reset sees the new sum.
void CDovod::end_loan() {
  --t_loans;
  loans_[loan_slot(kLoanSlots)].n.fetch_sub(1);
  // The mutex is taken only while a reset waits. Notifying under mutex_ means a reset between its
  // predicate check and its wait cannot miss this wakeup.
  if (resets_waiting_.load() > 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    loans_done_.notify_all();
  }
  // Only the outermost loan clears t_retired, which may destroy a reset manager here on this
  // thread.
  if (t_loans == 0 && t_has_retired) {
    t_has_retired = false;
    t_retired.clear();
  }
}

// Each slot is read after current_ was cleared; a slot's count is never below the loans in it that
// saw the manager, so a sum equal to the caller's own loans means no other thread has one.
int CDovod::loans_out() const {
  int sum = 0;
  for (const LoanCount& slot : loans_) sum += slot.n.load();
  return sum;
}

// Gives shared ownership instead of a loan; the result is null after shutdown or once the facade
// is destroyed.
CDovod::operator std::shared_ptr<IDeviceManager>() {
  CD_LOG(LOG_INFO, "operator", "CDovod::shared_ptr<>");
  return getimpl();
}

// The flag is set before the reset so that no lend(true) can create a fresh manager in between.
void CDovod::shutdown() {
  CD_LOG(LOG_INFO, "shutdown", "CDovod::shutdown enter");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shutting_down_ = true;
  }
  reset();
  CD_LOG(LOG_INFO, "shutdown", "CDovod::shutdown exit");
}

// Example: a thread inside a loan that calls reset has t_loans 1, so it waits until the slot sum
// falls to 1. Waiting for 0 would deadlock on its own loan.
void CDovod::reset() {
  CD_LOG(LOG_INFO, "reset", "CDovod::reset enter");
  if (!g_destroyed) {
    std::shared_ptr<DeviceManager> old;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      old = std::move(impl_);
      current_.store(nullptr);
      ++resets_waiting_;
      // wait releases mutex_ while blocked, which lets end_loan take the lock to notify.
      loans_done_.wait(lock, [this] { return loans_out() == t_loans; });
      --resets_waiting_;
    }
    // Runs after mutex_ is released, so the manager call does not hold the facade's lock.
    if (old) old->remove_runloop_events(nullptr, nullptr);
    // If this thread is still inside a loan, the old manager is parked rather than released,
    // keeping that loan's raw pointer valid. Otherwise the local reference is dropped at the end
    // of this block.
    if (old && t_loans > 0) {
      t_retired.push_back(std::move(old));
      t_has_retired = true;
    }
  }
  CD_LOG(LOG_INFO, "reset", "CDovod::reset exit");
}

// Clears the shutdown flag so that later calls can create a new manager again.
void CDovod::reset_for_testing() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shutting_down_ = false;
  }
  reset();
}

std::vector<std::shared_ptr<IDevice>> CDovod::devices() {
  CD_LOG(LOG_INFO, "devices", "CDovod::devices");
  // lend(true) creates the manager if none exists; without one the result is an empty list.
  Loan m = lend(true);
  return m ? m->devices() : std::vector<std::shared_ptr<IDevice>>{};
}

std::vector<std::shared_ptr<IDevice>> CDovod::devices_on_bus(std::shared_ptr<IDevice> bus) {
  CD_LOG(LOG_INFO, "devices_on_bus", "CDovod::devices_on_bus");
  Loan m = lend(true);
  return m ? m->devices_on_bus(std::move(bus)) : std::vector<std::shared_ptr<IDevice>>{};
}

int CDovod::swid(int value) {
  CD_LOG(LOG_INFO, "swid", "CDovod::swid");
  Loan m = lend(true);
  // Without a manager, for example after shutdown, the result is 15 rather than a value from a
  // manager.
  return m ? m->swid(value) : 15;
}

int CDovod::swid() {
  CD_LOG(LOG_INFO, "swid", "CDovod::swid");
  Loan m = lend(true);
  return m ? m->swid() : 15;
}

bool CDovod::is_active() {
  CD_LOG(LOG_INFO, "is_active", "CDovod::is_active");
  Loan m = lend(true);
  return m ? m->is_active() : false;
}

void CDovod::set_active(bool active) {
  CD_LOG(LOG_INFO, "set_active", "CDovod::set_active %s", active ? "true" : "false");
  Loan m = lend(true);
  if (m) m->set_active(active);
}

void CDovod::persistent_data_directory(std::string directory) {
  CD_LOG(LOG_INFO, "persistent_data_directory", "CDovod::persistent_data_directory");
  Loan m = lend(true);
  if (m) m->persistent_data_directory(std::move(directory));
}

bool CDovod::config_default(unsigned item, bool* out) {
  CD_LOG(LOG_INFO, "config_default", "CDovod::config_default %d", static_cast<int>(item));
  Loan m = lend(true);
  return m ? m->config_default(item, out) : false;
}

bool CDovod::config_get(unsigned item, bool* out) {
  CD_LOG(LOG_INFO, "config_get", "CDovod::config_get %d", static_cast<int>(item));
  Loan m = lend(true);
  return m ? m->config_get(item, out) : false;
}

bool CDovod::config_set(unsigned item, bool value) {
  CD_LOG(LOG_INFO, "config_set", "CDovod::config_set %d = %d", static_cast<int>(item), value ? 1 : 0);
  Loan m = lend(true);
  return m ? m->config_set(item, value) : false;
}

bool CDovod::connectToHardwareBusses() {
  CD_LOG(LOG_INFO, "connectToHardwareBusses", "CDovod::connectToHardwareBusses");
  Loan m = lend(true);
  return m ? m->connectToHardwareBusses() : false;
}

std::shared_ptr<IDevice> CDovod::makeDevice(std::shared_ptr<IHardwareDevice> hwdev, int force_plain, int pid) {
  CD_LOG(LOG_INFO, "makeDevice", "CDovod::makeDevice");
  Loan m = lend(true);
  return m ? m->makeDevice(std::move(hwdev), force_plain, pid) : nullptr;
}

bool CDovod::manual_subscribe(Subscriber<IDeviceManager::ArrivalRemoval>* s, int delivery) {
  CD_LOG(LOG_INFO, "manual_subscribe", "CDovod::manual_subscribe");
  Loan m = lend(true);
  return m ? m->Producer<IDeviceManager::ArrivalRemoval>::subscribe(s, delivery) : false;
}

void CDovod::report_unreported_error(const char* where) {
  CD_LOG(LOG_INFO, "report_unreported_error", "CDovod::report_unreported_error");
  // lend(false): reporting never creates a manager; it just skips when none exists.
  Loan m = lend(false);
  if (!m) {
    CD_LOG(LOG_INFO, "report_unreported_error", "skipping CDovod::report_unreported_error");
    return;
  }
  m->report_unreported_error(where);
}

void CDovod::enqueue_event_for_runloop(RunLoopCall call, const void* subscriber_key, const void* producer_key,
                                       const std::string& description) {
  // Does not create a manager either, so events queued with none present are dropped.
  Loan m = lend(false);
  if (!m) {
    CD_LOG(LOG_DEBUG, "enqueue_event_for_runloop", "skipping CDovod::enqueue_event_for_runloop");
    return;
  }
  m->enqueue_event_for_runloop(std::move(call), subscriber_key, producer_key, description);
}

void CDovod::call_event_from_runloop() {
  Loan m = lend(false);
  if (m) m->call_event_from_runloop();
}

void CDovod::remove_runloop_events(const void* subscriber_key, const void* producer_key) {
  CD_LOG(LOG_DEBUG, "remove_runloop_events", "CDovod::remove_runloop_events start");
  {
    // The inner block ends the loan before the closing log line.
    Loan m = lend(false);
    if (m) {
      m->remove_runloop_events(subscriber_key, producer_key);
    } else {
      CD_LOG(LOG_DEBUG, "remove_runloop_events", "skipping CDovod::remove_runloop_events");
    }
  }
  CD_LOG(LOG_DEBUG, "remove_runloop_events", "CDovod::remove_runloop_events end");
}

void CDovod::manual_unsubscribe(Subscriber<IDeviceManager::ArrivalRemoval>* s) {
  CD_LOG(LOG_INFO, "manual_unsubscribe", "CDovod::manual_unsubscribe");
  // No manager is created just to unsubscribe.
  Loan m = lend(false);
  if (!m) {
    CD_LOG(LOG_INFO, "manual_unsubscribe", "skipping CDovod::manual_unsubscribe");
    return;
  }
  m->Producer<IDeviceManager::ArrivalRemoval>::unsubscribe(s);
}

}  // namespace dovod

// The run-loop functions that every producer calls; they may run while the process exits, after the
// facade is gone, so they look at g_destroyed before touching it.
namespace dovod {

void enqueue_event_for_runloop(RunLoopCall call, const void* subscriber_key, const void* producer_key,
                               const std::string& description) {
  // Checked before instance(), since instance() would return the already-destroyed static.
  if (g_destroyed) return;
  CDovod::instance().enqueue_event_for_runloop(std::move(call), subscriber_key, producer_key, description);
}

void remove_runloop_events(const void* subscriber_key, const void* producer_key) {
  if (g_destroyed) return;
  CDovod::instance().remove_runloop_events(subscriber_key, producer_key);
}

}  // namespace dovod
