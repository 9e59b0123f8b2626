// The synthesizer of the content build (see synth.h).
#include "synth.h"

#include <algorithm>
#include <cctype>
#include <cmath>

// Scans the table for an exact, case-sensitive match; on an unknown name it returns false and
// leaves *out untouched.
bool parseWave(const std::string& name, Wave* out) {
  static const struct { const char* name; Wave wave; } table[] = {
      {"sine", Wave::Sine},     {"square", Wave::Square}, {"pulse", Wave::Pulse},
      {"triangle", Wave::Triangle}, {"saw", Wave::Saw},   {"noise", Wave::Noise},
      {"toypiano", Wave::ToyPiano}, {"bell", Wave::Bell}, {"kick", Wave::Kick},
      {"snare", Wave::Snare},   {"hat", Wave::Hat},       {"pluck", Wave::Pluck}};
  for (const auto& t : table)
    if (name == t.name) { *out = t.wave; return true; }
  return false;
}

// Works like parseWave: an exact match sets *out, and an unknown name returns false without
// writing.
bool parseFilter(const std::string& name, Filter* out) {
  static const struct { const char* name; Filter filter; } table[] = {
      {"none", Filter::None}, {"lp", Filter::LowPass}, {"bp", Filter::BandPass}, {"hp", Filter::HighPass}};
  for (const auto& t : table)
    if (name == t.name) { *out = t.filter; return true; }
  return false;
}

// Without wrap, any frame outside [0, frames) is silently dropped; with wrap it is folded back
// into range, e.g. with 100 frames, frame -3 becomes (-3 % 100 + 100) % 100 = 97, and frame 105
// becomes 5.
void Buffer::add(long frame, float l, float r) {
  long n = static_cast<long>(frames());
  if (frame < 0) {
    if (!wrap) return;
    frame = (frame % n + n) % n;
  }
  if (frame >= n) {
    if (!wrap) return;
    frame %= n;
  }
  s[2 * frame] += l;
  s[2 * frame + 1] += r;
}

// Equal temperament around MIDI 69 at 440 Hz: 81 gives 880 Hz and 57 gives 220 Hz.
double noteFrequency(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Reads a letter, an optional sharp ('#' or '+') or flat ('b' or '-'), then octave digits read by
// atoi; "c4" gives (4+1)*12+0 = 60 and "bb3" gives (3+1)*12+11-1 = 58.
int parseNoteName(const std::string& s) {
  if (s.size() < 2) return -1;
  // Semitones above C for each letter, indexed by the letter minus 'a'.
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};   // a b c d e f g
  char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  if (c < 'a' || c > 'g') return -1;
  int n = base[c - 'a'];
  size_t i = 1;
  if (s[i] == '#' || s[i] == '+') { ++n; ++i; }
  else if (s[i] == 'b' || s[i] == '-') { --n; ++i; }
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
  int octave = std::atoi(s.c_str() + i);
  return (octave + 1) * 12 + n;
}

namespace {

// t is the phase in [0,1) and dt the phase step per sample; the correction is nonzero only within
// one step of the wrap, running from -1 just after it to +1 just before it, which rounds off the
// jump and cuts aliasing.
double polyBlep(double t, double dt) {
  if (t < dt) { t /= dt; return t + t - t * t - 1; }
  if (t > 1 - dt) { t = (t - 1) / dt; return t * t + t + t + 1; }
  return 0;
}

// These waves shape their own decay, take their length from ringTime and skip the ADSR envelope.
bool percussive(Wave w) {
  return w == Wave::ToyPiano || w == Wave::Bell || w == Wave::Kick || w == Wave::Snare || w == Wave::Hat || w == Wave::Pluck;
}

// How long a struck sound rings on its own.
double ringTime(Wave w) {
  switch (w) {
    case Wave::ToyPiano: return 1.6;
    case Wave::Bell: return 2.2;
    case Wave::Kick: return 0.45;
    case Wave::Snare: return 0.3;
    case Wave::Hat: return 0.12;
    case Wave::Pluck: return 0.9;
    default: return 0;
  }
}

}  // namespace

