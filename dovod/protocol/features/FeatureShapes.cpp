#include "protocol/features/FeatureShapes.h"

#include "dovod/LastError.h"
#include "dovod/xLog.h"

namespace dovod::shapes {

bool ask(Feature& feature, int function, const Bytes& params, std::size_t length, Bytes& reply, int cacheable) {
  Bytes answer;
  if (!feature.sendFeatureCommand(function, params, answer, cacheable)) return false;
  if (answer.size() < length) {
    set_last_error(ErrorCode::CommandResponseTooShort);
    return false;
  }
  reply = std::move(answer);
  return true;
}

bool write_value(Feature& feature, int function, const Bytes& params) {
  Bytes reply;
  return feature.sendFeatureCommand(function, params, reply, 0);
}

namespace {

// The log's first line of a run reads its settings and may touch LastError; the caller of a failed
// setter must still find the failure's own code (SetX caches only on NotConnected).
bool fail_with_line(const SettingWrite& how, const char* line) {
  const LastError failure = last_error();
  xLog(how.tag, LOG_INFO, how.function, "%s", line);
  set_last_error(failure.code, failure.system_error, failure.message);
  return false;
}

}  // namespace

bool write_setting(Feature& feature, const SettingWrite& how, int setter, const Bytes& params) {
  if (!feature.set_configured()) return fail_with_line(how, "set_configured failed");
  Bytes reply;
  if (!feature.sendFeatureCommand(setter, params, reply, 0)) return fail_with_line(how, "sendFeatureCommand failed");
  if (how.reject_empty_reply && reply.empty()) {
    set_last_error(ErrorCode::CommandResponseTooShort);
    return fail_with_line(how, "sendFeatureCommand failed, CommandResponseTooShort");
  }
  return true;
}

}  // namespace dovod::shapes
