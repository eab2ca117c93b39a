// Writes the generated audio files of the example session into a folder:
//   dialog.wav   mono,   48 kHz, 24-bit WAV,  4 s  (a "voice": gliding tone in syllables)
//   music.wav    stereo, 48 kHz, 24-bit WAV,  8 s  (a slow chord, different per side)
//   fx.aif       mono,   48 kHz, 16-bit AIFF, 2 s  (a decaying noise burst)
//   ambience.wav stereo, 48 kHz, 24-bit RF64, 3 s  (soft filtered noise)
// The signals come from fixed seeds, so every run writes the same bytes.
#include "util/files.h"
#include "util/paths.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;

using Bytes = std::vector<uint8_t>;
// One sample of one channel at a frame, in -1..1.
using Signal = std::function<double(int frame, int channel)>;

void PutLe(Bytes& b, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutBe(Bytes& b, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutTag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

int32_t Quantise(double x, int bits) {
  const double full = std::ldexp(1.0, bits - 1) - 1;
  x = std::max(-1.0, std::min(1.0, x));
  return static_cast<int32_t>(std::lround(x * full));
}

Bytes Samples(const Signal& signal, int frames, int channels, int bits, bool bigEndian) {
  Bytes b;
  b.reserve(static_cast<size_t>(frames) * channels * bits / 8);
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) {
      const uint32_t v = static_cast<uint32_t>(Quantise(signal(f, c), bits));
      if (bigEndian)
        PutBe(b, v, bits / 8);
      else
        PutLe(b, v, bits / 8);
    }
  return b;
}

void PutFmt(Bytes& b, int channels, int bits) {
  const int blockAlign = channels * bits / 8;
  PutTag(b, "fmt ");
  PutLe(b, 16, 4);
  PutLe(b, 1, 2);  // integer PCM
  PutLe(b, channels, 2);
  PutLe(b, kRate, 4);
  PutLe(b, static_cast<uint64_t>(kRate) * blockAlign, 4);
  PutLe(b, blockAlign, 2);
  PutLe(b, bits, 2);
}

Bytes Wav(const Bytes& pcm, int channels, int bits) {
  Bytes b;
  PutTag(b, "RIFF");
  PutLe(b, 4 + 24 + 8 + pcm.size() + pcm.size() % 2, 4);
  PutTag(b, "WAVE");
  PutFmt(b, channels, bits);
  PutTag(b, "data");
  PutLe(b, pcm.size(), 4);
  b.insert(b.end(), pcm.begin(), pcm.end());
  if (pcm.size() % 2) b.push_back(0);
  return b;
}

// RF64 keeps its sizes in a "ds64" chunk; the 32-bit fields say 0xFFFFFFFF.
Bytes Rf64(const Bytes& pcm, int channels, int bits) {
  const uint64_t frames = pcm.size() / (channels * bits / 8);
  Bytes b;
  PutTag(b, "RF64");
  PutLe(b, 0xFFFFFFFFu, 4);
  PutTag(b, "WAVE");
  PutTag(b, "ds64");
  PutLe(b, 28, 4);
  PutLe(b, 4 + 36 + 24 + 8 + pcm.size() + pcm.size() % 2, 8);  // RIFF size
  PutLe(b, pcm.size(), 8);                                      // data size
  PutLe(b, frames, 8);                                          // sample count
  PutLe(b, 0, 4);                                               // no table
  PutFmt(b, channels, bits);
  PutTag(b, "data");
  PutLe(b, 0xFFFFFFFFu, 4);
  b.insert(b.end(), pcm.begin(), pcm.end());
  if (pcm.size() % 2) b.push_back(0);
  return b;
}

// The sample rate as an 80-bit IEEE extended float (whole positive rates).
void PutExtended(Bytes& b, uint32_t rate) {
  int shift = 0;
  while ((rate >> shift) > 1) ++shift;
  PutBe(b, 16383 + shift, 2);
  PutBe(b, static_cast<uint64_t>(rate) << (63 - shift), 8);
}

Bytes Aiff(const Bytes& pcm, int channels, int bits) {
  const uint64_t frames = pcm.size() / (channels * bits / 8);
  Bytes b;
  PutTag(b, "FORM");
  PutBe(b, 4 + 26 + 16 + pcm.size() + pcm.size() % 2, 4);
  PutTag(b, "AIFF");
  PutTag(b, "COMM");
  PutBe(b, 18, 4);
  PutBe(b, channels, 2);
  PutBe(b, frames, 4);
  PutBe(b, bits, 2);
  PutExtended(b, kRate);
  PutTag(b, "SSND");
  PutBe(b, 8 + pcm.size(), 4);
  PutBe(b, 0, 4);  // offset
  PutBe(b, 0, 4);  // block size
  b.insert(b.end(), pcm.begin(), pcm.end());
  if (pcm.size() % 2) b.push_back(0);
  return b;
}

// Written under a temporary name and moved into place when complete.
bool WriteFile(const std::string& path, const Bytes& bytes) {
  const std::string temp = path + ".tmp";
  {
    velm::FilePtr f(velm::OpenFile(temp, "wb"));
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    const bool closed = std::fclose(f.release()) == 0;
    if (!written || !closed) {
      velm::RemoveFile(temp);
      return false;
    }
  }
  if (velm::RenameFile(temp, path)) return true;
  velm::RemoveFile(temp);
  return false;
}

double Dialog(int frame) {
  const double t = static_cast<double>(frame) / kRate;
  // Syllables of about a fifth of a second, with short pauses between words.
  const double syllable = std::sin(kPi * std::fmod(t, 0.22) / 0.22);
  const double word = std::fmod(t, 1.1) < 0.9 ? 1.0 : 0.0;
  // The pitch glides around 140 Hz: 140 + 30 sin(2 pi 0.7 t), integrated.
  const double phase = 2 * kPi * (140 * t - 30 / (2 * kPi * 0.7) * std::cos(2 * kPi * 0.7 * t));
  const double voice = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase);
  return 0.3 * voice * syllable * syllable * word;
}

