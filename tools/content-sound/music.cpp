// Music from note data.
//
//   song   tempo=BPM bars=N [beats=4] [loop=1] [tail=SECONDS] [level=DB]
//   voice  NAME wave=.. [duty= attack= decay= sustain= release= vol= pan=
//          vibrato=depth,rate vibdelay= cutoff= gate=]
//   def    NAME "mml"                   a phrase, used as $NAME
//   play   VOICE "mml" [at=BAR]         appended to the voice's part
//   chords "C | G | Am F | ..."         one bar per '|' group; chords in a
//                                        group share the bar equally
//   auto   VOICE style=NAME [octave=4] [from=BAR] [to=BAR] [vel=..]
//          parts made from the chords: bass8, bass4, bass2, arp8, arp16,
//          broken, stab, pad
//   drums  VOICE="x..x...." ... [from=BAR] [to=BAR] [every=N] [offset=K]
//          16 steps a bar ('x' full, 'o' soft, '.' rest); a later drums line
//          replaces an earlier one in the bars it covers
//   echo   time=BEATS feedback=.. mix=..
//
// MML: c d e f g a b (+ or # sharp, - flat) with an optional length (1, 2,
// 4, 8, 16, 32) and dots; r rest; oN octave; < > octave down, up; lN default
// length; vN velocity 0..15; ^N ties more length to the last note; [ ... ]N
// repeats; '|' is only for reading.
//
// A looping song is rendered round a circle: whatever rings past the end
// (note tails, echoes) sounds again at the start, and the offset is taken out
// round the same circle (see blockDc), so the loop has no seam.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "content_common.h"
#include "synth.h"

