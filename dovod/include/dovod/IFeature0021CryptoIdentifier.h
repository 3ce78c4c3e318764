#pragma once
// Feature 0x0021: an identifier that the device generated for itself and can generate anew.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include "dovod/Types.h"

namespace dovod {

class IFeature0021CryptoIdentifier {
 public:
  class RegenDetect {
   public:
    virtual ~RegenDetect() = default;
    // The identifier was generated anew, at the request of the program with software id `swid`
    // (0: the device did it by itself). Produced on the device's read thread.
    virtual void onRegenerateIdentifier(unsigned swid) {}
  };

  virtual ~IFeature0021CryptoIdentifier() = default;
  // Function 0: the identifier's bytes.
  virtual bool GetIdentifier(Bytes* identifier) = 0;
  // Function 2.
  virtual bool RegenerateIdentifier() = 0;
};

}  // namespace dovod