// For each sample it works out the frequency (sweep or glide, then vibrato), runs the oscillator,
// the one-pole low-pass, the optional resonant filter, then the envelope and tremolo, and adds the
// panned result at start+i. A held note of length 0.1 s with gate 1 and a linear release of 0.03 s
// renders 0.13 s, or 5733 frames.
void renderNote(Buffer& out, const Voice& v, const Note& n, uint32_t seed) {
  const double sr = SAMPLE_RATE;
  double held = n.length * v.gate;
  // An exponential release is let run to about -50 dB before it is cut.
  double releaseLength = v.expEnvelope ? 6 * v.release : v.release;
  double total = percussive(v.wave) ? ringTime(v.wave) : held + releaseLength;
  // Keyed sounds are damped when their note ends; drums and bells ring out.
  bool damped = v.wave == Wave::ToyPiano || v.wave == Wave::Pluck;
  long start = std::lround(n.start * sr);
  long count = std::lround(total * sr);
  double phase = 0, phase2 = 0, lp = 0, hpPrev = 0, noiseHold = 0, noiseAcc = 1;
  // A xorshift generator seeded by a multiply-add on seed, so the same seed always gives the same
  // noise.
  uint32_t rng = seed * 2654435761u + 12345u;
  auto rnd = [&]() {
    rng ^= rng << 13; rng ^= rng >> 17; rng ^= rng << 5;
    // The top 24 bits scaled by 2/2^24 and shifted by -1 give a value in [-1, 1).
    return (rng >> 8) * (2.0 / 16777216.0) - 1.0;
  };
  // Equal-power pan: -1 gives L=1, R=0, and 0 gives about 0.707 on each side.
  double panL = std::cos((v.pan + 1) * M_PI / 4), panR = std::sin((v.pan + 1) * M_PI / 4);
  // A cutoff of 0 gives alpha 1, so the one-pole stage passes the wave unchanged.
  double alpha = v.cutoff > 0 ? 1 - std::exp(-2 * M_PI * v.cutoff / sr) : 1;
  // A floor of 1 ms keeps the sweep from dividing by a zero note length.
  double sweepLen = std::max(n.length, 1e-3);
  // state of the resonant filter (two integrators)
  double ic1 = 0, ic2 = 0;
  // k is the damping 1/Q; flooring Q at 0.1 caps k at 10, and the default Q of 0.707 gives k of
  // about 1.414.
  const double k = 1 / std::max(v.resonance, 0.1);
  for (long i = 0; i < count; ++i) {
    double t = i / sr;
    double f = n.f0;
    // Glide approaches f1 exponentially, about 63% of the way after one glide time; otherwise the
    // pitch sweeps geometrically, e.g. 440 to 880 Hz over 0.2 s passes about 622 Hz at 0.1 s and
    // stays at f1 after the note length.
    if (n.f1 > 0 && v.glide > 0) f = n.f1 + (n.f0 - n.f1) * std::exp(-t / v.glide);
    else if (n.f1 > 0) f = n.f0 * std::pow(n.f1 / n.f0, std::min(t, sweepLen) / sweepLen);
    if (v.vibratoDepth > 0 && t > v.vibratoDelay) {
      // The vibrato depth fades in linearly over 0.15 s after the delay, so it does not start with
      // a jump.
      double ramp = std::min(1.0, (t - v.vibratoDelay) / 0.15);
      f *= 1 + v.vibratoDepth * ramp * std::sin(2 * M_PI * v.vibratoRate * (t - v.vibratoDelay));
    }
    // The phase step per sample, which also sets the width of the BLEP corrections.
    double dt = f / sr;
    double x = 0;
    switch (v.wave) {
      case Wave::Sine: x = std::sin(2 * M_PI * phase); break;
      case Wave::Square:
      case Wave::Pulse: {
        double duty = v.wave == Wave::Square ? 0.5 : v.duty;
        x = phase < duty ? 1 : -1;
        x += polyBlep(phase, dt);
        // The second correction smooths the falling edge at phase == duty, by shifting the phase
        // so that edge sits at the wrap.
        x -= polyBlep(std::fmod(phase + 1 - duty, 1.0), dt);
        // a narrow pulse sits mostly low: centre it, so it carries no offset
        x -= 2 * duty - 1;
        x *= 0.8;
        break;
      }
      case Wave::Triangle: x = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase; break;
      case Wave::Saw: x = (2 * phase - 1 - polyBlep(phase, dt)) * 0.7; break;
      case Wave::Noise:
        noiseAcc += dt;
        // Sample-and-hold noise draws a new value f times per second, so the frequency sets how
        // bright it sounds. noiseAcc starts at 1, so the first sample already draws a value.
        if (noiseAcc >= 1) { noiseAcc -= std::floor(noiseAcc); noiseHold = rnd(); }
        x = noiseHold * 0.8;
        break;
      case Wave::ToyPiano: {
        // a struck rod: the fundamental, a bright partial near the
        // fourth harmonic that dies fast, and a short knock at the start
        x = std::sin(2 * M_PI * phase) * std::exp(-t / 0.55) +
            0.3 * std::sin(2 * M_PI * phase2) * std::exp(-t / 0.09) +
            0.25 * rnd() * std::exp(-t / 0.004);
        // The second partial runs at 4.07 times the fundamental, on its own phase.
        phase2 += dt * 4.07;
        phase2 -= std::floor(phase2);
        break;
      }
      case Wave::Bell: {
        // An FM modulator at 3.5 times the frequency, with an index that decays from 2.2, so the
        // bell starts bright and mellows.
        double index = 2.2 * std::exp(-t / 0.35);
        x = std::sin(2 * M_PI * phase + index * std::sin(2 * M_PI * phase2)) * std::exp(-t / 0.7);
        phase2 += dt * 3.5;
        phase2 -= std::floor(phase2);
        break;
      }
      case Wave::Pluck: {
        double duty = 0.25;
        double sq = (phase < duty ? 1 : -1) + polyBlep(phase, dt) - polyBlep(std::fmod(phase + 1 - duty, 1.0), dt) -
                    (2 * duty - 1);
        x = sq * 0.7 * std::exp(-t / 0.22);
        break;
      }
      case Wave::Kick: {
        // The kick's pitch falls from f0 toward 45 Hz with a 35 ms time constant. It uses phase2,
        // so vibrato and sweeps on f do not reach it.
        double fk = 45 + (n.f0 - 45) * std::exp(-t / 0.035);
        phase2 += fk / sr;
        phase2 -= std::floor(phase2);
        x = std::sin(2 * M_PI * phase2) * std::exp(-t / 0.16) * 1.2;
        break;
      }
      case Wave::Snare: {
        double noise = rnd();
        x = 0.75 * noise * std::exp(-t / 0.08) + 0.5 * std::sin(2 * M_PI * phase) * std::exp(-t / 0.04);
        break;
      }
      case Wave::Hat: {
        double noise = rnd();
        // The difference of successive noise values acts as a crude high-pass, giving the hat its
        // hiss.
        x = (noise - hpPrev) * 0.5 * std::exp(-t / 0.025);
        hpPrev = noise;
        break;
      }
    }
    phase += dt;
    phase -= std::floor(phase);
    // The one-pole low-pass runs on every wave, before the resonant filter.
    lp += alpha * (x - lp);
    x = lp;
    if (v.filter != Filter::None) {
      // Zavalishin's trapezoidal state-variable filter: stable at any cutoff
      // and resonance, so the cutoff may move every sample.
      double fc = v.filterTo > 0 ? v.filterTo + (v.filterFrom - v.filterTo) * std::exp(-t / std::max(v.filterTime, 1e-4))
                                 : v.filterFrom;
      // The clamp keeps tan away from its pole at half the sample rate; the top is 0.45 * 44100 =
      // 19845 Hz.
      fc = std::clamp(fc, 20.0, 0.45 * sr);
      const double g = std::tan(M_PI * fc / sr);
      // The coefficients are recomputed for each sample because fc may move.
      const double a1 = 1 / (1 + g * (g + k)), a2 = g * a1, a3 = g * a2;
      const double v3 = x - ic2;
      const double v1 = a1 * ic1 + a2 * v3;
      const double v2 = ic2 + a2 * ic1 + a3 * v3;
      ic1 = 2 * v1 - ic1;
      ic2 = 2 * v2 - ic2;
      // The high-pass output is the input minus the damped band-pass minus the low-pass.
      x = v.filter == Filter::LowPass ? v2 : v.filter == Filter::BandPass ? v1 : x - k * v1 - v2;
    }
    // envelope
    double env;
    // The attack only fades the hit in, since the wave carries its own decay. Toy piano and pluck
    // then fall linearly to zero over the release once the note is no longer held.
    if (percussive(v.wave)) {
      env = std::min(1.0, t / std::max(v.attack, 1e-4));
      if (damped && t > held) env *= std::max(0.0, 1 - (t - held) / std::max(v.release, 1e-3));
    } else if (v.expEnvelope) {
      // A linear attack, then an exponential decay from 1 toward sustain with the decay time
      // constant.
      auto level = [&](double at) {
        if (at < v.attack) return at / v.attack;
        return v.sustain + (1 - v.sustain) * std::exp(-(at - v.attack) / std::max(v.decay, 1e-4));
      };
      env = level(std::min(t, held));
      if (t > held) {
        double r = t - held;
        // The exponential release is multiplied by a linear ramp ending at releaseLength (six time
        // constants, e^-6 ≈ 0.0025), so it reaches exactly zero where the note's frames end.
        env *= std::exp(-r / std::max(v.release, 1e-4)) * std::max(0.0, 1 - r / std::max(releaseLength, 1e-4));
      }
    } else {
      if (t < v.attack) env = t / v.attack;
      else if (t < v.attack + v.decay) env = 1 - (1 - v.sustain) * (t - v.attack) / v.decay;
      else env = v.sustain;
      if (t > held) {
        // the release starts from wherever the envelope stood
        double at = held;
        // The level reached at the moment of release, computed with the same ADSR rule as above.
        double envAt = at < v.attack ? at / v.attack : (at < v.attack + v.decay ? 1 - (1 - v.sustain) * (at - v.attack) / v.decay : v.sustain);
        env = envAt * std::max(0.0, 1 - (t - held) / std::max(v.release, 1e-3));
      }
    }
    // Tremolo scales the level by 1 at the start of each cycle and by 1-depth at half a cycle.
    if (v.tremoloDepth > 0) env *= 1 - v.tremoloDepth * (0.5 - 0.5 * std::cos(2 * M_PI * v.tremoloRate * t));
    double y = x * env * v.volume * n.velocity;
    // Frames past either end of the buffer are dropped or wrapped by Buffer::add.
    out.add(start + i, static_cast<float>(y * panL), static_cast<float>(y * panR));
  }
}

