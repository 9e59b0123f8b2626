// Sound effects from parameter files.
//
//   sound length=SECONDS [level=DB] [lowpass=HZ]
//   tone  at=SECONDS len=SECONDS wave=NAME (f0=HZ | note=c6) [f1=HZ | note1=g6]
//         [glide=SECONDS] [duty=..] [attack= decay= sustain= release=] [env=exp]
//         [vol=..] [vibrato=depth,rate] [tremolo=depth,rate] [cutoff=HZ] [gate=..]
//         [filter=lp|bp|hp fc=HZ [fc1=HZ] [ftime=SECONDS] [q=..]]
//
// glide: the pitch springs from f0 toward f1 with that time constant instead
// of sweeping evenly over the note. env=exp: decay and release fall
// exponentially. filter: a resonant filter whose cutoff moves from fc toward
// fc1 with the time constant ftime.
//
// The result is mono, low-passed as a whole (at 9 kHz unless `lowpass` says
// otherwise), with no offset (a DC blocker runs over it); it is
// scaled so that its loudest 50 ms sit at `level` dB (default -14), but never
// so far that a peak passes -1 dB.
#include <cmath>
#include <string>
#include <vector>

#include "content_common.h"
#include "synth.h"

namespace {

double frequencyOf(const SourceLine& l, const char* hzKey, const char* noteKey, double fallback, const std::string& path) {
  if (l.has(noteKey)) {
    int m = parseNoteName(l.str(noteKey));
    if (m < 0) sourceError(path, l.lineNo, std::string("bad note in ") + noteKey);
    return noteFrequency(m);
  }
  return l.num(hzKey, fallback);
}

}  // namespace

std::vector<float> renderEffect(const std::string& path) {
  auto lines = readSource(path);
  if (lines.empty() || lines[0].kind != "sound") fatal(path + ": the first line must be 'sound'");
  double length = lines[0].num("length", 0.5);
  if (!(length > 0 && length < 30)) sourceError(path, lines[0].lineNo, "length out of range");
  double level = lines[0].num("level", -14);
  double topCut = lines[0].num("lowpass", 9000);
  Buffer buf(static_cast<size_t>(std::lround(length * SAMPLE_RATE)));
  uint32_t seed = 1;
  for (size_t i = 1; i < lines.size(); ++i) {
    const SourceLine& l = lines[i];
    if (l.kind != "tone") sourceError(path, l.lineNo, "unknown line '" + l.kind + "'");
    Voice v;
    if (!parseWave(l.str("wave", "square"), &v.wave)) sourceError(path, l.lineNo, "unknown wave");
    v.duty = l.num("duty", 0.5);
    v.attack = l.num("attack", 0.003);
    v.decay = l.num("decay", 0.05);
    v.sustain = l.num("sustain", 0.7);
    v.release = l.num("release", 0.03);
    v.volume = l.num("vol", 0.5);
    v.cutoff = l.num("cutoff", 0);
    v.gate = l.num("gate", 1.0);
    auto vib = l.nums("vibrato", 2, {0, 6});
    v.vibratoDepth = vib[0];
    v.vibratoRate = vib[1];
    v.vibratoDelay = 0;
    auto trem = l.nums("tremolo", 2, {0, 0});
    v.tremoloDepth = trem[0];
    v.tremoloRate = trem[1];
    v.glide = l.num("glide", 0);
    std::string env = l.str("env", "linear");
    if (env != "linear" && env != "exp") sourceError(path, l.lineNo, "env must be linear or exp");
    v.expEnvelope = env == "exp";
    if (!parseFilter(l.str("filter", "none"), &v.filter)) sourceError(path, l.lineNo, "unknown filter");
    v.filterFrom = l.num("fc", 1000);
    v.filterTo = l.num("fc1", 0);
    v.filterTime = l.num("ftime", 0.05);
    v.resonance = l.num("q", 0.707);
    Note n;
    n.start = l.num("at", 0);
    n.length = l.num("len", 0.1);
    n.f0 = frequencyOf(l, "f0", "note", 440, path);
    n.f1 = frequencyOf(l, "f1", "note1", 0, path);
    renderNote(buf, v, n, seed++);
  }
  std::vector<float> mono(buf.frames());
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = (buf.s[2 * i] + buf.s[2 * i + 1]) * 0.5f;
  lowPass(mono, topCut);
  blockDc(mono, 1, false);
  // A short fade at the very end, so a cut tail never clicks.
  size_t fade = std::min<size_t>(mono.size(), SAMPLE_RATE / 200);
  for (size_t i = 0; i < fade; ++i) mono[mono.size() - 1 - i] *= static_cast<float>(i) / fade;
  float rms = windowedRmsPeak(mono, 1, SAMPLE_RATE / 20);
  float peak = peakOf(mono);
  if (rms <= 0 || peak <= 0) fatal(path + ": the sound is silent");
  float scale = static_cast<float>(std::pow(10.0, level / 20.0)) / rms;
  scale = std::min(scale, 0.89f / peak);
  for (float& s : mono) s *= scale;
  return mono;
}
