// The browser build's tests: the page in Debian's Chromium, headless, driven
// through puppeteer-core, served by a local server on 127.0.0.1 that this
// driver starts and stops; and pomporo-sim under Node beside the desktop's.
//
//   node tests/web/driver.mjs [--only REGEXP] [--skip REGEXP]   (test names)
//   node tests/web/driver.mjs --bench      (figures, not tests)
//
// The page runs with ?test=60: the game's clock moves on by one frame of
// 1/60 s at each animation frame, so the game's frames, not the wall clock,
// pace every wait here (headless frame pacing stalls at times). Keys reach
// the game as the browser's own key events; the driver holds the game at a
// chosen frame (Module.kitHoldAt) to press or release them there, which
// replays a key file frame for frame. Every wait is for a state of the game,
// with a budget in frames (and a generous wall-clock guard against a hang).
//
// Prints one line per test and, last, "N passed, N failed"; the exit status
// is 0 only when every test passed. Pictures and logs go to build/web-tests.
import {execFile, spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {promisify} from 'node:util';
import zlib from 'node:zlib';

import puppeteer from 'puppeteer-core';

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(name);
  return i >= 0 && i + 1 < argv.length ? argv[i + 1] : fallback;
};
const paths = {
  site: path.resolve(option('--site', path.join(root, 'build-web'))),
  desktopBin: path.resolve(option('--desktop-bin', path.join(root, 'build/bin'))),
  webSim: path.resolve(option('--web-sim', path.join(root, 'build/web/bin/pomporo-sim.js'))),
  maps: path.resolve(option('--maps', path.join(root, 'build/content/Data/Stage'))),
  routes: path.join(root, 'content/routes'),
  stages: path.join(root, 'content/stages'),
  out: path.resolve(option('--out', path.join(root, 'build/web-tests'))),
};
const only = option('--only', '');
const skip = option('--skip', '');
const CHROMIUM = process.env.POMPORO_CHROMIUM || '/usr/bin/chromium';
const WALL_GUARD_MS = 15 * 60 * 1000;   // a hang, not a slow machine

fs.mkdirSync(paths.out, {recursive: true});
const logFile = fs.createWriteStream(path.join(paths.out, 'driver.log'));
const log = (...a) => logFile.write(a.join(' ') + '\n');

class Failure extends Error {}
const check = (ok, what) => {
  if (!ok) throw new Failure(what);
};

// ---------------------------------------------------------------- the server

async function startServer(dir) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '0'],
                       {cwd: dir, stdio: ['ignore', 'pipe', 'pipe']});
  const port = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('the local server did not start')), 30000);
    server.stdout.on('data', d => {
      text += d;
      const m = /port (\d+)/.exec(text);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    });
    server.on('exit', () => reject(new Error('the local server ended')));
  });
  server.stderr.on('data', d => log('server:', String(d).trim()));
  return {url: `http://127.0.0.1:${port}`, stop: () => server.kill()};
}

// ---------------------------------------------------------------- the browser

async function launch(profile, extraArgs = []) {
  return puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--autoplay-policy=no-user-gesture-required', '--window-size=800,600', ...extraArgs],
  });
}

// A page of the game. `fullScreen` answers the start-up question.
async function openGame(browser, server, {query = 'test=60', fullScreen = false} = {}) {
  const page = await browser.newPage();
  await page.setViewport({width: 800, height: 600});
  const g = {page, console: [], errors: [], soundsSeen: 0, sounds: []};
  page.on('console', m => {
    g.console.push(m.text());
    log('console:', m.type(), m.text());
  });
  page.on('pageerror', e => {
    g.errors.push(e.message);
    log('pageerror:', e.message);
  });
  page.on('dialog', d => {
    log('dialog:', d.type(), JSON.stringify(d.message()));
    if (d.type() === 'confirm') (fullScreen ? d.accept() : d.dismiss());
    else d.accept();
  });
  const t0 = Date.now();
  await page.goto(`${server.url}/index.html?${query}`);
  g.loadedAt = Date.now() - t0;
  return g;
}

async function pageState(g) {
  return g.page.evaluate(() => (window.pomporoPage ? window.pomporoPage.state : 'none'));
}

// The kit's record: frames shown, the strings of the last one, new sounds.
async function gameState(g) {
  const s = await g.page.evaluate(from => {
    if (!window.pomporoPage || pomporoPage.state !== 'running') return null;
    return JSON.parse(Module.UTF8ToString(Module._kitWebTestState(from)));
  }, g.soundsSeen);
  if (s) {
    g.sounds.push(...s.sounds);
    g.soundsSeen += s.sounds.length;
    g.last = s;
  }
  return s;
}

const delay = ms => new Promise(r => setTimeout(r, ms));

