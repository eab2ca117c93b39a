#include "transcode/sound_file.h"

#include <cstring>

#include "util/platform.h"

namespace velm {

SNDFILE* OpenSoundFile(const std::string& path, int mode, SF_INFO* info) {
#if defined(_WIN32)
  return sf_wchar_open(platform::WidePath(path).c_str(), mode, info);
#else
  return sf_open(path.c_str(), mode, info);
#endif
}

namespace {

struct CodecFacts {
  const char* name;
  bool lossy;
  SampleEncoding encoding;
};

// What a codec keeps when it is written as WAV: lossless PCM keeps its depth
// (float stays float), lossy and companded codecs become 24-bit.
CodecFacts Codec(int subtype) {
  switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return {"8-bit", false, SampleEncoding::kPcm8};
    case SF_FORMAT_PCM_16: return {"16-bit", false, SampleEncoding::kPcm16};
    case SF_FORMAT_PCM_24: return {"24-bit", false, SampleEncoding::kPcm24};
    case SF_FORMAT_PCM_32: return {"32-bit", false, SampleEncoding::kPcm32};
    case SF_FORMAT_FLOAT: return {"32-bit float", false, SampleEncoding::kFloat32};
    case SF_FORMAT_DOUBLE: return {"64-bit float", false, SampleEncoding::kFloat64};
    case SF_FORMAT_ALAC_16: return {"ALAC 16-bit", false, SampleEncoding::kPcm16};
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24: return {"ALAC 24-bit", false, SampleEncoding::kPcm24};
    case SF_FORMAT_ALAC_32: return {"ALAC 32-bit", false, SampleEncoding::kPcm32};
    default: return {"compressed", true, SampleEncoding::kPcm24};
  }
}

const char* ContainerName(int major, int subtype) {
  switch (major) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64: return "WAV";
    case SF_FORMAT_AIFF: return "AIFF";
    case SF_FORMAT_FLAC: return "FLAC";
    case SF_FORMAT_MPEG: return "MP3";
    case SF_FORMAT_CAF: return "CAF";
    case SF_FORMAT_W64: return "W64";
    case SF_FORMAT_OGG:
      if (subtype == SF_FORMAT_OPUS) return "Opus";
      if (subtype == SF_FORMAT_VORBIS) return "Ogg Vorbis";
      return "Ogg";
    default: return "audio";
  }
}

int SubtypeOf(SampleEncoding e) {
  switch (e) {
    case SampleEncoding::kPcm8: return SF_FORMAT_PCM_U8;
    case SampleEncoding::kPcm16: return SF_FORMAT_PCM_16;
    case SampleEncoding::kPcm24: return SF_FORMAT_PCM_24;
    case SampleEncoding::kPcm32: return SF_FORMAT_PCM_32;
    case SampleEncoding::kFloat32: return SF_FORMAT_FLOAT;
    case SampleEncoding::kFloat64: return SF_FORMAT_DOUBLE;
  }
  return SF_FORMAT_PCM_24;
}

}  // namespace

int32_t EncodingBits(SampleEncoding e) {
  switch (e) {
    case SampleEncoding::kPcm8: return 8;
    case SampleEncoding::kPcm16: return 16;
    case SampleEncoding::kPcm24: return 24;
    case SampleEncoding::kPcm32:
    case SampleEncoding::kFloat32: return 32;
    case SampleEncoding::kFloat64: return 64;
  }
  return 24;
}

bool EncodingIsFloat(SampleEncoding e) {
  return e == SampleEncoding::kFloat32 || e == SampleEncoding::kFloat64;
}

const char* EncodingName(SampleEncoding e) {
  switch (e) {
    case SampleEncoding::kPcm8: return "8-bit";
    case SampleEncoding::kPcm16: return "16-bit";
    case SampleEncoding::kPcm24: return "24-bit";
    case SampleEncoding::kPcm32: return "32-bit";
    case SampleEncoding::kFloat32: return "32-bit float";
    case SampleEncoding::kFloat64: return "64-bit float";
  }
  return "24-bit";
}

SndfilePtr OpenForReading(const std::string& path, SF_INFO& info, std::string& error) {
  std::memset(&info, 0, sizeof info);
  SndfilePtr f(OpenSoundFile(path, SFM_READ, &info));
  if (!f) {
    error = sf_strerror(nullptr);
    return f;
  }
  if (info.channels <= 0 || info.samplerate <= 0) {
    error = "no audio channels or sample rate";
    f.reset();
  }
  return f;
}

bool ReadSourceFormat(const std::string& path, SourceFormat& out, std::string& error) {
  SF_INFO info;
  SndfilePtr f = OpenForReading(path, info, error);
  if (!f) return false;
  out = SourceFormat();
  const int major = info.format & SF_FORMAT_TYPEMASK;
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  const CodecFacts codec = Codec(subtype);
  out.sampleRate = info.samplerate;
  out.channels = info.channels;
  out.frames = info.frames;
  out.sfFormat = info.format;
  out.formatName = ContainerName(major, subtype);
  out.lossy = codec.lossy;
  out.encoding = codec.encoding;
  const bool wavOrAiff = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX ||
                         major == SF_FORMAT_RF64 || major == SF_FORMAT_AIFF;
  const bool plain = subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8 ||
                     subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_PCM_24 ||
                     subtype == SF_FORMAT_PCM_32 || subtype == SF_FORMAT_FLOAT ||
                     subtype == SF_FORMAT_DOUBLE;
  out.pcmWavOrAiff = wavOrAiff && plain;
  SF_BROADCAST_INFO bext;
  std::memset(&bext, 0, sizeof bext);
  if (sf_command(f.get(), SFC_GET_BROADCAST_INFO, &bext, sizeof bext) == SF_TRUE) {
    out.hasTimeReference = true;
    out.timeReference = (static_cast<uint64_t>(bext.time_reference_high) << 32) |
                        bext.time_reference_low;
  }
  return true;
}

SndfilePtr OpenWavForWriting(const std::string& path, int32_t sampleRate, int32_t channels,
                             SampleEncoding encoding, uint64_t dataBytes, bool hasTimeReference,
                             uint64_t timeReference, std::string& error) {
  // Headroom for the header chunks below the 4 GiB limit of plain RIFF.
  const bool large = dataBytes > 0xFFFFFFFFull - (1u << 20);
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = (large ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SubtypeOf(encoding);
  if (!sf_format_check(&info)) {
    error = "unsupported WAV format";
    return nullptr;
  }
  SndfilePtr f(OpenSoundFile(path, SFM_WRITE, &info));
  if (!f) {
    error = sf_strerror(nullptr);
    return f;
  }
  // Float input written to integer PCM is clipped instead of wrapping.
  sf_command(f.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
  if (hasTimeReference) {
    SF_BROADCAST_INFO bext;
    std::memset(&bext, 0, sizeof bext);
    bext.time_reference_low = static_cast<uint32_t>(timeReference & 0xFFFFFFFFu);
    bext.time_reference_high = static_cast<uint32_t>(timeReference >> 32);
    bext.version = 1;
    std::strncpy(bext.originator, "Velmora", sizeof bext.originator);
    if (sf_command(f.get(), SFC_SET_BROADCAST_INFO, &bext, sizeof bext) != SF_TRUE) {
      error = "could not write the broadcast-wave chunk";
      return nullptr;
    }
  }
  return f;
}

}  // namespace velm
