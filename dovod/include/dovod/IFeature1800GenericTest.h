#pragma once
// Feature 0x1800: a raw test command whose parameters and reply only the device's maker interprets.
//
// Operations block the calling thread like IFeature::sendFeatureCommand (never a read thread) and
// answer false with LastError: `ErrorCode::CommandResponseTooShort` (2) for a reply shorter than
// its layout, the command engine's code otherwise.

#include "dovod/Types.h"

namespace dovod {

class IFeature1800GenericTest {
 public:
  class GenericResponse {
   public:
    virtual ~GenericResponse() = default;
    // A notification of `function` with its payload. Produced on the device's read thread.
    virtual void onTestResponse(int function, Bytes payload) {}
  };

  virtual ~IFeature1800GenericTest() = default;
  // Function 0: sends `params` unchanged; `reply` gets the reply's parameter bytes.
  virtual bool SendTest(const Bytes& params, Bytes* reply) = 0;
};

}  // namespace dovod