namespace {

// One note on a part's timeline: start and length in beats, a MIDI note number, and a velocity in
// which 1.0 is full (MML's v15).
struct Event { double beat, beats; int midi; double velocity; };

// The cursor is where the next MML appends; each note, rest or tie moves it on, and a play line's
// at= sets it.
struct Part {
  Voice voice;
  std::vector<Event> events;
  double cursor = 0;   // beats
};

// Replaces each $NAME (letters, digits, '_') with its def, expanding phrases inside phrases too. A
// phrase that names itself errors once the depth passes 8. Expansion happens when the play line is
// read, so only defs given earlier are seen.
std::string expand(const std::string& mml, const std::map<std::string, std::string>& defs, const std::string& path, int line, int depth = 0) {
  if (depth > 8) sourceError(path, line, "phrases nest too deep");
  std::string out;
  for (size_t i = 0; i < mml.size();) {
    if (mml[i] != '$') { out += mml[i++]; continue; }
    size_t j = i + 1;
    while (j < mml.size() && (std::isalnum(static_cast<unsigned char>(mml[j])) || mml[j] == '_')) ++j;
    std::string name = mml.substr(i + 1, j - i - 1);
    auto it = defs.find(name);
    if (it == defs.end()) sourceError(path, line, "unknown phrase $" + name);
    out += expand(it->second, defs, path, line, depth + 1);
    i = j;
  }
  return out;
}

// Kept per voice across all its play lines, so octave, default length and velocity carry from one
// line to the next; length is in beats, so 1 is a quarter note.
struct MmlState { int octave = 4; double length = 1; double velocity = 1; };

// Parses MML into events from `part.cursor` on.
void parseMml(const std::string& src, Part& part, MmlState& st, const std::string& path, int line) {
  size_t i = 0;
  // Reads a run of digits and moves `i` past it; with no digit it returns the fallback and
  // consumes nothing.
  auto number = [&](int fallback) {
    if (i >= src.size() || !std::isdigit(static_cast<unsigned char>(src[i]))) return fallback;
    int v = 0;
    while (i < src.size() && std::isdigit(static_cast<unsigned char>(src[i]))) v = v * 10 + (src[i++] - '0');
    return v;
  };
  // A length n gives 4/n beats (4 → 1, 8 → 0.5, 1 → 4); each dot adds half the previous addition,
  // so "4." is 1.5 and "4.." is 1.75. No number, or 0, uses the fallback, and dots still apply to
  // it.
  auto lengthAt = [&](double fallback) {
    int n = number(0);
    double beats = n > 0 ? 4.0 / n : fallback;
    double add = beats / 2;
    while (i < src.size() && src[i] == '.') { beats += add; add /= 2; ++i; }
    return beats;
  };
  // A stack, so loops nest: an inner '[' is read again on every outer pass and pushes a fresh
  // entry. -1 means the ']' count has not yet been read.
  std::vector<std::pair<size_t, int>> loops;   // position after '[', passes left
  while (i < src.size()) {
    // Letters are case-insensitive.
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(src[i++])));
    if (std::isspace(static_cast<unsigned char>(c)) || c == '|') continue;
    if (c >= 'a' && c <= 'g') {
      static const int base[7] = {9, 11, 0, 2, 4, 5, 7};
      // Octave 4's c is (4+1)*12 = 60; the table gives each letter's semitone above c, so o4 a is
      // 69.
      int midi = (st.octave + 1) * 12 + base[c - 'a'];
      while (i < src.size() && (src[i] == '+' || src[i] == '#' || src[i] == '-')) midi += src[i++] == '-' ? -1 : 1;
      double len = lengthAt(st.length);
      part.events.push_back({part.cursor, len, midi, st.velocity});
      part.cursor += len;
    } else if (c == 'r') {
      part.cursor += lengthAt(st.length);
    } else if (c == '^') {
      double len = lengthAt(st.length);
      // A tie lengthens the part's last event, even across rests or from an earlier play or auto
      // line.
      if (part.events.empty()) sourceError(path, line, "a tie with no note before it");
      part.events.back().beats += len;
      part.cursor += len;
    } else if (c == 'o') {
      // 'o' with no digits resets to octave 4; '<' and '>' have no limit.
      st.octave = number(4);
    } else if (c == '<') {
      --st.octave;
    } else if (c == '>') {
      ++st.octave;
    } else if (c == 'l') {
      st.length = lengthAt(1);
    } else if (c == 'v') {
      // No digits gives 15; the value is clamped to 0..15 and stored as 0..1.
      st.velocity = std::clamp(number(15), 0, 15) / 15.0;
    } else if (c == '[') {
      loops.push_back({i, -1});
    } else if (c == ']') {
      if (loops.empty()) sourceError(path, line, "']' without '['");
      int times = number(2);
      auto& top = loops.back();
      // On first reaching ']', passes left is set to count-1; each later arrival uses one and
      // jumps back. "[cd]3" plays three times; "]1" and "]0" both play once.
      if (top.second < 0) top.second = times - 1;
      if (top.second > 0) { --top.second; i = top.first; }
      else loops.pop_back();
    } else {
      sourceError(path, line, std::string("unknown MML letter '") + c + "'");
    }
  }
  if (!loops.empty()) sourceError(path, line, "'[' without ']'");
}

// root and bass are pitch classes 0..11; tones are semitones above the root.
struct Chord { double beat, beats; int root; std::vector<int> tones; int bass; };

// Accepts an upper-case A..G, an optional '#' or 'b', a quality from the table and an optional
// "/X" bass. The bass is parsed as a whole chord, so only its root is kept. "Cb" wraps to 11.
// Returns false for anything else.
bool parseChord(const std::string& s, int* root, std::vector<int>* tones, int* bass) {
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};
  if (s.empty() || s[0] < 'A' || s[0] > 'G') return false;
  size_t i = 1;
  int r = base[s[0] - 'A'];
  if (i < s.size() && (s[i] == '#' || s[i] == 'b')) r += s[i++] == '#' ? 1 : -1;
  std::string rest = s.substr(i), slash;
  size_t sl = rest.find('/');
  if (sl != std::string::npos) { slash = rest.substr(sl + 1); rest = rest.substr(0, sl); }
  static const std::map<std::string, std::vector<int>> qualities = {
      {"", {0, 4, 7}},        {"m", {0, 3, 7}},        {"7", {0, 4, 7, 10}},  {"m7", {0, 3, 7, 10}},
      {"maj7", {0, 4, 7, 11}}, {"sus4", {0, 5, 7}},    {"sus2", {0, 2, 7}},   {"dim", {0, 3, 6}},
      {"aug", {0, 4, 8}},     {"6", {0, 4, 7, 9}},     {"m6", {0, 3, 7, 9}},  {"add9", {0, 4, 7, 14}},
      {"9", {0, 4, 7, 10, 14}}};
  auto q = qualities.find(rest);
  if (q == qualities.end()) return false;
  *root = (r + 12) % 12;
  *tones = q->second;
  *bass = *root;
  if (!slash.empty()) {
    int br, dummyBass;
    std::vector<int> dummy;
    if (!parseChord(slash, &br, &dummy, &dummyBass)) return false;
    *bass = br;
  }
  return true;
}

