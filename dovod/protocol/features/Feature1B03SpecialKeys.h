/*
 * Declares the 0x1B03 special keys feature. It adds reading and writing of a control's diverted
 * flag, and holds one PendingSetting through which that write is routed and replayed.
 */
#pragma once

#include "dovod/IFeature1B03SpecialKeys.h"
#include "protocol/Feature.h"
#include "protocol/features/PendingSetting.h"

namespace dovod {

class Feature1B03SpecialKeys : public Feature,
                               public IFeature1B03SpecialKeys,
                               public Producer<IFeature1B03SpecialKeys::KeyReport> {
 public:
  static constexpr int kId = 0x1B03;

  Feature1B03SpecialKeys(Byte index, std::weak_ptr<IDevice> device);

  bool GetCount(unsigned* count) override;
  bool GetCtrlIdInfo(Byte index, CtrlIdInfo* info) override;
  bool GetCtrlIdReporting(std::uint16_t control, Reporting* reporting) override;
  bool SetCtrlIdReportingNow(const Reporting& reporting) override;
  bool SetCtrlIdReporting(const Reporting& reporting) override;
  bool process_pending_changes(bool device_configured) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;
  void onUnexpectedResponse(unsigned function, unsigned swid, const Bytes& payload) override;

 private:
  static constexpr const char* kTag = "Feature1B03SpecialKeys";
  static constexpr int kGetCtrlIdReporting = 4;
  // Declared unsigned so it compares with onUnexpectedResponse's unsigned function without mixing
  // signedness. kGetCtrlIdReporting is used only as a request id and stays int.
  static constexpr unsigned kSetCtrlIdReporting = 5;
  // Control id (2 bytes), then the flags.
  static constexpr std::size_t kReportingSize = 3;
  // Flag bit in the third byte; decode ignores other bits and encode never sets them.
  static constexpr Byte kDiverted = 0x01;

  static Bytes encode(const IFeature1B03SpecialKeys::Reporting& r);
  static IFeature1B03SpecialKeys::Reporting decode(const Bytes& b);

  // Initialized after the Feature base, so the *this it is built with is already a constructed
  // Feature.
  PendingSetting<Reporting> reporting_;
};

}  // namespace dovod