// Waits until `test(state)` holds, for at most `frames` frames of the game.
async function waitFor(g, what, test, frames = 1200) {
  const started = Date.now();
  let from = -1;
  for (;;) {
    const s = await gameState(g);
    if (s) {
      if (from < 0) from = s.flips;
      if (test(s)) return s;
      if (s.flips - from > frames) {
        log(`${what}: sounds ${JSON.stringify(g.sounds.slice(-8))}, frame ${s.flips}, turn ${s.turns}`);
        throw new Failure(`${what}: not within ${frames} frames (showing ${JSON.stringify(s.texts)})`);
      }
    } else if (['failed', 'ended', 'no-webgl2'].includes(await pageState(g))) {
      throw new Failure(`${what}: the page is ${await pageState(g)}`);
    }
    if (Date.now() - started > WALL_GUARD_MS) throw new Failure(`${what}: the page hung`);
    await delay(50);
  }
}

const showing = text => s => s.texts.includes(text);
// The first play of a sound file at or after frame `since`.
const soundPlayed = (g, file, since = 0) => g.sounds.find(p => p.file.endsWith(file) && p.flip >= since);

// Holding the game: the kit stops after showing frame Module.kitHoldAt (or
// the next frame, for 0) and sets Module.kitHeld until Module.kitResume().

// Waits until the game is held; gives the frame it is held after.
async function waitHeld(g, what) {
  const started = Date.now();
  while (!(await g.page.evaluate(() => !!Module.kitHeld))) {
    if (Date.now() - started > WALL_GUARD_MS) throw new Failure(`${what}: the page hung`);
    await delay(5);
  }
  return g.page.evaluate(() => Module._kitWebFlipCount());
}

// Holds the game after frame `flip` (0: the next frame shown).
async function holdAt(g, flip) {
  await g.page.evaluate(f => {
    Module.kitHoldAt = f;
  }, flip);
  const held = await waitHeld(g, `holding at frame ${flip}`);
  check(flip === 0 || held === flip, `held at frame ${held}, not ${flip}`);
  return held;
}

// Lets the game go on, to be held again after frame `next` when given.
async function resume(g, next) {
  await g.page.evaluate(n => {
    if (n !== undefined) Module.kitHoldAt = n;
    Module.kitResume();
  }, next);
}

// Presses a key for a few frames of the game, as a player would, and lets
// the game see a frame with it released (a press and a release both between
// two frames would be one long press to the game). Gives the game's record
// as it stood when the key was let go.
async function tap(g, key, frames = 3) {
  const at = await holdAt(g, 0);
  await g.page.keyboard.down(key);
  await resume(g, at + frames);
  await waitHeld(g, `releasing ${key}`);
  const held = await gameState(g);
  await g.page.keyboard.up(key);
  await resume(g, held.flips + 1);
  await waitHeld(g, `after releasing ${key}`);
  await resume(g);
  return held;
}

// ---------------------------------------------------------------- key files

const KEY_NAMES = {left: 'ArrowLeft', right: 'ArrowRight', up: 'ArrowUp', down: 'ArrowDown', z: 'KeyZ',
                   x: 'KeyX', tab: 'Tab', t: 'KeyT', r: 'KeyR', n: 'KeyN', s: 'KeyS', enter: 'Enter'};

