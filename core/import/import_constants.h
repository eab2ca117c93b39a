// AUIDs the import compares against: data definitions, usage codes,
// parameters, operations and interpolations. Parsed once at load time.
#pragma once

#include "aaf/auid.h"

namespace velm {
namespace aafimport {

extern const Auid kDataDefSound;
extern const Auid kDataDefLegacySound;
extern const Auid kDataDefPicture;
extern const Auid kDataDefLegacyPicture;
extern const Auid kDataDefTimecode;
extern const Auid kDataDefLegacyTimecode;
extern const Auid kUsageSubClip;
extern const Auid kUsageAdjustedClip;
extern const Auid kUsageTopLevel;

extern const Auid kParamAmplitude;
extern const Auid kParamPan;
extern const Auid kParamSpeedRatio;
extern const Auid kOpChannelCombiner;
extern const Auid kInterpConstant;
extern const Auid kInterpLog;
extern const Auid kInterpPower;

}  // namespace aafimport
}  // namespace velm