double Music(int frame, int channel) {
  const double t = static_cast<double>(frame) / kRate;
  static const double left[] = {220.0, 277.18, 329.63};
  static const double right[] = {164.81, 246.94, 392.0};
  const double* notes = channel == 0 ? left : right;
  double s = 0;
  for (int i = 0; i < 3; ++i) s += std::sin(2 * kPi * notes[i] * t);
  const double swell = 0.6 + 0.4 * std::sin(2 * kPi * 0.25 * t);
  const double fade = std::min(1.0, std::min(t / 0.5, (8.0 - t) / 0.5));
  return 0.2 * s * swell * fade;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    std::fprintf(argc == 2 ? stdout : stderr,
                 "usage: velm_make_example_media OUTPUT_FOLDER\n"
                 "Writes dialog.wav, music.wav, fx.aif and ambience.wav (RF64) into the folder.\n");
    return argc == 2 ? 0 : 2;
  }
  const std::string folder = argv[1];
  if (!velm::CreateDirectories(folder)) {
    std::fprintf(stderr, "velm_make_example_media: cannot create folder %s\n", folder.c_str());
    return 1;
  }

  std::mt19937 fxNoise(11);
  std::mt19937 airNoise(23);
  std::uniform_real_distribution<double> white(-1, 1);
  double lowpass[2] = {0, 0};

  struct Output {
    const char* name;
    Bytes bytes;
  };
  const Output outputs[] = {
      {"dialog.wav",
       Wav(Samples([](int f, int) { return Dialog(f); }, 4 * kRate, 1, 24, false), 1, 24)},
      {"music.wav", Wav(Samples(Music, 8 * kRate, 2, 24, false), 2, 24)},
      {"fx.aif", Aiff(Samples(
                          [&](int f, int) {
                            const double t = static_cast<double>(f) / kRate;
                            return 0.8 * white(fxNoise) * std::exp(-4 * t);
                          },
                          2 * kRate, 1, 16, true),
                      1, 16)},
      {"ambience.wav", Rf64(Samples(
                                [&](int, int c) {
                                  lowpass[c] += 0.05 * (white(airNoise) - lowpass[c]);
                                  return 0.5 * lowpass[c];
                                },
                                3 * kRate, 2, 24, false),
                            2, 24)},
  };
  for (const auto& out : outputs) {
    const std::string path = velm::JoinPath(folder, out.name);
    if (!WriteFile(path, out.bytes)) {
      std::fprintf(stderr, "velm_make_example_media: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
