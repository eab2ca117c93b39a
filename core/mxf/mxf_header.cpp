// Header partition reader. Header metadata is a run of local sets (2-byte
// tag, 2-byte length) linked by 16-byte instance UIDs. Only properties with
// registered static tags are needed, so the primer pack is not consulted.
#include "mxf/mxf_header.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "mxf/klv.h"
#include "util/utf.h"

namespace velm {
namespace mxf {
namespace {

constexpr size_t kRunInLimit = 65536;           // SMPTE limit on a run-in
constexpr uint64_t kMaxHeaderMetadata = 32u << 20;
constexpr uint64_t kMaxSetLength = 1u << 20;
constexpr uint64_t kMaxPartitionPack = 65536;

// Set kinds: byte 14 of a structural metadata key 06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.xx.00
constexpr uint8_t kSourcePackage = 0x37;
constexpr uint8_t kTrack = 0x3B;
constexpr uint8_t kEssenceContainerData = 0x23;
constexpr uint8_t kMultipleDescriptor = 0x44;
constexpr uint8_t kGenericSoundDescriptor = 0x42;
constexpr uint8_t kAes3Descriptor = 0x47;
constexpr uint8_t kWaveDescriptor = 0x48;

constexpr uint16_t kInstanceUid = 0x3C0A;
constexpr uint16_t kPackageUid = 0x4401;
constexpr uint16_t kPackageName = 0x4402;
constexpr uint16_t kPackageTracks = 0x4403;
constexpr uint16_t kPackageDescriptor = 0x4701;
constexpr uint16_t kTrackId = 0x4801;
constexpr uint16_t kTrackNumber = 0x4804;
constexpr uint16_t kSubDescriptors = 0x3F01;
constexpr uint16_t kLinkedTrackId = 0x3006;
constexpr uint16_t kSampleRate = 0x3001;
constexpr uint16_t kContainerDuration = 0x3002;
constexpr uint16_t kEssenceContainer = 0x3004;
constexpr uint16_t kAudioSamplingRate = 0x3D03;
constexpr uint16_t kQuantizationBits = 0x3D01;
constexpr uint16_t kSoundCompression = 0x3D06;
constexpr uint16_t kChannelCount = 0x3D07;
constexpr uint16_t kBlockAlign = 0x3D0A;
constexpr uint16_t kLinkedPackageUid = 0x2701;

using Uid = std::array<uint8_t, 16>;

struct LocalSet {
  uint8_t kind = 0;  // 0 for sets outside the structural metadata
  std::vector<uint8_t> value;