function readKeyFile(file) {
  const changes = [];
  for (const raw of fs.readFileSync(file, 'utf8').split('\n')) {
    const line = raw.replace(/#.*/, '').trim();
    if (!line) continue;
    const [frame, ...names] = line.split(/\s+/);
    changes.push({frame: Number(frame), keys: names[0] === '-' ? [] : names.map(n => KEY_NAMES[n])});
  }
  return changes;
}

// Plays a key file from the play frame that is shown as frame `firstFlip`:
// the keys of play frame f are pressed while the game is held after the
// frame before it. `at` maps play frames to actions done while held there.
async function replay(g, changes, firstFlip, at = {}) {
  const held = new Set();
  const stops = new Map();
  for (const c of changes) stops.set(c.frame, c);
  for (const f of Object.keys(at).map(Number)) if (!stops.has(f)) stops.set(f, null);
  const frames = [...stops.keys()].sort((a, b) => a - b);
  if (!frames.length) return;
  await holdAt(g, firstFlip + frames[0] - 1);
  for (let i = 0; i < frames.length; i++) {
    const f = frames[i];
    const c = stops.get(f);
    if (c) {
      for (const k of [...held]) if (!c.keys.includes(k)) {
        await g.page.keyboard.up(k);
        held.delete(k);
      }
      for (const k of c.keys) if (!held.has(k)) {
        await g.page.keyboard.down(k);
        held.add(k);
      }
    }
    if (at[f]) await at[f]();
    if (i + 1 < frames.length) {
      const next = firstFlip + frames[i + 1] - 1;
      await resume(g, next);
      const now = await waitHeld(g, `play frame ${frames[i + 1]}`);
      check(now === next, `held at frame ${now}, not ${next}`);
    } else {
      await resume(g);
    }
  }
}

// ---------------------------------------------------------------- pictures

// The game picture as a PNG data URL, made in the page.
async function gamePicture(g) {
  return g.page.evaluate(() => {
    const p = Module._kitWebGamePicture();
    if (!p) return null;
    const c = document.createElement('canvas');
    c.width = 800;
    c.height = 600;
    const ctx = c.getContext('2d');
    const img = ctx.createImageData(800, 600);
    img.data.set(Module.HEAPU8.subarray(p, p + 800 * 600 * 4));
    ctx.putImageData(img, 0, 0);
    return c.toDataURL('image/png');
  });
}

function writeDataUrl(file, url) {
  fs.writeFileSync(file, Buffer.from(url.replace(/^data:image\/png;base64,/, ''), 'base64'));
}

// Compares two pictures in the page: the mean difference of the channels
// and the share of pixels whose largest channel difference is over 64,
// outside the rectangles [x, y, w, h] of `masks`.
async function comparePictures(page, a, b, masks = []) {
  return page.evaluate(async (a, b, masks) => {
    const pixels = async url => {
      const img = new Image();
      img.src = url;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0);
      return ctx.getImageData(0, 0, img.width, img.height);
    };
    const pa = await pixels(a), pb = await pixels(b);
    if (pa.width !== pb.width || pa.height !== pb.height) return {mean: 255, far: 1};
    let sum = 0, far = 0, n = 0;
    for (let i = 0; i < pa.data.length; i += 4) {
      const x = (i / 4) % pa.width, y = Math.floor(i / 4 / pa.width);
      if (masks.some(([mx, my, mw, mh]) => x >= mx && x < mx + mw && y >= my && y < my + mh)) continue;
      n++;
      let worst = 0;
      for (let k = 0; k < 3; k++) {
        const d = Math.abs(pa.data[i + k] - pb.data[i + k]);
        sum += d;
        worst = Math.max(worst, d);
      }
      if (worst > 64) far++;
    }
    return {mean: sum / (3 * n), far: far / n};
  }, a, b, masks);
}

// ---------------------------------------------------------------- custom stages

// Story stage n as a custom stage file: its cells where they are, in the
// 32 x 32 x 32 cells of a custom stage (columns padded on the left, rows at
// the far end, the layers above left empty).
async function customStage(n) {
  const nn = String(n).padStart(2, '0');
  const lines = fs.readFileSync(path.join(paths.stages, `stage${nn}.txt`), 'utf8').split('\n');
  const size = lines.find(l => l.startsWith('size ')).split(/\s+/).slice(1, 4).map(Number);
  const out = [];
  let rows = -1;   // rows still to come in the current layer
  for (const line of lines) {
    if (line.startsWith('size ')) {
      out.push('size 32 32 32');
    } else if (line.startsWith('layer ')) {
      out.push(line);
      for (let i = size[2]; i < 32; i++) out.push('.'.repeat(32));
      rows = size[2];
    } else if (rows > 0 && line.trim() && !line.startsWith(';')) {
      out.push('.'.repeat(32 - size[0]) + line.trimEnd());
      rows--;
    } else {
      out.push(line);
    }
  }
  const text = path.join(paths.out, `stage${nn}-custom.txt`), file = path.join(paths.out, `stage${nn}.pomst`);
  fs.writeFileSync(text, out.join('\n'));
  await run(path.join(paths.desktopBin, 'pomporo-stage'), ['compile', text, '-o', file]);
  return file;
}

// ---------------------------------------------------------------- the tests

const tests = [];
const test = (name, fn) => tests.push({name, fn});

// pomporo-sim built for the browser's toolchain and run by Node writes the
// same trace, byte for byte, as the desktop's on every story stage.
test('pomporo-sim under Node writes the desktop trace on all 25 story stages', async () => {
  const differ = [];
  const runOne = async n => {
    const map = path.join(paths.maps, `stage${n}.map`);
    const keys = path.join(paths.routes, `stage${String(n).padStart(2, '0')}.keys`);
    const args = [map, '--keys', keys, '--trace'];
    const big = {maxBuffer: 1 << 28, encoding: 'buffer'};
    const [desk, web] = await Promise.all([run(path.join(paths.desktopBin, 'pomporo-sim'), args, big),
                                           run(process.execPath, [paths.webSim, ...args], big)]);
    const last = String(desk.stdout).trim().split('\n').pop();
    log(`stage ${n}: ${desk.stdout.length} bytes, ${last}`);
    if (!desk.stdout.equals(web.stdout)) differ.push(n);
    check(last.includes('"cleared"'), `stage ${n}: the desktop run did not clear (${last})`);
  };
  const queue = Array.from({length: 25}, (_, i) => i + 1);
  await Promise.all([0, 1].map(async () => {
    while (queue.length) await runOne(queue.shift());
  }));
  check(differ.length === 0, `traces differ on stages ${differ.join(', ')}`);
});

