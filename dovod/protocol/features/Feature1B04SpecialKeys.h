/*
 * Declares the 0x1B04 special keys feature. It adds persist and remap fields to the 0x1B03
 * reporting model, uses its own function ids for reporting, and produces both key and raw motion
 * reports.
 */
#pragma once

#include "dovod/IFeature1B04SpecialKeys.h"
#include "protocol/Feature.h"
#include "protocol/features/PendingSetting.h"

namespace dovod {

class Feature1B04SpecialKeys : public Feature,
                               public IFeature1B04SpecialKeys,
                               public Producer<IFeature1B04SpecialKeys::KeyReport>,
                               public Producer<IFeature1B04SpecialKeys::RawXYReport> {
 public:
  static constexpr int kId = 0x1B04;

  Feature1B04SpecialKeys(Byte index, std::weak_ptr<IDevice> device);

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
  static constexpr const char* kTag = "Feature1B04SpecialKeys";
  // Reporting function ids are 2 and 3 here against 4 and 5 in 0x1B03, so the constants cannot be
  // shared between the two classes.
  static constexpr int kGetCtrlIdReporting = 2;
  // Unsigned for comparison with onUnexpectedResponse's unsigned function.
  static constexpr unsigned kSetCtrlIdReporting = 3;
  // Event number, matched only in onFeatureReport, so it does not clash with the request ids.
  static constexpr int kRawXYNotification = 1;
  // Control id (2 bytes), flags, remapped control (2 bytes).
  static constexpr std::size_t kReportingSize = 5;
  // Two signed 16-bit deltas, dx then dy.
  static constexpr std::size_t kRawXYSize = 4;
  static constexpr Byte kDiverted = 0x01;
  // Second flag bit; together with kDiverted it fills the low two bits of the flags byte.
  static constexpr Byte kPersist = 0x02;

  static Bytes encode(const IFeature1B04SpecialKeys::Reporting& r);
  static IFeature1B04SpecialKeys::Reporting decode(const Bytes& b);

  // Built after the Feature base, with a setter that calls SetCtrlIdReportingNow.
  PendingSetting<Reporting> reporting_;
};

}  // namespace dovod
