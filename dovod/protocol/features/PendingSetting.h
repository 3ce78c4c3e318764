#pragma once
// The caching form of a host setting (SetX): written at once through the feature's SetXNow, and
// while the device is not connected kept in call order, to be written again when the device comes
// back (the feature's process_pending_changes calls replay). Values are guarded by a mutex of their
// own: callers of SetX and the device's connection handling may run on different threads. The
// mutex is never held while writing.

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "dovod/LastError.h"
#include "dovod/xLog.h"
#include "protocol/Feature.h"

namespace dovod {

template <class Value>
class PendingSetting {
 public:
  using Write = std::function<bool(const Value&)>;
  struct Names {
    const char* tag;           // the feature's class name
    const char* function;      // the caching operation's qualified name
    const char* caching_line;  // "Feature 0x2005 caching pending change"
  };

  PendingSetting(Feature& owner, Names names, Write now) : owner_(owner), names_(names), now_(std::move(now)) {}

  bool set(const Value& value) {
    if (now_(value)) return true;
    if (last_error().code != ErrorCode::NotConnected) return false;
    xLog(names_.tag, LOG_INFO, names_.function, "%s", names_.caching_line);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      values_.push_back(value);
    }
    if (!owner_.set_pending()) {
      const LastError failure = last_error();
      xLog(names_.tag, LOG_INFO, names_.function, "set_pending failed");
      set_last_error(failure.code, failure.system_error, failure.message);
      return false;
    }
    // To the caller the setting counts as applied; the device writes it when it comes back.
    clear_last_error();
    return true;
  }

  // Writes every cached value again in order. The first failure keeps them all; success forgets
  // those written (values cached meanwhile stay for the next replay).
  bool replay() {
    std::vector<Value> values;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      values = values_;
    }
    for (const Value& value : values) {
      if (!now_(value)) return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    values_.erase(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(values.size()));
    return true;
  }

 private:
  Feature& owner_;
  const Names names_;
  const Write now_;
  std::mutex mutex_;
  std::vector<Value> values_;
};

}  // namespace dovod