test('without WebGL 2 the page says so plainly', async ({server}) => {
  const browser = await launch(fs.mkdtempSync(path.join(os.tmpdir(), 'pomporo-nogl-')), ['--disable-webgl2']);
  try {
    const g = await openGame(browser, server);
    const started = Date.now();
    while ((await pageState(g)) !== 'no-webgl2' && Date.now() - started < 30000) await delay(100);
    check((await pageState(g)) === 'no-webgl2', `the page is ${await pageState(g)}`);
    const text = await g.page.evaluate(() => document.getElementById('message').innerText);
    check(text.includes('WebGL 2') && !(await g.page.evaluate(() => document.getElementById('message').hidden)),
          `the message reads "${text}"`);
  } finally {
    await browser.close();
  }
});

test('full screen comes when the player asks for it (at a key press at the latest)', async ({server}) => {
  const browser = await launch(fs.mkdtempSync(path.join(os.tmpdir(), 'pomporo-full-')));
  try {
    const g = await openGame(browser, server, {fullScreen: true});
    await reachTitle(g, 3000);
    await tap(g, 'ArrowUp');
    const started = Date.now();
    while (!(await g.page.evaluate(() => !!document.fullscreenElement))) {
      check(Date.now() - started < 30000, 'the page never went full screen');
      await delay(100);
    }
  } finally {
    await browser.close();
  }
});

// A display of 120 or 144 Hz calls the page twice as often or more; the
// game still runs 60 frames a second of the clock, drawing a frame only when
// one is due.
test('a 120 Hz or 144 Hz display does not run the game faster', async ({server}) => {
  const browser = await launch(fs.mkdtempSync(path.join(os.tmpdir(), 'pomporo-hz-')));
  try {
    for (const hz of [120, 144]) {
      const g = await openGame(browser, server, {query: `test=${hz}`});
      await reachTitle(g, 6000);
      const a = await gameState(g);
      const b = await waitFor(g, `${hz} Hz`, st => st.turns >= a.turns + 3 * hz, 3 * hz);
      const seconds = (b.clock - a.clock) / 1000, frames = b.flips - a.flips;
      log(`${hz} Hz: ${b.turns - a.turns} animation frames, ${seconds} s of clock, ${frames} frames of the game`);
      check(Math.abs(frames - 60 * seconds) <= 2, `${frames} frames of the game in ${seconds} s at ${hz} Hz`);
      await g.page.close();
    }
  } finally {
    await browser.close();
  }
});

// One player's way through the game in a browser profile of its own: each
// step needs the one before it.
const NAME_COMPOSED = 'ぽむたろう', NAME = '歩夢太郎';
const SHOT_FRAME = 600;
const story = {};

// The title with its music: the fade-in is over and the title takes keys.
async function reachTitle(g, frames, since = 0) {
  await waitFor(g, 'the title', showing('Enterキーでスタート!!'), frames);
  await waitFor(g, 'the title music', () => soundPlayed(g, 'Title.mp3', since), 200);
}

test('the title appears', async ({server, profile}) => {
  story.browser = await launch(profile);
  const g = story.g = await openGame(story.browser, server);
  await reachTitle(g, 3000);
  // The loading screen, its bar full, has made way for the game.
  const loading = await g.page.evaluate(() => {
    const box = document.getElementById('loading');
    return {shown: getComputedStyle(box).display !== 'none', bar: document.getElementById('progress').style.width};
  });
  check(!loading.shown && loading.bar === '100%', `the loading screen: ${JSON.stringify(loading)}`);
});

// The page's own picture of itself (the canvas as shown), as RGBA.
async function pageShot(g, file) {
  await g.page.screenshot({path: file});
  const url = 'data:image/png;base64,' + fs.readFileSync(file).toString('base64');
  return g.page.evaluate(async url => {
    const img = new Image();
    img.src = url;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const d = ctx.getImageData(0, 0, img.width, img.height);
    // The brightest channel of each column, the largest over the column.
    const columns = [];
    for (let x = 0; x < d.width; x++) {
      let top = 0;
      for (let y = 0; y < d.height; y++) {
        const i = 4 * (y * d.width + x);
        top = Math.max(top, d.data[i], d.data[i + 1], d.data[i + 2]);
      }
      columns.push(top);
    }
    return {width: d.width, height: d.height, columns};
  }, url);
}

test('a wider window shows the picture in its shape between black bars', async () => {
  const g = story.g;
  check(g, 'no title');
  await g.page.setViewport({width: 1000, height: 600});
  const at = (await gameState(g)).flips;
  await waitFor(g, 'frames at the new size', st => st.flips >= at + 5, 100);
  const shot = await pageShot(g, path.join(paths.out, 'page-1000x600.png'));
  await g.page.setViewport({width: 800, height: 600});
  check(shot.width === 1000 && shot.height === 600, `the page shot is ${shot.width} x ${shot.height}`);
  const dark = xs => xs.every(v => v < 8);
  check(dark(shot.columns.slice(0, 98)) && dark(shot.columns.slice(902)), 'the bars are not black');
  check(shot.columns.slice(102, 898).filter(v => v > 64).length > 700, 'no picture between the bars');
});