  // The value of a tag, or null; len receives its size.
  const uint8_t* Find(uint16_t tag, size_t& len) const {
    size_t p = 0;
    while (p + 4 <= value.size()) {
      const uint16_t t = Be16(&value[p]);
      const size_t n = Be16(&value[p + 2]);
      if (p + 4 + n > value.size()) return nullptr;
      if (t == tag) {
        len = n;
        return &value[p + 4];
      }
      p += 4 + n;
    }
    return nullptr;
  }
  bool U32(uint16_t tag, uint32_t& out) const {
    size_t n = 0;
    const uint8_t* p = Find(tag, n);
    if (!p || n < 4) return false;
    out = Be32(p);
    return true;
  }
  bool Rational(uint16_t tag, uint32_t& num, uint32_t& den) const {
    size_t n = 0;
    const uint8_t* p = Find(tag, n);
    if (!p || n < 8) return false;
    num = Be32(p);
    den = Be32(p + 4);
    return true;
  }
  template <size_t N>
  bool Bytes(uint16_t tag, std::array<uint8_t, N>& out) const {
    size_t n = 0;
    const uint8_t* p = Find(tag, n);
    if (!p || n < N) return false;
    std::copy(p, p + N, out.begin());
    return true;
  }
  // A batch or array of UIDs: 4-byte count, 4-byte item size, items.
  std::vector<Uid> UidBatch(uint16_t tag) const {
    std::vector<Uid> out;
    size_t n = 0;
    const uint8_t* p = Find(tag, n);
    if (!p || n < 8) return out;
    const uint32_t count = Be32(p), itemSize = Be32(p + 4);
    if (itemSize < 16) return out;
    for (uint64_t i = 0; i < count && 8 + (i + 1) * itemSize <= n; ++i) {
      Uid u;
      std::copy(p + 8 + i * itemSize, p + 8 + i * itemSize + 16, u.begin());
      out.push_back(u);
    }
    return out;
  }
};

bool IsSoundDescriptor(uint8_t kind) {
  return kind == kGenericSoundDescriptor || kind == kAes3Descriptor || kind == kWaveDescriptor;
}

// Generic container labels: 06.0E.2B.34.04.01.01.xx.0D.01.03.01.02.kind...
int ContainerKind(const Ul& ul) {
  static const uint8_t kGc[] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                0x0D, 0x01, 0x03, 0x01, 0x02};
  return KeyMatches(ul, kGc, sizeof kGc) ? ul[13] : -1;
}
constexpr int kContainerD10 = 0x01;
constexpr int kContainerAesBwf = 0x06;
constexpr int kContainerEncrypted = 0x0B;

// Sound coding labels: 06.0E.2B.34.04.01.01.xx.04.02.02.01 uncompressed,
// 04.02.02.02 compressed.
bool IsCompressedCoding(const Ul& ul) {
  static const uint8_t kCompressed[] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                        0x04, 0x02, 0x02, 0x02};
  return KeyMatches(ul, kCompressed, sizeof kCompressed);
}

std::string Utf16BeName(const uint8_t* p, size_t n) {
  std::u16string text;
  for (size_t i = 0; i + 1 < n; i += 2) {
    const char16_t c = static_cast<char16_t>(p[i] << 8 | p[i + 1]);
    if (c == 0) break;
    text.push_back(c);
  }
  return Utf16ToUtf8(text);
}

bool FindHeaderPartition(MxfFile& file, uint64_t& offset) {
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(file.Size(), kRunInLimit + 16)));
  head.resize(file.ReadAt(0, head.data(), head.size()));
  for (size_t i = 0; i + 16 <= head.size(); ++i) {
    if (head[i] != 0x06 || head[i + 1] != 0x0E || head[i + 2] != 0x2B || head[i + 3] != 0x34) {
      continue;
    }
    Ul key;
    std::copy(head.begin() + static_cast<long>(i), head.begin() + static_cast<long>(i) + 16, key.begin());
    if (IsHeaderPartitionPack(key)) {
      offset = i;
      return true;
    }
  }
  return false;
}

}  // namespace

const char* ProblemText(MxfProblem problem) {
  switch (problem) {
    case MxfProblem::kNone: return "";
    case MxfProblem::kNotMxf: return "not an MXF file";
    case MxfProblem::kDamaged: return "damaged";
    case MxfProblem::kNoAudio: return "no audio";
    case MxfProblem::kEncrypted: return "encrypted";
    case MxfProblem::kCompressed: return "compressed audio";
    case MxfProblem::kUnsupported: return "unsupported sample format";
  }
  return "";
}

bool ReadMxfHeader(const std::string& path, MxfAudioInfo& info) {
  MxfFile file;
  if (!file.Open(path)) {
    info = MxfAudioInfo();
    info.problem = MxfProblem::kNotMxf;
    return false;
  }
  return ReadMxfHeader(file, info);
}

