/*
 * Declares the config-change feature: the public cookie getter and setter, the hook that produces
 * ConfigReport events, and the function numbers sent on the wire.
 */
#pragma once

#include "dovod/IFeature0020ConfigChange.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature0020ConfigChange : public Feature,
                                public IFeature0020ConfigChange,
                                public Producer<IFeature0020ConfigChange::ConfigReport> {
 public:
  static constexpr int kId = 0x0020;

  Feature0020ConfigChange(Byte index, std::weak_ptr<IDevice> device);

  bool GetCookie(std::uint16_t* cookie) override;
  bool SetCookie(std::uint16_t cookie) override;

 protected:
  void onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) override;

 private:
  static constexpr const char* kTag = "Feature0020ConfigChange";
  // Function 0 reads the cookie. Function 1 writes it and is also the only function
  // onUnexpectedResponse turns into an event.
  static constexpr int kGetCookie = 0;
  static constexpr int kSetCookie = 1;
};

}  // namespace dovod