// An MP3's samples of music: its frames' samples less the encoder's delay
// and padding written in its LAME tag.
function mp3MusicSamples(file) {
  const b = fs.readFileSync(file);
  let at = 0;
  if (b.toString('latin1', 0, 3) === 'ID3') at = 10 + ((b[6] & 0x7f) << 21 | (b[7] & 0x7f) << 14 | (b[8] & 0x7f) << 7 | (b[9] & 0x7f));
  const rates = [44100, 48000, 32000], kbps = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320];
  let frames = 0, delay = 0, padding = 0;
  for (let p = at; p + 4 <= b.length && b[p] === 0xff && (b[p + 1] & 0xe0) === 0xe0; frames++) {
    const size = Math.floor(144000 * kbps[b[p + 2] >> 4] / rates[(b[p + 2] >> 2) & 3]) + ((b[p + 2] >> 1) & 1);
    const side = (b[p + 3] & 0xc0) === 0xc0 ? 17 : 32;
    const tag = b.toString('latin1', p + 4 + side, p + 8 + side);
    if (frames === 0 && (tag === 'Xing' || tag === 'Info')) {
      const flags = b[p + 11 + side];
      const lame = p + 12 + side + (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
      delay = b[lame + 21] << 4 | b[lame + 22] >> 4;
      padding = (b[lame + 22] & 0x0f) << 8 | b[lame + 23];
      frames = -1;   // the tag's frame holds no music
    }
    p += size;
  }
  return frames * 1152 - delay - padding;
}

// Looping music must join the piece's last sample to its first: the loop
// holds exactly the samples the encoder was given (no encoder delay, no
// padding), and the step across the seam is no larger than the steps
// around it.
test('looping music loops on exactly its own samples, without a seam', async () => {
  const g = story.g;
  check(g, 'no title');
  const pieces = await g.page.evaluate(() => {
    const out = [];
    for (const b of Object.values(Module.kitAudio.buffers)) {
      if (b.buffer.duration < 5) continue;   // effects
      const rate = b.buffer.sampleRate, first = Math.round(b.start * rate), end = Math.round(b.end * rate);
      const data = b.buffer.getChannelData(0), w = Math.round(rate / 100);
      let around = 0;
      for (let i = 1; i < w; i++)
        around = Math.max(around, Math.abs(data[end - i] - data[end - i - 1]), Math.abs(data[first + i] - data[first + i - 1]));
      out.push({rate, samples: end - first, seam: Math.abs(data[first] - data[end - 1]), around});
    }
    return out.sort((a, b) => a.samples - b.samples);
  });
  const bgm = path.join(path.dirname(paths.maps), 'Bgm');
  const expected = fs.readdirSync(bgm).filter(f => f.endsWith('.mp3')).map(f => mp3MusicSamples(path.join(bgm, f)))
                     .sort((a, b) => a - b);
  log('music loops: ' + JSON.stringify(pieces) + ' expected samples ' + JSON.stringify(expected));
  check(pieces.length === expected.length, `${pieces.length} pieces of music decoded, not ${expected.length}`);
  pieces.forEach((p, i) => {
    // The browser decodes at its own rate (the music is 44.1 kHz).
    const want = expected[i] * p.rate / 44100;
    check(Math.abs(p.samples - want) <= 1, `a loop of ${p.samples} samples at ${p.rate} Hz, not ${want}`);
    check(p.seam <= 1.5 * p.around + 1e-3, `a seam of ${p.seam.toFixed(4)} beside steps of ${p.around.toFixed(4)}`);
  });
});

test('Enter reaches the slot screen', async () => {
  const g = story.g;
  check(g, 'no title');
  await tap(g, 'Enter');
  await waitFor(g, 'the slot screen', showing('セーブデータ選択'), 300);
});

test('Esc never ends the game in a page: on the slot screen it does nothing', async () => {
  const g = story.g;
  check(g, 'no slot screen');
  const before = await gameState(g);
  check(before && before.texts.includes('セーブデータ選択'), 'not on the slot screen');
  await tap(g, 'Escape');
  const after = await waitFor(g, 'thirty frames after Esc', s => s.flips >= before.flips + 30, 300);
  check(await pageState(g) === 'running', `the page is ${await pageState(g)}`);
  check(after.texts.includes('セーブデータ選択'), 'the slot screen is gone');
  check(g.errors.length === 0, 'page errors: ' + g.errors.join('; '));
});