bool ReadMxfHeader(MxfFile& file, MxfAudioInfo& info) {
  info = MxfAudioInfo();
  auto fail = [&info](MxfProblem p) {
    info.problem = p;
    return false;
  };
  uint64_t at = 0;
  if (!FindHeaderPartition(file, at)) return fail(MxfProblem::kNotMxf);
  info.headerOffset = at;
  Klv pack;
  if (!ReadKlv(file, at, pack) || pack.length < 88 || pack.length > kMaxPartitionPack) {
    return fail(MxfProblem::kDamaged);
  }
  std::vector<uint8_t> packValue(static_cast<size_t>(pack.length));
  if (file.ReadAt(pack.valueOffset, packValue.data(), packValue.size()) != packValue.size()) {
    return fail(MxfProblem::kDamaged);
  }
  const uint64_t headerByteCount = Be64(&packValue[32]);
  std::vector<Ul> containers;
  {
    const uint32_t count = Be32(&packValue[80]), itemSize = Be32(&packValue[84]);
    for (uint64_t i = 0; itemSize >= 16 && i < count && 88 + (i + 1) * itemSize <= packValue.size(); ++i) {
      Ul ul;
      std::copy(&packValue[88 + i * itemSize], &packValue[88 + i * itemSize] + 16, ul.begin());
      containers.push_back(ul);
    }
  }

  // The header metadata: local sets up to the declared byte count (or the
  // first key that is none of primer, fill or set), read set by set.
  std::vector<LocalSet> sets;
  uint64_t pos = pack.valueOffset + pack.length;
  const uint64_t budget = headerByteCount > 0 ? std::min(headerByteCount, kMaxHeaderMetadata)
                                              : kMaxHeaderMetadata;
  // The byte count starts at the primer pack; fill before it is not counted.
  const uint64_t end = std::min(file.Size(), pos + budget + kRunInLimit);
  while (pos < end) {
    Klv klv;
    if (!ReadKlv(file, pos, klv) || klv.valueOffset > file.Size() ||
        klv.length > file.Size() - klv.valueOffset) {
      break;
    }
    if (IsLocalSet(klv.key) && klv.length <= kMaxSetLength) {
      LocalSet set;
      if (klv.key[11] == 0x01 && klv.key[12] == 0x01 && klv.key[13] == 0x01) set.kind = klv.key[14];
      set.value.resize(static_cast<size_t>(klv.length));
      if (file.ReadAt(klv.valueOffset, set.value.data(), set.value.size()) != set.value.size()) break;
      sets.push_back(std::move(set));
    } else if (!IsFill(klv.key) && !IsPrimerPack(klv.key) && !IsLocalSet(klv.key)) {
      break;
    }
    pos = klv.valueOffset + klv.length;
  }
  if (sets.empty()) return fail(MxfProblem::kDamaged);

  std::map<Uid, const LocalSet*> byInstance;
  for (const LocalSet& s : sets) {
    Uid id;
    if (s.Bytes(kInstanceUid, id)) byInstance.emplace(id, &s);
  }
  auto lookup = [&byInstance](const Uid& id) -> const LocalSet* {
    const auto it = byInstance.find(id);
    return it == byInstance.end() ? nullptr : it->second;
  };

  // The file package: the source package an essence container data set links
  // to, else the first source package with a sound descriptor.
  std::vector<Umid> linked;
  for (const LocalSet& s : sets) {
    Umid u;
    if (s.kind == kEssenceContainerData && s.Bytes(kLinkedPackageUid, u)) linked.push_back(u);
  }
  const LocalSet* package = nullptr;
  const LocalSet* sound = nullptr;
  for (int pass = 0; pass < 2 && !sound; ++pass) {
    for (const LocalSet& s : sets) {
      if (s.kind != kSourcePackage) continue;
      Umid uid;
      const bool hasUid = s.Bytes(kPackageUid, uid);
      if (pass == 0 && !(hasUid && std::find(linked.begin(), linked.end(), uid) != linked.end())) {
        continue;
      }
      Uid descId;
      if (!s.Bytes(kPackageDescriptor, descId)) continue;
      const LocalSet* desc = lookup(descId);
      if (!desc) continue;
      if (IsSoundDescriptor(desc->kind)) {
        sound = desc;
      } else if (desc->kind == kMultipleDescriptor) {
        for (const Uid& sub : desc->UidBatch(kSubDescriptors)) {
          const LocalSet* d = lookup(sub);
          if (d && IsSoundDescriptor(d->kind)) {
            sound = d;
            break;
          }
        }
      }
      if (sound) {
        package = &s;
        break;
      }
    }
  }

  Ul container{};
  const bool hasContainer = sound && sound->Bytes(kEssenceContainer, container);
  if (hasContainer) containers.push_back(container);
  for (const Ul& ul : containers) {
    if (ContainerKind(ul) == kContainerEncrypted) return fail(MxfProblem::kEncrypted);
  }
  if (!sound) {
    // A picture file still names its file package, by which an index finds
    // it: the package the essence container links to, else the first one.
    for (const LocalSet& s : sets) {
      Umid uid;
      if (s.kind != kSourcePackage || !s.Bytes(kPackageUid, uid)) continue;
      if (!linked.empty() && std::find(linked.begin(), linked.end(), uid) == linked.end()) continue;
      info.packageUid = uid;
      info.hasPackageUid = true;
      break;
    }
    return fail(MxfProblem::kNoAudio);
  }

  info.hasPackageUid = package->Bytes(kPackageUid, info.packageUid);
  {
    size_t n = 0;
    if (const uint8_t* p = package->Find(kPackageName, n)) info.packageName = Utf16BeName(p, n);
  }
  {
    size_t n = 0;
    const uint8_t* p = sound->Find(kContainerDuration, n);
    if (p && n >= 8) info.duration = static_cast<int64_t>(Be64(p));
  }
  sound->Rational(kSampleRate, info.editRateNum, info.editRateDen);

  // The essence element of the sound: its track's number.
  uint32_t linkedTrack = 0;
  const bool hasLinkedTrack = sound->U32(kLinkedTrackId, linkedTrack);
  for (const Uid& t : package->UidBatch(kPackageTracks)) {
    const LocalSet* track = lookup(t);
    uint32_t id = 0, number = 0;
    if (!track || track->kind != kTrack || !track->U32(kTrackNumber, number)) continue;
    const bool soundItem = (number >> 24) == 0x16 || (number >> 24) == 0x06;
    if ((hasLinkedTrack && track->U32(kTrackId, id) && id == linkedTrack) ||
        (!hasLinkedTrack && soundItem)) {
      info.trackNumber = number;
      break;
    }
  }

  Ul coding{};
  if (sound->Bytes(kSoundCompression, coding) && IsCompressedCoding(coding)) {
    return fail(MxfProblem::kCompressed);
  }
  const int kind = hasContainer ? ContainerKind(container) : -1;
  if (kind == kContainerD10) {
    info.coding = SoundCoding::kAes3Subframes;
  } else if (kind != kContainerAesBwf && sound->kind == kGenericSoundDescriptor && hasContainer) {
    return fail(MxfProblem::kCompressed);  // MPEG, AC-3 and other coded sound
  }

  uint32_t rateNum = 0, rateDen = 0, blockAlign = 0;
  sound->U32(kChannelCount, info.channels);
  sound->U32(kQuantizationBits, info.bits);
  sound->Rational(kAudioSamplingRate, rateNum, rateDen);
  {
    size_t n = 0;
    const uint8_t* p = sound->Find(kBlockAlign, n);
    if (p && n >= 2) blockAlign = Be16(p);
  }
  if (rateNum == 0 || rateDen == 0 || rateNum / rateDen > 1000000 || info.channels == 0) {
    return fail(MxfProblem::kUnsupported);
  }
  info.sampleRate = static_cast<uint32_t>(std::lround(static_cast<double>(rateNum) / rateDen));
  if (info.coding == SoundCoding::kAes3Subframes) {
    if (info.channels > 8) return fail(MxfProblem::kUnsupported);
    info.bits = info.bits <= 16 ? 16 : 24;  // subframes carry up to 24 bits
  } else {
    if (info.channels > 64 || (info.bits != 8 && info.bits != 16 && info.bits != 24 && info.bits != 32)) {
      return fail(MxfProblem::kUnsupported);
    }
    if (blockAlign != 0 && blockAlign != info.channels * info.bits / 8) {
      return fail(MxfProblem::kUnsupported);
    }
  }
  info.blockAlign = info.channels * info.bits / 8;
  if (info.sampleRate == 0) return fail(MxfProblem::kUnsupported);
  return true;
}

}  // namespace mxf
}  // namespace velm
