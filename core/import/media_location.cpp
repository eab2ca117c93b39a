// Media location: registers each file source once as an Essence and finds
// external media on disk, next to the AAF file when the URL is stale. Sources
// at one path share an essence when they are one media.
#include <algorithm>
#include <cmath>

#include "aaf/model_ids.h"
#include "import/importer.h"
#include "import/media_names.h"
#include "import/riff_chunks.h"
#include "media/probe.h"
#include "util/files.h"
#include "util/paths.h"

namespace velm {
namespace aafimport {
namespace {

constexpr int64_t kSearchBudget = 20000;
constexpr size_t kMaxJoinedComponents = 4;

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// Whether two sources at one path are one media: the path decides for either,
// or neither descriptor contradicts the other (per-channel source mobs of one
// file describe it alike).
bool SameMedia(const Importer::AtPath& a, const Importer::AtPath& b) {
  if (a.pathDecides || b.pathDecides) return true;
  const auto differ = [](double x, double y) { return x > 0 && y > 0 && std::fabs(x - y) > 1e-9; };
  return !differ(a.channels, b.channels) && !differ(a.sampleRate, b.sampleRate) &&
         !differ(a.length, b.length);
}

}  // namespace

bool Importer::SearchFile(const std::string& dir, const std::string& lowerName, int depth,
                          int64_t& budget, std::string& result) const {
  if (depth > 4 || budget <= 0) return false;
  std::vector<std::string> names;
  std::vector<bool> isFolder;
  if (!ListDirectory(dir, names, isFolder)) return false;
  budget -= static_cast<int64_t>(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (!isFolder[i] && ToLower(names[i]) == lowerName) {
      result = NativeSeparators(JoinPath(dir, names[i]));
      return true;
    }
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (isFolder[i] && SearchFile(JoinPath(dir, names[i]), lowerName, depth + 1, budget, result)) {
      return true;
    }
  }
  return false;
}

int Importer::RegisterEssence(Object mob) {
  auto essence = std::make_unique<Essence>();
  essence->name = reader.String(mob, aaf::Mob::Name);
  Object desc = reader.Ref(mob, aaf::SourceMob::EssenceDescription);
  Object descriptor = desc;
  bool fromMultiple = false;
  if (reader.IsA(desc, aaf::MultipleDescriptor::kClass)) {
    for (Object sub : reader.Refs(desc, aaf::MultipleDescriptor::FileDescriptors)) {
      if (reader.IsA(sub, aaf::SoundDescriptor::kClass) || reader.IsA(sub, aaf::WAVEDescriptor::kClass) ||
          reader.IsA(sub, aaf::AIFCDescriptor::kClass)) {
        descriptor = sub;
        fromMultiple = true;
        break;
      }
    }
  }
  essence->descriptor = descriptor;
  const AafRational sampleRate = reader.Rational(descriptor, aaf::FileDescriptor::SampleRate);
  if (sampleRate.numerator > 0 && sampleRate.denominator > 0) {
    essence->sampleRate = static_cast<double>(sampleRate.numerator) / sampleRate.denominator;
    essence->length =
        UnitsToSeconds(reader.Int(descriptor, aaf::FileDescriptor::Length, 0), sampleRate);
  }
  essence->channels = static_cast<int>(reader.UInt(descriptor, aaf::SoundDescriptor::Channels, 0));
  const uint16_t summaryPid = reader.IsA(descriptor, aaf::WAVEDescriptor::kClass)
                                  ? aaf::WAVEDescriptor::Summary
                                  : aaf::AIFCDescriptor::Summary;
  if (const AafReader::Prop* summary = reader.Find(descriptor, summaryPid)) {
    const int channels = HeaderChannelCount(summary->data.ToVector());
    if (channels >= 0) essence->channels = channels;
  }

  const auto data = essenceDataById.find(reader.MobIdValue(mob, aaf::Mob::MobID));
  if (data != essenceDataById.end()) {
    essence->embedded = true;
    essence->channelsFromFile = true;  // the summary is the embedded data's own header
    essence->essenceData = data->second;
  } else {
    std::vector<Object> locators = reader.Refs(descriptor, aaf::EssenceDescriptor::Locator);
    if (locators.empty() && fromMultiple)
      locators = reader.Refs(desc, aaf::EssenceDescriptor::Locator);
    std::string url;
    for (Object locator : locators) {
      url = reader.Find(locator, aaf::NetworkLocator::URLString)
                ? reader.String(locator, aaf::NetworkLocator::URLString)
                : reader.String(locator, aaf::TextLocator::Name);
      if (!url.empty()) break;
    }
    const MobId mobId = reader.MobIdValue(mob, aaf::Mob::MobID);
    std::string found;
    if (url.empty()) {
      // Media Composer may leave MXF media without a locator: the file
      // package's UMID names it.
      found = LocateMxf(std::string(), mobId);
      if (found.empty()) {
        Warn("Some source files have no location and were skipped");
        return -1;
      }
    }
    const std::string wanted = url.empty() ? found : UrlToPath(url);
    if (found.empty() && !wanted.empty() && FileExists(wanted)) found = wanted;
    const std::vector<std::string> parts = SplitPath(wanted);
    const std::string base = DirName(path);
    for (size_t m = 1; found.empty() && m <= std::min(kMaxJoinedComponents, parts.size()); ++m) {
      std::string candidate = base;
      for (size_t i = parts.size() - m; i < parts.size(); ++i) {
        candidate = JoinPath(candidate, parts[i]);
      }
      candidate = NativeSeparators(candidate);
      if (FileExists(candidate)) found = candidate;
    }
    if (found.empty() && !parts.empty()) {
      int64_t budget = kSearchBudget;
      SearchFile(base, ToLower(parts.back()), 0, budget, found);
    }
    const bool isMxf = LowerExtension(wanted) == "mxf";
    // The folders the user named hold media of any kind (MXF files are
    // looked for there below, by name and by identity).
    for (const std::string& folder : options.searchFolders) {
      if (!found.empty() || isMxf || parts.empty()) break;
      int64_t budget = kSearchBudget;
      SearchFile(folder, ToLower(parts.back()), 0, budget, found);
    }
    if (found.empty() && isMxf) found = LocateMxf(parts.empty() ? "" : parts.back(), mobId);
    if (found.empty() && !isMxf && !parts.empty()) found = FindInSearchFolders(parts.back());
    if (!found.empty() && !locatingPicture && LowerExtension(found) == "mxf")
      found = MxfOfMob(found, mobId);
    if (!found.empty() && locatingPicture) {
      essence->path = found;
    } else if (!found.empty() && LowerExtension(found) == "mxf") {
      essence->path = found;
      essence->mxfPath = found;
      DescribeMxf(*essence);
    } else if (!found.empty()) {
      essence->path = found;
      MediaInfo info;
      if (ProbeAudioFile(found, info) && info.channels > 0) {
        essence->channels = info.channels;
        essence->channelsFromFile = true;
        essence->sampleRate = info.sampleRate;
        essence->length = info.lengthSeconds;
      }
    } else {
      // Listed with the other missing media once the items that play it
      // are known (the converter checks every item's file).
      essence->path = wanted;
    }
    AtPath here;
    here.essence = static_cast<int>(essences.size());
    here.pathDecides = essence->channelsFromFile || locatingPicture;
    here.channels = essence->channels;
    here.sampleRate = essence->sampleRate;
    here.length = essence->length;
    std::vector<AtPath>& samePath = essencesByPath[ToLower(NativeSeparators(essence->path))];
    for (const AtPath& known : samePath) {
      if (SameMedia(known, here)) return known.essence;
    }
    samePath.push_back(here);
  }
  if (essence->name.empty()) essence->name = FileStem(essence->path);
  essences.push_back(std::move(essence));
  return static_cast<int>(essences.size()) - 1;
}

}  // namespace aafimport
}  // namespace velm