test('a Japanese name typed through composition events shows in the name field', async () => {
  const g = story.g;
  check(g, 'no slot screen');
  // The slot screen takes Enter in the frame it is pressed.
  const pressed = await tap(g, 'Enter');
  check(pressed.texts.includes('セーブデータの名前を入力'),
        `3 frames after Enter on the slot screen it still shows ${JSON.stringify(pressed.texts)}`);
  const field = await g.page.evaluate(() => document.activeElement && document.activeElement.id);
  check(field === 'textinput', `the focus is on "${field}", not the name field`);
  const cdp = await g.page.createCDPSession();
  // Kana composed, shown under the caret while composing, then converted.
  await cdp.send('Input.imeSetComposition', {text: NAME_COMPOSED, selectionStart: 5, selectionEnd: 5});
  await waitFor(g, 'the composition', showing(NAME_COMPOSED), 120);
  await cdp.send('Input.imeSetComposition', {text: NAME, selectionStart: 4, selectionEnd: 4});
  await waitFor(g, 'the converted composition', showing(NAME), 120);
  await cdp.send('Input.insertText', {text: NAME});
  const s = await waitFor(g, 'the committed name', st => st.texts.includes(NAME), 120);
  check(!s.texts.includes(NAME_COMPOSED), 'the kana are still shown after the commit');
  await cdp.detach();
});

test('stage 1 is played to a clear with its key file', async () => {
  const g = story.g;
  check(g, 'no name entry');
  // Each menu takes Enter in the frame it is pressed.
  const named = await tap(g, 'Enter');   // the name -> the main menu
  check(named.texts.includes('ゲームスタート'), `3 frames after the name's Enter: ${JSON.stringify(named.texts)}`);
  const menu = await tap(g, 'Enter');   // "ゲームスタート" -> the story menu
  check(menu.texts.includes('最初から'), `3 frames after Enter on the main menu: ${JSON.stringify(menu.texts)}`);
  await tap(g, 'Enter');   // "最初から" -> stage 1
  await waitFor(g, 'stage 1', () => soundPlayed(g, 'Gamemain.mp3'), 600);
  // The music starts as the fade-in ends; the fade's 32 frames are the first
  // frames of play.
  const firstFlip = soundPlayed(g, 'Gamemain.mp3').flip - 31;
  const changes = readKeyFile(path.join(paths.routes, 'stage01.keys'));
  await replay(g, changes, firstFlip, {
    [SHOT_FRAME + 1]: async () => {
      story.shot = await gamePicture(g);
    },
  });
  await waitFor(g, 'the clear', showing('Nキー : 次のステージ'), 2400);
  check(soundPlayed(g, 'Stageclear.mp3'), 'no clear sound');
});

