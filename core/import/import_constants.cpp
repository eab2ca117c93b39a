#include "import/import_constants.h"

namespace velm {
namespace aafimport {

const Auid kDataDefSound = AuidFromString("01030202-0200-0000-060e-2b3404010101");
const Auid kDataDefLegacySound = AuidFromString("78e1ebe1-6cef-11d2-807d-006008143e6f");
const Auid kDataDefPicture = AuidFromString("01030202-0100-0000-060e-2b3404010101");
const Auid kDataDefLegacyPicture = AuidFromString("6f3c8ce1-6cef-11d2-807d-006008143e6f");
const Auid kDataDefTimecode = AuidFromString("01030201-0100-0000-060e-2b3404010101");
const Auid kDataDefLegacyTimecode = AuidFromString("7f275e81-77e5-11d2-807f-006008143e6f");
const Auid kUsageSubClip = AuidFromString("0d010102-0101-0500-060e-2b3404010101");
const Auid kUsageAdjustedClip = AuidFromString("0d010102-0101-0600-060e-2b3404010101");
const Auid kUsageTopLevel = AuidFromString("0d010102-0101-0700-060e-2b3404010101");

const Auid kParamAmplitude = AuidFromString("e4962321-2267-11d3-8a4c-0050040ef7d2");
const Auid kParamPan = AuidFromString("e4962322-2267-11d3-8a4c-0050040ef7d2");
const Auid kParamSpeedRatio = AuidFromString("72559a80-24d7-11d3-8a50-0050040ef7d2");
const Auid kOpChannelCombiner = AuidFromString("6b46dd7a-132d-4856-ab21-8b751d8462ec");
const Auid kInterpConstant = AuidFromString("5b6c85a5-0ede-11d3-80a9-006008143e6f");
const Auid kInterpLog = AuidFromString("15829ec3-1f24-458a-960d-c65bb23c2aa1");
const Auid kInterpPower = AuidFromString("c09153f7-bd18-4e5a-ad09-cbdd654fa001");

}  // namespace aafimport
}  // namespace velm
