// Definitions every AAF application knows by their AUIDs: data, operation,
// parameter, interpolation and container definitions, the operational
// pattern of an edit-protocol file and the class id of an AAF compound file.
// Export and import both name them from here; the classes, properties, types
// and usage codes of the model are in model_ids.h.
#pragma once

#include "aaf/auid.h"

namespace velm {
namespace aaf {

// Data definitions; the legacy ones are what older applications write.
constexpr Auid kDataDefSound = AuidFromString("01030202-0200-0000-060e-2b3404010101");
constexpr Auid kDataDefLegacySound = AuidFromString("78e1ebe1-6cef-11d2-807d-006008143e6f");
constexpr Auid kDataDefPicture = AuidFromString("01030202-0100-0000-060e-2b3404010101");
constexpr Auid kDataDefLegacyPicture = AuidFromString("6f3c8ce1-6cef-11d2-807d-006008143e6f");
constexpr Auid kDataDefTimecode = AuidFromString("01030201-0100-0000-060e-2b3404010101");
constexpr Auid kDataDefLegacyTimecode = AuidFromString("7f275e81-77e5-11d2-807f-006008143e6f");
constexpr Auid kDataDefDescriptiveMetadata = AuidFromString("01030201-1000-0000-060e-2b3404010101");

// Operation definitions.
constexpr Auid kOpMonoAudioGain = AuidFromString("9d2ea894-0968-11d3-8a38-0050040ef7d2");
constexpr Auid kOpMonoAudioPan = AuidFromString("9d2ea893-0968-11d3-8a38-0050040ef7d2");
constexpr Auid kOpMonoAudioDissolve = AuidFromString("0c3bea41-fc05-11d2-8a29-0050040ef7d2");
constexpr Auid kOpAudioChannelCombiner = AuidFromString("6b46dd7a-132d-4856-ab21-8b751d8462ec");
constexpr Auid kOpMotionControl = AuidFromString("9d2ea890-0968-11d3-8a38-0050040ef7d2");

// Parameter definitions.
constexpr Auid kParamLevel = AuidFromString("e4962320-2267-11d3-8a4c-0050040ef7d2");
constexpr Auid kParamAmplitude = AuidFromString("e4962321-2267-11d3-8a4c-0050040ef7d2");
constexpr Auid kParamPan = AuidFromString("e4962322-2267-11d3-8a4c-0050040ef7d2");
constexpr Auid kParamSpeedRatio = AuidFromString("72559a80-24d7-11d3-8a50-0050040ef7d2");

// Interpolation definitions.
constexpr Auid kInterpLinear = AuidFromString("5b6c85a4-0ede-11d3-80a9-006008143e6f");
constexpr Auid kInterpConstant = AuidFromString("5b6c85a5-0ede-11d3-80a9-006008143e6f");
constexpr Auid kInterpLog = AuidFromString("15829ec3-1f24-458a-960d-c65bb23c2aa1");
constexpr Auid kInterpPower = AuidFromString("c09153f7-bd18-4e5a-ad09-cbdd654fa001");

// Container definitions.
constexpr Auid kContainerAaf = AuidFromString("4313b571-d8ba-11d2-809b-006008143e6f");

// Header::OperationalPattern of a file that follows the edit protocol.
constexpr Auid kOperationalPatternEditProtocol =
    AuidFromString("0d011201-0100-0000-060e-2b3404010105");

// Class id of the compound file's header in an AAF file.
constexpr Auid kAafFileClsid = AuidFromString("0d010201-0200-0000-060e-2b3403020101");

}  // namespace aaf
}  // namespace velm