// Only chords whose start beat lies in [fromBeat, toBeat) get notes; a chord that starts inside
// the range gets its full length. With octave 3, a C chord's root is 48.
void autoPart(Part& part, const std::vector<Chord>& chords, const std::string& style, int octave,
              double fromBeat, double toBeat, double vel, const std::string& path, int line) {
  for (const Chord& ch : chords) {
    if (ch.beat < fromBeat || ch.beat >= toBeat) continue;
    int root = (octave + 1) * 12 + ch.root;
    int bass = (octave + 1) * 12 + ch.bass;
    // Tones of 12 or more (add9's and 9's 14) are left out. For C major at octave 3 this gives 48
    // 52 55 60 64 67.
    std::vector<int> up;   // chord tones over two octaves from the root
    for (int o = 0; o < 2; ++o)
      for (int t : ch.tones) if (t < 12) up.push_back(root + t + 12 * o);
    std::sort(up.begin(), up.end());
    // Notes that would start at or after the chord's end are dropped, and lengths are cut at the
    // chord's end, so no note rings into the next chord.
    auto put = [&](double at, double len, int midi, double v) {
      if (at < ch.beat + ch.beats - 1e-9) part.events.push_back({ch.beat + at, std::min(len, ch.beats - at), midi, vel * v});
    };
    if (style == "bass8") {
      // Eighths of root, octave, fifth, octave; the eighth at each multiple of eight steps (the
      // first of a 4-beat chord) plays the slash bass. Off-beats play at 0.7.
      const int steps[8] = {0, 12, 7, 12, 0, 12, 7, 12};
      for (int k = 0; k * 0.5 < ch.beats; ++k) put(k * 0.5, 0.5, (k % 8 == 0 ? bass : root) + steps[k % 8], k % 2 ? 0.7 : 1.0);
    } else if (style == "bass4") {
      // Quarters alternating the bass note and the fifth above the root.
      for (int k = 0; k < ch.beats; ++k) put(k, 1, (k % 2 ? root + 7 : bass), k % 2 ? 0.8 : 1.0);
    } else if (style == "bass2") {
      for (int k = 0; k * 2 < ch.beats; ++k) put(k * 2, 2, k % 2 ? root + 7 : bass, 1.0);
    } else if (style == "arp8" || style == "arp16") {
      double step = style == "arp8" ? 0.5 : 0.25;
      std::vector<int> seq = up;
      // Runs up, then back down without repeating the top or bottom note: 48 52 55 60 64 67 64 60
      // 55 52 for C, then it repeats.
      for (int k = static_cast<int>(up.size()) - 2; k > 0; --k) seq.push_back(up[k]);
      for (int k = 0; k * step < ch.beats; ++k) put(k * step, step, seq[k % seq.size()], k % 2 ? 0.75 : 1.0);
    } else if (style == "broken") {
      const int pick[8] = {0, 2, 4, 5, 4, 2, 3, 2};
      // Indices wrap on the size of up; for a triad this plays 48 55 64 67 64 55 60 55. The
      // 1.5-beat notes overlap, and every second beat is accented.
      for (int k = 0; k * 0.5 < ch.beats; ++k) put(k * 0.5, 1.5, up[pick[k % 8] % up.size()], k % 4 == 0 ? 1.0 : 0.7);
    } else if (style == "stab") {
      for (int k = 0; k < ch.beats; ++k)
        for (size_t t = 0; t < 3 && t < up.size(); ++t) put(k + 0.5, 0.4, up[t + 1 < up.size() ? t + 1 : t], 0.8);
    } else if (style == "pad") {
      // The lowest three tones held for the whole chord.
      for (size_t t = 0; t < 3 && t < up.size(); ++t) put(0, ch.beats, up[t], 0.8);
    } else {
      sourceError(path, line, "unknown style '" + style + "'");
    }
  }
}

