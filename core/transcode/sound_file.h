// Audio files read and written through libsndfile: an owning handle, the
// source's format as the conversion needs it, and its broadcast-wave time
// reference.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#if defined(_WIN32)
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1  // sf_wchar_open
#endif
#include <sndfile.h>

namespace velm {

struct SndfileCloser {
  void operator()(SNDFILE* f) const noexcept {
    if (f) sf_close(f);
  }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// sf_open with a UTF-8 path (on Windows through the wide-character open, so
// that names outside the code page open too).
SNDFILE* OpenSoundFile(const std::string& path, int mode, SF_INFO* info);

// How samples of a written WAV file are encoded.
enum class SampleEncoding { kPcm8, kPcm16, kPcm24, kPcm32, kFloat32, kFloat64 };

int32_t EncodingBits(SampleEncoding e);
bool EncodingIsFloat(SampleEncoding e);
const char* EncodingName(SampleEncoding e);  // "16-bit", "32-bit float", ...

struct SourceFormat {
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int64_t frames = 0;
  int sfFormat = 0;              // libsndfile's format word (container | codec)
  std::string formatName;        // "FLAC", "MP3", "Ogg Vorbis", "WAV", ...
  bool lossy = false;            // a lossy codec: its PCM becomes 24-bit
  bool pcmWavOrAiff = false;     // a WAV or AIFF file of plain PCM or float samples
  SampleEncoding encoding = SampleEncoding::kPcm24;  // what a converted copy keeps
  bool hasTimeReference = false;  // a broadcast-wave time reference was read
  uint64_t timeReference = 0;     // samples since midnight, at sampleRate
};

// Opens path for reading; null with error set when libsndfile cannot decode it.
SndfilePtr OpenForReading(const std::string& path, SF_INFO& info, std::string& error);

// Reads the format of a file libsndfile can decode; false with error set otherwise.
bool ReadSourceFormat(const std::string& path, SourceFormat& out, std::string& error);

// Opens path for writing a WAV file (RF64 when dataBytes would pass the 4 GiB
// limit) with a bext chunk holding timeReference when hasTimeReference.
SndfilePtr OpenWavForWriting(const std::string& path, int32_t sampleRate, int32_t channels,
                             SampleEncoding encoding, uint64_t dataBytes, bool hasTimeReference,
                             uint64_t timeReference, std::string& error);

}  // namespace velm
