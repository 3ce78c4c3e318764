/*
 * Declares the 0x8120 gaming attachments feature. It serves IFeature8120GamingAttachments queries
 * and, as a Producer of its Report, forwards attachment change notifications.
 */
#pragma once

#include "dovod/IFeature8120GamingAttachments.h"
#include "protocol/Feature.h"

namespace dovod {

class Feature8120GamingAttachments : public Feature,
                                     public IFeature8120GamingAttachments,
                                     public Producer<IFeature8120GamingAttachments::Report> {
 public:
  static constexpr int kId = 0x8120;

  Feature8120GamingAttachments(Byte index, std::weak_ptr<IDevice> device);

  bool GetSlotCount(unsigned* count) override;
  bool GetAttachments(std::vector<AttachmentId>* attached) override;
  bool IsAttached(Byte type, bool* attached) override;

 protected:
  void onFeatureReport(int function, const Bytes& payload) override;

 private:
  static constexpr int kGetSlotCount = 0;
  static constexpr int kGetAttachments = 1;
  static constexpr int kAttachmentNotification = 0;
  // Bytes per attached piece, the same in replies and in notifications.
  static constexpr std::size_t kAttachmentSize = 2;

  // Shared by the list reply and the notification decode, so the two decode alike.
  static AttachmentId decode(const Bytes& b, std::size_t at);
};

}  // namespace dovod