// Only keys present on the line change the voice; any other key keeps its current value. A second
// voice line with the same name therefore adjusts the voice rather than resetting it.
void applyVoice(Voice& v, const SourceLine& l, const std::string& path) {
  if (l.has("wave") && !parseWave(l.str("wave"), &v.wave)) sourceError(path, l.lineNo, "unknown wave");
  v.duty = l.num("duty", v.duty);
  v.attack = l.num("attack", v.attack);
  v.decay = l.num("decay", v.decay);
  v.sustain = l.num("sustain", v.sustain);
  v.release = l.num("release", v.release);
  v.volume = l.num("vol", v.volume);
  v.pan = l.num("pan", v.pan);
  v.cutoff = l.num("cutoff", v.cutoff);
  v.gate = l.num("gate", v.gate);
  auto vib = l.nums("vibrato", 2, {v.vibratoDepth, v.vibratoRate});
  v.vibratoDepth = vib[0];
  v.vibratoRate = vib[1];
  v.vibratoDelay = l.num("vibdelay", v.vibratoDelay);
}

}  // namespace

// Lines are handled top to bottom, so a def, voice or chords line must come before the play or
// auto line that uses it. Drums are added after every line is read. Every event is then rendered,
// echoed, DC-blocked and scaled to the requested level.
std::vector<float> renderSong(const std::string& path) {
  auto lines = readSource(path);
  if (lines.empty() || lines[0].kind != "song") fatal(path + ": the first line must be 'song'");
  const SourceLine& head = lines[0];
  double tempo = head.num("tempo", 120), beatsPerBar = head.num("beats", 4);
  int bars = static_cast<int>(head.num("bars", 16));
  bool loop = head.num("loop", 1) != 0;
  // A looping song gets no tail, since what rings past the end is wrapped to the start of the
  // buffer.
  double tail = loop ? 0 : head.num("tail", 2);
  double level = head.num("level", -16);
  if (!(tempo > 20 && tempo < 400) || bars < 1 || bars > 400) sourceError(path, head.lineNo, "tempo or bars out of range");
  double secondsPerBeat = 60.0 / tempo;
  double songBeats = bars * beatsPerBar;

  std::map<std::string, Part> parts;
  std::vector<std::string> order;   // voices in the order they were declared
  std::map<std::string, MmlState> states;
  std::map<std::string, std::string> defs;
  std::vector<Chord> chords;
  struct DrumLine { const SourceLine* line; int from, to, every, offset; };
  std::vector<DrumLine> drumLines;
  double echoTime = 0, echoFeedback = 0, echoMix = 0;

  for (size_t i = 1; i < lines.size(); ++i) {
    const SourceLine& l = lines[i];
    if (l.kind == "voice") {
      if (l.words.empty()) sourceError(path, l.lineNo, "voice needs a name");
      const std::string& name = l.words[0];
      if (!parts.count(name)) order.push_back(name);
      // Redeclaring a voice keeps its first place in the render order.
      applyVoice(parts[name].voice, l, path);
    } else if (l.kind == "def") {
      if (l.words.size() != 2) sourceError(path, l.lineNo, "def needs a name and quoted MML");
      defs[l.words[0]] = l.words[1];
    } else if (l.kind == "play") {
      if (l.words.size() != 2 || !parts.count(l.words[0])) sourceError(path, l.lineNo, "play needs a declared voice and quoted MML");
      Part& p = parts[l.words[0]];
      // at= counts bars from 0: at=2 in 4/4 puts the cursor at beat 8.
      if (l.has("at")) p.cursor = l.num("at") * beatsPerBar;
      parseMml(expand(l.words[1], defs, path, l.lineNo), p, states[l.words[0]], path, l.lineNo);
    } else if (l.kind == "chords") {
      if (l.words.size() != 1) sourceError(path, l.lineNo, "chords needs one quoted list");
      // A new chords line continues from where the previous one ended.
      double beat = chords.empty() ? 0 : chords.back().beat + chords.back().beats;
      std::stringstream bs(l.words[0]);
      std::string barText;
      while (std::getline(bs, barText, '|')) {
        std::stringstream cs(barText);
        std::vector<std::string> names;
        std::string name;
        while (cs >> name) names.push_back(name);
        // Empty groups, such as after a trailing '|', take no bar.
        if (names.empty()) continue;
        for (const std::string& n : names) {
          // Chords in a group split the bar: "Am F" in 4/4 gives 2 beats each.
          Chord ch{beat, beatsPerBar / names.size(), 0, {}, 0};
          if (!parseChord(n, &ch.root, &ch.tones, &ch.bass)) sourceError(path, l.lineNo, "bad chord '" + n + "'");
          chords.push_back(ch);
          beat += ch.beats;
        }
      }
    } else if (l.kind == "auto") {
      if (l.words.size() != 1 || !parts.count(l.words[0])) sourceError(path, l.lineNo, "auto needs a declared voice");
      // from= and to= are given in bars and turned into beats; to defaults to the song's end and
      // octave to 3.
      autoPart(parts[l.words[0]], chords, l.str("style"), static_cast<int>(l.num("octave", 3)),
               l.num("from", 0) * beatsPerBar, l.num("to", bars) * beatsPerBar, l.num("vel", 1), path, l.lineNo);
    } else if (l.kind == "drums") {
      for (const auto& [name, pattern] : l.values) {
        if (name == "from" || name == "to" || name == "every" || name == "offset") continue;
        if (!parts.count(name)) sourceError(path, l.lineNo, "drums name an undeclared voice '" + name + "'");
        (void)pattern;
      }
      // The pointer into `lines` stays valid for the whole function. every is at least 1.
      drumLines.push_back({&l, static_cast<int>(l.num("from", 0)), static_cast<int>(l.num("to", bars)),
                           std::max(1, static_cast<int>(l.num("every", 1))), static_cast<int>(l.num("offset", 0))});
    } else if (l.kind == "echo") {
      // time is in beats: 0.75 at 120 BPM is 0.375 s.
      echoTime = l.num("time", 0.75) * secondsPerBeat;
      echoFeedback = std::clamp(l.num("feedback", 0.3), 0.0, 0.8);
      echoMix = l.num("mix", 0.25);
    } else {
      sourceError(path, l.lineNo, "unknown line '" + l.kind + "'");
    }
  }

  // Drums: for each bar, the last drums line that covers it.
  for (int bar = 0; bar < bars; ++bar) {
    const DrumLine* use = nullptr;
    for (const DrumLine& d : drumLines)
      if (bar >= d.from && bar < d.to && (bar - d.from) % d.every == d.offset) use = &d;
    if (!use) continue;
    for (const auto& [name, pattern] : use->line->values) {
      if (!parts.count(name)) continue;
      // Sixteen steps to the bar: 0.25 beats in 4/4. Characters past the sixteenth are ignored.
      double stepBeats = beatsPerBar / 16;
      for (size_t k = 0; k < pattern.size() && k < 16; ++k) {
        if (pattern[k] != 'x' && pattern[k] != 'o') continue;
        // Every drum hit is MIDI 36; 'o' plays at 0.55.
        parts[name].events.push_back({bar * beatsPerBar + k * stepBeats, stepBeats, 36, pattern[k] == 'x' ? 1.0 : 0.55});
      }
    }
  }

  // 16 bars of 4/4 at 120 BPM is 32 s, so 1411200 frames at 44100 Hz plus any tail.
  size_t frames = static_cast<size_t>(std::lround((songBeats * secondsPerBeat + tail) * SAMPLE_RATE));
  Buffer buf(frames, loop);
  // Each note gets its own seed, and renders are the same from run to run.
  uint32_t seed = 1;
  for (const std::string& name : order) {
    const Part& p = parts[name];
    for (const Event& e : p.events) {
      // Notes that start at or after the last bar are dropped; notes that start earlier still ring
      // past the end.
      if (e.beat >= songBeats - 1e-9) continue;
      Note n;
      n.start = e.beat * secondsPerBeat;
      n.length = e.beats * secondsPerBeat;
      // A Kick voice always starts at 150 Hz, whatever the note.
      n.f0 = p.voice.wave == Wave::Kick ? 150 : noteFrequency(e.midi);
      n.velocity = e.velocity;
      renderNote(buf, p.voice, n, seed++);
    }
  }

  if (echoTime > 0 && echoMix > 0) {
    // Ping-pong echo; round the circle three times for a loop so that the
    // echoes of the last bars fall on the first ones.
    size_t d = static_cast<size_t>(std::lround(echoTime * SAMPLE_RATE));
    std::vector<float> wet(buf.s.size(), 0.0f);
    int passes = loop ? 3 : 1;
    for (int pass = 0; pass < passes; ++pass)
      for (size_t i = 0; i < frames; ++i) {
        long j = static_cast<long>(i) - static_cast<long>(d);
        float inL = 0, inR = 0, fbL = 0, fbR = 0;
        // Without a loop, the first d frames have no earlier input and stay dry. With a loop the
        // read wraps round; the wrapped wet values are still zero on the first pass, so later
        // passes fill them in.
        if (j >= 0 || loop) {
          size_t jj = static_cast<size_t>((j % static_cast<long>(frames) + static_cast<long>(frames)) % static_cast<long>(frames));
          inL = buf.s[2 * jj];
          inR = buf.s[2 * jj + 1];
          fbL = wet[2 * jj];
          fbR = wet[2 * jj + 1];
        }
        // the left echo feeds the right and back again
        wet[2 * i] = static_cast<float>((inR + fbR) * echoFeedback);
        wet[2 * i + 1] = static_cast<float>((inL + fbL) * echoFeedback);
      }
    // wet already carries one factor of feedback, so dividing it out puts the first echo at mix:
    // with feedback 0.3 and mix 0.25 the echoes are 0.25, 0.075 and so on. The max guards against
    // a zero feedback.
    for (size_t i = 0; i < buf.s.size(); ++i) buf.s[i] += static_cast<float>(wet[i] * echoMix / std::max(echoFeedback, 1e-6));
  }

  blockDc(buf.s, 2, loop);
  // Loudness is the loudest 0.4 s window (17640 frames), so quiet intros do not pull up the level.
  float rms = windowedRmsPeak(buf.s, 2, SAMPLE_RATE * 2 / 5);
  float peak = peakOf(buf.s);
  if (rms <= 0) fatal(path + ": the song is silent");
  // level -16 dB targets an RMS of 10^(-0.8), about 0.158, unless that would lift the peak above
  // 0.89.
  float scale = static_cast<float>(std::pow(10.0, level / 20.0)) / rms;
  scale = std::min(scale, 0.89f / peak);
  for (float& s : buf.s) s *= scale;
  if (!loop) {
    // A non-looping song fades linearly to zero over its last 20 ms (882 frames), or over the
    // whole song if it is shorter.
    size_t fade = std::min<size_t>(frames, SAMPLE_RATE / 50);
    for (size_t i = 0; i < fade; ++i) {
      float g = static_cast<float>(i) / fade;
      buf.s[2 * (frames - 1 - i)] *= g;
      buf.s[2 * (frames - 1 - i) + 1] *= g;
    }
  }
  return buf.s;
}