// The DC blocker computes y = x - xPrev + r*yPrev; at 44100 Hz, r = 1 - 2π*15/44100 ≈ 0.99786.
void blockDc(std::vector<float>& s, int channels, bool loop) {
  const double r = 1 - 2 * M_PI * 15.0 / SAMPLE_RATE;
  const size_t frames = s.size() / channels;
  for (int c = 0; c < channels; ++c) {
    double xPrev = 0, yPrev = 0;
    // The settling pass starts xPrev at the last sample and throws its output away, keeping only
    // the filter state.
    if (loop && frames > 0) {
      // One silent pass round the circle leaves the filter as it stands at
      // the end of the piece, which is where the piece starts again.
      xPrev = s[(frames - 1) * channels + c];
      for (size_t i = 0; i < frames; ++i) {
        const double x = s[i * channels + c];
        yPrev = x - xPrev + r * yPrev;
        xPrev = x;
      }
    }
    for (size_t i = 0; i < frames; ++i) {
      const double x = s[i * channels + c];
      const double y = x - xPrev + r * yPrev;
      xPrev = x;
      yPrev = y;
      s[i * channels + c] = static_cast<float>(y);
    }
  }
}

void lowPass(std::vector<float>& s, double cutoff) {
  // The same trapezoidal state-variable filter used for voices, with a fixed cutoff and k = √2 (Q
  // ≈ 0.707), taking the low-pass output only.
  const double g = std::tan(M_PI * std::clamp(cutoff, 20.0, 0.45 * SAMPLE_RATE) / SAMPLE_RATE), k = std::sqrt(2.0);
  const double a1 = 1 / (1 + g * (g + k)), a2 = g * a1, a3 = g * a2;
  double ic1 = 0, ic2 = 0;
  for (float& x : s) {
    const double v3 = x - ic2;
    const double v1 = a1 * ic1 + a2 * v3;
    const double v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2 * v1 - ic1;
    ic2 = 2 * v2 - ic2;
    x = static_cast<float>(v2);
  }
}

// Returns 0 for an empty vector.
float peakOf(const std::vector<float>& s) {
  float p = 0;
  for (float x : s) p = std::max(p, std::fabs(x));
  return p;
}

// Windows span window*channels samples and start every half window, so they overlap by 50%.
// Windows at the end are shorter and are averaged over their own length. An empty vector gives 0.
float windowedRmsPeak(const std::vector<float>& s, int channels, int window) {
  size_t step = static_cast<size_t>(window) * channels;
  float best = 0;
  for (size_t i = 0; i < s.size(); i += step / 2) {
    double sum = 0;
    size_t n = 0;
    for (size_t k = i; k < std::min(s.size(), i + step); ++k, ++n) sum += s[k] * s[k];
    if (n) best = std::max(best, static_cast<float>(std::sqrt(sum / n)));
  }
  return best;
}