test('a frame of play matches the desktop picture of the same frame', async () => {
  check(story.shot, 'no picture of play');
  const g = story.g;
  const desk = path.join(paths.out, `desktop-stage1-${SHOT_FRAME}.png`);
  await run(path.join(paths.desktopBin, 'pomporo-sim'),
            [path.join(paths.maps, 'stage1.map'), '--keys', path.join(paths.routes, 'stage01.keys'),
             '--frames', String(SHOT_FRAME + 1), '--shot', `${SHOT_FRAME}:${desk}`],
            {env: {...process.env, SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy'}});
  writeDataUrl(path.join(paths.out, `browser-stage1-${SHOT_FRAME}.png`), story.shot);
  const deskUrl = 'data:image/png;base64,' + fs.readFileSync(desk).toString('base64');
  // The stage counter differs on purpose: the desktop runs the stage as a
  // custom one ("USER"), the page as the story's stage 1.
  const d = await comparePictures(g.page, story.shot, deskUrl, [[56, 0, 250, 70]]);
  log(`picture: mean difference ${d.mean.toFixed(2)}, far pixels ${(100 * d.far).toFixed(2)}%`);
  check(d.mean < 4 && d.far < 0.02,
        `mean difference ${d.mean.toFixed(2)}, ${(100 * d.far).toFixed(2)}% of pixels far apart`);
});

test('the save survives a browser restart with the same profile', async ({server, profile}) => {
  const g = story.g;
  check(g && soundPlayed(g, 'Stageclear.mp3'), 'stage 1 was not cleared');
  const cleared = (await gameState(g)).flips;
  await tap(g, 'KeyT');   // back to the title
  await reachTitle(g, 600, cleared);
  // The saves are stored in the browser's database once written.
  const started = Date.now();
  while (!(await g.page.evaluate(() => Module.kitSaves && Module.kitSaves.stored > 0 && !Module.kitSaves.busy))) {
    check(Date.now() - started < 60000, 'the saves were never stored');
    await delay(100);
  }
  await story.browser.close();
  story.browser = await launch(profile);
  const again = story.g = await openGame(story.browser, server);
  await reachTitle(again, 3000);
  await tap(again, 'Enter');
  const s = await waitFor(again, 'the slot screen', showing('セーブデータ選択'), 300);
  check(s.texts.includes(NAME), `the slot screen shows no "${NAME}": ${JSON.stringify(s.texts)}`);
  check(s.texts.includes('クリア率 4.00%'), `the slot screen shows no clear rate of 4.00%`);
});

// From the slot screen into slot 1's main menu, naming the slot if it is new.
async function slotOneMenu(g) {
  await tap(g, 'Enter');
  const s = await waitFor(g, 'the main menu or the name entry',
                          st => st.texts.includes('自作ステージ読み込み') || st.texts.includes('セーブデータの名前を入力'), 300);
  if (!s.texts.includes('自作ステージ読み込み')) {
    const cdp = await g.page.createCDPSession();
    await cdp.send('Input.insertText', {text: 'テスト'});
    await cdp.detach();
    await waitFor(g, 'the name', showing('テスト'), 120);
    await tap(g, 'Enter');
    await waitFor(g, 'the main menu', showing('自作ステージ読み込み'), 300);
  }
}

// A page on the slot screen: the story's, or a new one in a profile of its own.
async function slotScreen(server, owned) {
  if (story.g && story.g.last && story.g.last.texts.includes('セーブデータ選択')) return story.g;
  const browser = await launch(fs.mkdtempSync(path.join(os.tmpdir(), 'pomporo-custom-')));
  owned.push(browser);
  const g = await openGame(browser, server);
  await reachTitle(g, 3000);
  await tap(g, 'Enter');
  await waitFor(g, 'the slot screen', showing('セーブデータ選択'), 300);
  return g;
}

// Chooses `file` in the file prompt of the main menu's custom-stage entry.
async function openCustomStage(g, file) {
  await tap(g, 'ArrowDown');
  await tap(g, 'Enter');
  const started = Date.now();
  while (await g.page.evaluate(() => document.getElementById('fileprompt').hidden)) {
    check(Date.now() - started < 60000, 'no file prompt');
    await delay(50);
  }
  const title = await g.page.evaluate(() => document.getElementById('fileprompttitle').textContent);
  check(title.length > 0, 'the prompt has no title');
  // The player's Enter opens the browser's file chooser. The driver sees it
  // only once its watch is set up in the browser: Enter again if it missed.
  for (let attempt = 1; ; attempt++) {
    const watch = g.page.waitForFileChooser({timeout: 20000});
    await g.page.keyboard.press('Enter');
    try {
      const chooser = await watch;
      await chooser.accept([file]);
      return;
    } catch (e) {
      log(`file chooser, attempt ${attempt}: ${e.message}`);
      if (attempt === 3) throw new Failure('the file chooser never opened');
    }
  }
}

test('a custom stage chosen through the file input loads', async ({server}) => {
  const owned = [];
  try {
    const g = await slotScreen(server, owned);
    const file = await customStage(2);
    await slotOneMenu(g);
    await openCustomStage(g, file);
    await waitFor(g, 'the custom stage', st => st.texts.includes('USER') && st.texts.includes('敵をよけろ！！'), 600);
    check(await g.page.evaluate(() => document.getElementById('fileprompt').hidden), 'the prompt stays');
  } finally {
    for (const b of owned) await b.close();
  }
});

// ---------------------------------------------------------------- figures

const median = a => {
  const b = [...a].sort((x, y) => x - y);
  return b.length ? b[Math.floor((b.length - 1) / 2)] : NaN;
};
const percentile = (a, p) => {
  const b = [...a].sort((x, y) => x - y);
  return b.length ? b[Math.min(b.length - 1, Math.ceil(p / 100 * b.length) - 1)] : NaN;
};
const loadAverage = () => os.loadavg()[0].toFixed(2);

// The page's files as a static server sends them, plain and gzip-compressed.
function siteSizes() {
  let plain = 0, gzip = 0;
  const rows = [];
  for (const name of fs.readdirSync(paths.site).sort()) {
    const bytes = fs.readFileSync(path.join(paths.site, name));
    const packed = zlib.gzipSync(bytes, {level: 9}).length;
    plain += bytes.length;
    gzip += packed;
    rows.push(`  ${name.padEnd(24)} ${String(bytes.length).padStart(9)} ${String(packed).padStart(9)}`);
  }
  return {plain, gzip, rows};
}

async function bench(server) {
  const say = line => console.log(line);
  say(`load average ${loadAverage()} at the start`);
  const sizes = siteSizes();
  say('files of build-web/            plain bytes   gzip -9');
  sizes.rows.forEach(say);
  say(`  ${'all'.padEnd(24)} ${String(sizes.plain).padStart(9)} ${String(sizes.gzip).padStart(9)}`);

  // A first visit in a fresh profile, three times: the bytes the browser
  // received and the time from the start of the page's load to the first
  // frame of the title.
  const starts = [];
  for (let i = 0; i < 3; i++) {
    const browser = await launch(fs.mkdtempSync(path.join(os.tmpdir(), 'pomporo-bench-')));
    try {
      const page = await browser.newPage();
      const cdp = await page.createCDPSession();
      await cdp.send('Network.enable');
      let received = 0;
      cdp.on('Network.loadingFinished', e => {
        received += e.encodedDataLength;
      });
      page.on('dialog', d => d.dismiss());
      await page.setViewport({width: 800, height: 600});
      await page.goto(`${server.url}/index.html?record=1`);
      const g = {page, soundsSeen: 0, sounds: []};
      await waitFor(g, 'the title', showing('Enterキーでスタート!!'), 100000);
      const first = await page.evaluate(text => {
        const bytes = new TextEncoder().encode(text);
        const p = Module._malloc(bytes.length + 1);
        Module.HEAPU8.set(bytes, p);
        Module.HEAPU8[p + bytes.length] = 0;
        const answer = JSON.parse(Module.UTF8ToString(Module._kitWebTestFirstDrawn(p)));
        Module._free(p);
        return answer;
      }, 'Enterキーでスタート!!');
      starts.push(first.ms);
      say(`first visit ${i + 1}: ${received} bytes received, first title frame at ${first.ms.toFixed(0)} ms`);
    } finally {
      await browser.close();
    }
  }
  say(`page load to the first title frame, median of 3: ${median(starts).toFixed(0)} ms (headless Chromium, SwiftShader)`);
  const startbench = await run(path.join(paths.desktopBin, 'pomporo-startbench'), ['3'],
                               {env: {...process.env, DISPLAY: '', SDL_AUDIODRIVER: 'dummy'}});
  say(`desktop, pomporo-startbench 3 (off-screen): ${String(startbench.stdout).trim().split('\n').pop()}`);

  // Stage 23 in play: the frames of 20 s with the game on the real clock.
  const owned = [];
  try {
    const browser = await launch(fs.mkdtempSync(path.join(os.tmpdir(), 'pomporo-bench-')));
    owned.push(browser);
    const g = await openGame(browser, server, {query: 'record=1'});
    await reachTitle(g, 100000);
    await tap(g, 'Enter');
    await waitFor(g, 'the slot screen', showing('セーブデータ選択'), 3000);
    await slotOneMenu(g);
    await openCustomStage(g, await customStage(23));
    const s = await waitFor(g, 'stage 23', st => st.texts.includes('USER') && soundPlayed(g, 'Gamemain.mp3'), 6000);
    const until = s.flips + 300;
    await waitFor(g, '300 frames of play', st => st.flips >= until, 100000);
    const t = await page23Times(g, 300);
    const gaps = t.shown.slice(1).map((v, i) => v - t.shown[i]);
    say(`stage 23 in play, 300 frames (as a custom stage): frame to frame median ${median(gaps).toFixed(1)} ms, ` +
        `p90 ${percentile(gaps, 90).toFixed(1)} ms; the kit's and game's work per frame median ` +
        `${median(t.work).toFixed(1)} ms, p90 ${percentile(t.work, 90).toFixed(1)} ms`);
  } finally {
    for (const b of owned) await b.close();
  }
  const viewbench = await run(path.join(paths.desktopBin, 'pomporo-viewbench'), ['--frames', '300', '--stress-frames', '1'],
                              {env: {...process.env, SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy'}});
  const row = String(viewbench.stdout).split('\n').filter(l => /^(stage|story)/.test(l));
  say('desktop, pomporo-viewbench (off-screen, unpaced):');
  row.forEach(l => say('  ' + l));
  say(`load average ${loadAverage()} at the end`);
}

async function page23Times(g, count) {
  return g.page.evaluate(n => JSON.parse(Module.UTF8ToString(Module._kitWebTestFrameTimes(n))), count);
}

// ---------------------------------------------------------------- running

const results = {passed: 0, failed: 0};
let server;
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pomporo-profile-'));
try {
  server = await startServer(paths.site);
  if (argv.includes('--bench')) await bench(server);
  else for (const t of tests) {
    if ((only && !new RegExp(only).test(t.name)) || (skip && new RegExp(skip).test(t.name))) continue;
    const started = Date.now();
    try {
      await t.fn({server, profile});
      results.passed++;
      console.log(`ok     ${t.name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
    } catch (e) {
      results.failed++;
      console.log(`FAILED ${t.name}: ${e instanceof Failure ? e.message : e.stack}`);
    }
  }
} finally {
  if (story.browser) await story.browser.close().catch(() => {});
  if (server) server.stop();
  fs.rmSync(profile, {recursive: true, force: true});
}
if (!argv.includes('--bench')) {
  console.log(`${results.passed} passed, ${results.failed} failed`);
  process.exitCode = results.failed === 0 && results.passed > 0 ? 0 : 1;
}
logFile.end();
