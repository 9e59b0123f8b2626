// The small synthesizer behind the sound effects and the music: band-limited
// chip waves, a toy piano, an FM bell, noise drums, envelopes, and buffers
// that can wrap around so that a loop has no seam.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int SAMPLE_RATE = 44100;

enum class Wave { Sine, Square, Pulse, Triangle, Saw, Noise, ToyPiano, Bell, Kick, Snare, Hat, Pluck };
// false when the name is unknown
bool parseWave(const std::string& name, Wave* out);

// The resonant filter of a voice: a two-pole state-variable filter whose
// cutoff can glide during the note.
enum class Filter { None, LowPass, BandPass, HighPass };
// "lp", "bp", "hp" or "none"; false when the name is unknown.
bool parseFilter(const std::string& name, Filter* out);

struct Voice {
  Wave wave = Wave::Square;
  double duty = 0.5;          // pulse width 0..1
  double attack = 0.005, decay = 0.1, sustain = 0.7, release = 0.05;   // seconds, level
  double volume = 0.3;
  double pan = 0;             // -1 left .. 1 right
  double vibratoDepth = 0;    // fraction of the frequency
  double vibratoRate = 5.5;   // Hz
  double vibratoDelay = 0.2;  // seconds before vibrato starts
  double cutoff = 0;          // one-pole low-pass in Hz (0: none)
  double gate = 0.9;          // fraction of a note's length that is held
  // Shaping for designed effects; the defaults leave a voice as above.
  Filter filter = Filter::None;
  double filterFrom = 1000;   // cutoff in Hz when the note starts
  double filterTo = 0;        // cutoff it glides to (0: stays at filterFrom)
  double filterTime = 0.05;   // seconds: time constant of that glide
  double resonance = 0.707;   // the filter's Q
  double glide = 0;           // seconds: the pitch springs from f0 toward f1 with this time
                              // constant (0: an even exponential sweep over the note)
  bool expEnvelope = false;   // decay and release fall exponentially, as struck things do
  double tremoloDepth = 0;    // 0..1 of the level
  double tremoloRate = 0;     // Hz
};

// A note: frequency sweeps exponentially from f0 to f1 over its length.
struct Note {
  double start = 0;     // seconds
  double length = 0.1;  // seconds held (before the release)
  double f0 = 440, f1 = 0;   // f1 0: no sweep
  double velocity = 1;
};

// Stereo buffer of interleaved floats. With wrap set, samples past the end
// are added at the start, so that a looping piece continues seamlessly.
struct Buffer {
  std::vector<float> s;   // interleaved left, right
  bool wrap = false;
  explicit Buffer(size_t frames, bool wrapAround = false) : s(frames * 2, 0.0f), wrap(wrapAround) {}
  size_t frames() const { return s.size() / 2; }
  void add(long frame, float l, float r);
};

// Renders one note of a voice into the buffer. `seed` varies the noise.
void renderNote(Buffer& out, const Voice& v, const Note& n, uint32_t seed);

double noteFrequency(int midi);
// "c4", "f#5", "bb3" -> MIDI number; -1 when malformed.
int parseNoteName(const std::string& s);

// Removes the constant offset and the slow drift below about 15 Hz that no
// speaker plays: a one-pole DC blocker over interleaved samples. With loop
// set, the piece is treated as a circle: the filter runs once round it to
// settle, so the first sample continues from the last.
void blockDc(std::vector<float>& s, int channels, bool loop);

// A gentle two-pole low-pass (Butterworth) over mono samples: takes the
// fizz off the top of a whole effect.
void lowPass(std::vector<float>& s, double cutoff);

// Largest absolute sample value.
float peakOf(const std::vector<float>& s);
// Largest RMS over windows of `window` frames (both channels together).
float windowedRmsPeak(const std::vector<float>& s, int channels, int window);
