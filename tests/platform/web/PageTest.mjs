// The organ's page in headless Chromium, driven by puppeteer-core: each case loads the page
// afresh at a phone's size with touch, plays it as a person would (touch, keys, a stand-in
// Web MIDI device), and checks what the worklet played and what the canvas shows against
// the native headless program running the same input as a script.
//
//   node PageTest.mjs SITE NATIVE-PROGRAM WORK-FOLDER [--figures]
//
// With --figures it measures instead (download size, first frame, touch to sound, gaps over
// 60 s of chords with the main thread stalled, each as a line "figure: ...").
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch {
  console.log('puppeteer-core is not installed (scripts/web.sh test installs it): the page is not tested');
  process.exit(77);
}

const [site, native, work] = process.argv.slice(2).map((a) => a && path.resolve(a));
const figures = process.argv.includes('--figures');
if (!site || !native || !work) {
  console.error('usage: node PageTest.mjs SITE NATIVE-PROGRAM WORK-FOLDER [--figures]');
  process.exit(2);
}
fs.mkdirSync(work, { recursive: true });

// ---- helpers -------------------------------------------------------------------------------

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([promise, new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms);
  })]).finally(() => clearTimeout(timer));
}

// The system's Chromium: CHROMIUM names it, else /usr/bin/chromium, else the search path.
function chromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  if (fs.existsSync('/usr/bin/chromium')) return '/usr/bin/chromium';
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  return null;
}

// Starts the site's server on a free loopback port; resolves with its address.
function serve() {
  const server = spawn('python3', [path.join(path.dirname(new URL(import.meta.url).pathname),
    '../../../platform/web/serve.py'), '--port', '0', '--quiet', site], { stdio: ['ignore', 'pipe', 'inherit'] });
  const address = new Promise((resolve, reject) => {
    let text = '';
    server.stdout.on('data', (d) => {
      text += d;
      const line = text.split('\n')[0];
      if (text.includes('\n')) resolve(line.trim());
    });
    server.on('exit', (code) => reject(new Error(`the server ended (${code})`)));
  });
  return { server, address: withTimeout(address, 10000, 'the site server') };
}

// An RGB PNG (8 bits, any filter) as RGB bytes; what the native program writes.
function readPng(file) {
  const b = fs.readFileSync(file);
  let at = 8, width = 0, height = 0;
  const idat = [];
  while (at < b.length) {
    const length = b.readUInt32BE(at), type = b.toString('latin1', at + 4, at + 8);
    const data = b.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[9] !== 2 || data[12] !== 0) throw new Error(`${file}: not an 8-bit RGB PNG`);
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 3, out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 3 ? out[y * stride + x - 3] : 0;
      const up = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y > 0 ? out[(y - 1) * stride + x - 3] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += up;
      else if (filter === 3) v += (a + up) >> 1;
      else if (filter === 4) {
        const p = a + up - c, pa = Math.abs(p - a), pb = Math.abs(p - up), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? up : c;
      }
      out[y * stride + x] = v & 0xFF;
    }
  }
  return { width, height, rgb: out };
}

// Runs the native program headless on script; returns the screenshot 'shot.png' it takes.
function nativeShot(name, script) {
  const dir = path.join(work, name);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'script.txt'), script + 'screenshot shot.png\n');
  const run = spawnSync(native, ['--headless', '--no-midi', '--script', 'script.txt', '--log', 'log.txt'],
    { cwd: dir, timeout: 30000, encoding: 'utf8',
      env: { ...process.env, XDG_STATE_HOME: dir, XDG_RUNTIME_DIR: dir } });
  if (run.status !== 0) throw new Error(`the native program failed (${run.status}): ${run.stderr}`);
  return readPng(path.join(dir, 'shot.png'));
}

// Runs the native program headless on script; returns the samples of its recording. The
// synthesiser's samples do not depend on the length of its blocks, so the page's short
// blocks play the same samples as the handheld's 100 ms ones.
function nativeRecording(name, script) {
  const dir = path.join(work, name);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'script.txt'), script);
  const run = spawnSync(native, ['--headless', '--no-midi', '--script', 'script.txt',
    '--log', 'log.txt', '--record', 'rec.wav'],
    { cwd: dir, timeout: 30000, encoding: 'utf8', env: { ...process.env, XDG_STATE_HOME: dir, XDG_RUNTIME_DIR: dir } });
  if (run.status !== 0) throw new Error(`the native program failed (${run.status}): ${run.stderr}`);
  const wav = fs.readFileSync(path.join(dir, 'rec.wav'));
  const data = wav.indexOf('data', 12, 'latin1');
  const samples = [];
  for (let at = data + 8; at + 1 < wav.length; at += 2) samples.push(wav.readInt16LE(at));
  return samples;
}

// True when the worklet's samples (at the organ's rate) are a stretch of the recording,
// sample for sample.
function partOf(captured, recording) {
  const ints = captured.map((v) => Math.round(v * 32768));
  if (ints.some((v, i) => v / 32768 !== captured[i])) return false;
  for (let start = 0; start + ints.length <= recording.length; start++) {
    let i = 0;
    while (i < ints.length && recording[start + i] === ints[i]) i++;
    if (i === ints.length) return true;
  }
  return false;
}

// The canvas's pixels as RGB bytes.
async function canvasRgb(page) {
  const rgba = await page.evaluate(() => {
    const c = document.getElementById('screen');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  });
  const rgb = Buffer.alloc(rgba.length / 4 * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4) {
    rgb[j++] = rgba[i];
    rgb[j++] = rgba[i + 1];
    rgb[j++] = rgba[i + 2];
  }
  return rgb;
}

function samePicture(actual, expected, what) {
  if (actual.length !== expected.rgb.length) throw new Error(`${what}: ${actual.length / 3} pixels, expected ${expected.rgb.length / 3}`);
  let differ = 0, first = -1;
  for (let i = 0; i < actual.length; i += 3) {
    if (actual[i] !== expected.rgb[i] || actual[i + 1] !== expected.rgb[i + 1] || actual[i + 2] !== expected.rgb[i + 2]) {
      if (first < 0) first = i / 3;
      differ++;
    }
  }
  if (differ) {
    const file = path.join(work, `${what.replace(/[^a-z0-9]+/gi, '-')}.ppm`);
    fs.writeFileSync(file, Buffer.concat([Buffer.from('P6\n240 320\n255\n'), actual]));
    throw new Error(`${what}: ${differ} pixels differ from the native screenshot, the first at (${first % 240}, ${Math.floor(first / 240)}); the canvas is in ${file}`);
  }
}

// The fundamental of samples at rate, by the strongest normalised autocorrelation between
// 60 and 1500 Hz; 0 for silence.
function pitch(samples, rate) {
  const mean = samples.reduce((s, v) => s + v, 0) / samples.length;
  const x = samples.map((v) => v - mean);
  const energy = x.reduce((s, v) => s + v * v, 0);
  if (energy < 1e-6) return 0;
  let best = 0, bestLag = 0;
  const values = [];
  for (let lag = Math.floor(rate / 1500); lag <= Math.ceil(rate / 60) && lag < x.length / 2; lag++) {
    let s = 0, e1 = 0, e2 = 0;
    for (let i = 0; i + lag < x.length; i++) {
      s += x[i] * x[i + lag];
      e1 += x[i] * x[i];
      e2 += x[i + lag] * x[i + lag];
    }
    values[lag] = s / Math.sqrt(e1 * e2 || 1);
  }
  // The first peak that comes near the strongest is the period (not one of its multiples).
  for (let lag = 1; lag < values.length; lag++) if (values[lag] > best) best = values[lag];
  for (let lag = 2; lag + 1 < values.length; lag++) {
    if (values[lag] >= 0.9 * best && values[lag] >= values[lag - 1] && values[lag] >= values[lag + 1]) {
      bestLag = lag;
      break;
    }
  }
  return bestLag ? rate / bestLag : 0;
}

function rms(samples) {
  return Math.sqrt(samples.reduce((s, v) => s + v * v, 0) / samples.length);
}

// The page's point (CSS pixels) of the centre of a screen pixel.
async function pagePoint(page, x, y) {
  return page.evaluate((sx, sy) => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return [r.left + (sx + 0.5) * r.width / 240, r.top + (sy + 0.5) * r.height / 320];
  }, x, y);
}

async function touchTap(page, x, y) {
  const [px, py] = await pagePoint(page, x, y);
  await page.touchscreen.tap(px, py);
}

async function until(page, what, predicate, ms = 5000, ...args) {
  await withTimeout(page.waitForFunction(predicate, { polling: 10 }, ...args), ms, what);
}

// Waits until the canvas has not changed for settleMs.
async function settled(page, settleMs = 300) {
  let frames = await page.evaluate(() => window.tonlarkTest.frames);
  for (;;) {
    await new Promise((r) => setTimeout(r, settleMs));
    const now = await page.evaluate(() => window.tonlarkTest.frames);
    if (now === frames) return;
    frames = now;
  }
}

// ---- the browser and the page --------------------------------------------------------------

// A stand-in for Web MIDI (headless Chromium refuses the real one): one input the test
// plays through window.standInMidi.play(bytes), one output that records what it is sent.
function standInMidi() {
  const sent = [];
  const input = { id: 'in-1', name: 'Stand-in keyboard', type: 'input', state: 'connected', onmidimessage: null };
  const output = { id: 'out-1', name: 'Stand-in synthesiser', type: 'output', state: 'connected',
                   send(bytes) { sent.push(Array.from(bytes)); } };
  const access = { inputs: new Map([[input.id, input]]), outputs: new Map([[output.id, output]]),
                   sysexEnabled: false, onstatechange: null };
  window.standInMidi = {
    sent,
    play(bytes) { if (input.onmidimessage) input.onmidimessage({ data: new Uint8Array(bytes) }); },
  };
  navigator.requestMIDIAccess = () => Promise.resolve(access);
}

const browserPath = chromium();
if (!browserPath) {
  console.log('no Chromium found (set CHROMIUM): the page is not tested');
  process.exit(77);
}
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tonlark-chromium-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--autoplay-policy=user-gesture-required', `--user-data-dir=${profile}`];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const { server, address } = serve();
let browser;
let failures = 0;

async function openPage() {
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.log(`  page error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') console.log(`  console: ${m.text()}`); });
  await page.emulate({ viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
                       userAgent: await browser.userAgent() });
  await page.evaluateOnNewDocument(standInMidi);
  await page.goto(await address, { waitUntil: 'load', timeout: 15000 });
  await until(page, 'the first frame', () => window.tonlarkTest && window.tonlarkTest.frames > 0, 10000);
  await settled(page);
  return page;
}

async function check(name, body) {
  const page = await openPage();
  try {
    await body(page);
    console.log(`ok   ${name}`);
  } catch (error) {
    failures++;
    const state = await page.evaluate(() => JSON.stringify({ activations: window.tonlarkTest.activations,
      frames: window.tonlarkTest.frames, sound: window.tonlarkTest.audio && window.tonlarkTest.audio.state,
      visibility: document.visibilityState, focus: document.hasFocus() })).catch(() => '?');
    console.log(`FAIL ${name}: ${error.message}\n     page: ${state}`);
  } finally {
    await page.close();
  }
}

// The worklet's next frames samples, once a sound has started.
async function heard(page, frames = 4096) {
  await until(page, 'a sound out of the worklet', () => window.tonlarkTest.soundStarts.length > 0, 10000);
  const samples = await withTimeout(page.evaluate((n) => window.tonlarkTest.capture(n), frames), 5000, 'the capture');
  const rate = await page.evaluate(() => window.tonlarkTest.audio.sampleRate);
  return { samples, rate };
}

function expectPitch(sound, note, what) {
  const want = 440 * Math.pow(2, (note - 69) / 12);
  const got = pitch(sound.samples, sound.rate);
  if (rms(sound.samples) < 0.005) throw new Error(`${what}: silent (rms ${rms(sound.samples)})`);
  if (Math.abs(got / want - 1) > 0.03) throw new Error(`${what}: pitch ${got.toFixed(1)} Hz, expected ${want.toFixed(1)} Hz (note ${note})`);
}

async function tests() {
  await check('the page loads at a phone\'s size and shows the organ as the native program does', async (page) => {
    const layout = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return { width: r.width, left: r.left, top: r.top, ratio: window.devicePixelRatio,
               isolated: window.crossOriginIsolated };
    });
    if (!layout.isolated) throw new Error('the page is not cross-origin isolated');
    const scale = layout.width * layout.ratio / 240;
    if (scale !== Math.floor(scale) || scale !== 4) throw new Error(`scale ${scale}, expected 4 whole device pixels`);
    samePicture(await canvasRgb(page), nativeShot('start', 'wait 500\n'), 'the start');
    // Turned to landscape: the largest whole scale that fits the new height, centred.
    await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    await new Promise((r) => setTimeout(r, 200));
    const turned = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return { width: r.width, height: r.height, left: r.left, top: r.top };
    });
    const want = { width: 240, height: 320, left: 302, top: 35 };  // 3 device pixels a pixel
    if (JSON.stringify(turned) !== JSON.stringify(want))
      throw new Error(`turned, the canvas is ${JSON.stringify(turned)}, expected ${JSON.stringify(want)}`);
  });

  await check('a touch tap on a key sounds at its pitch, and the canvas then equals the native screenshot', async (page) => {
    await touchTap(page, 30, 258);  // white key D4 (pen point 30 180)
    const sound = await heard(page);
    expectPitch(sound, 62, 'the tap');
    // At the organ's own rate the worklet plays the very samples of the native program.
    if (process.env.TONLARK_WEB_DUMP) fs.writeFileSync(path.join(work, 'captured.json'), JSON.stringify(sound.samples));
    if (sound.rate === 22050 && !partOf(sound.samples, nativeRecording('tap-sound', 'tap 30 180\nwait 3500\n')))
      throw new Error('the tap\'s sound differs from the native recording of the same tap');
    await settled(page);
    samePicture(await canvasRgb(page), nativeShot('tap', 'tap 30 180\nwait 3500\n'), 'after the tap');
  });

  await check('chord mode by touch: the mode button, then a root key, as the native program does', async (page) => {
    await touchTap(page, 190, 88);  // the mode button (pen point 190 10)
    await settled(page);
    await touchTap(page, 30, 258);
    const sound = await heard(page);
    if (rms(sound.samples) < 0.005) throw new Error('the chord is silent');
    await settled(page);
    samePicture(await canvasRgb(page), nativeShot('chord', 'tap 190 10\nwait 500\ntap 30 180\nwait 3500\n'), 'after the chord');
  });

  await check('a key press plays its note and its release ends it', async (page) => {
    await page.keyboard.down('KeyZ');  // the white key of the lower octave's C
    const sound = await heard(page);
    if (rms(sound.samples) < 0.005) throw new Error('the key is silent');
    await page.keyboard.up('KeyZ');
    await new Promise((r) => setTimeout(r, 1500));
    const after = await page.evaluate((n) => window.tonlarkTest.capture(n), 2048);
    const spread = Math.max(...after) - Math.min(...after);
    if (spread > 1e-3) throw new Error(`the note still sounds 1.5 s after the release (spread ${spread})`);
  });

  await check('a stand-in Web MIDI chord plays, is named as by the native program, and goes to the chosen output', async (page) => {
    await page.select('#midi-out', 'out-1');
    // A gesture starts the sound; a tap outside the keyboard plays nothing.
    await touchTap(page, 120, 5);
    await page.evaluate(() => { for (const n of [60, 64, 67]) window.standInMidi.play([0x90, n, 100]); });
    const sound = await heard(page);
    if (rms(sound.samples) < 0.005) throw new Error('the MIDI chord is silent');
    await settled(page);
    samePicture(await canvasRgb(page), nativeShot('midi', 'click 120 5\nnoteon 60 100\nnoteon 64 100\nnoteon 67 100\nwait 1000\n'), 'the named chord');
    const sent = await page.evaluate(() => window.standInMidi.sent);
    const starts = sent.filter((m) => (m[0] & 0xF0) === 0x90 && m[2] > 0).map((m) => m[1]).sort();
    if (JSON.stringify(starts) !== JSON.stringify([60, 64, 67])) throw new Error(`the output got ${JSON.stringify(sent)}`);
  });

  await check('a 100 ms stall of the main thread makes no gap: the note plays on, sample for sample', async (page) => {
    await touchTap(page, 30, 258);
    await heard(page, 256);
    const before = await page.evaluate(() => window.tonlarkTest.gaps());
    // A second of the note, captured on the audio thread while the page stalls twice.
    const captured = page.evaluate(() => window.tonlarkTest.capture(22050));
    for (let i = 0; i < 2; i++) {
      await new Promise((r) => setTimeout(r, 200));
      await page.evaluate(() => window.tonlarkTest.stall(100));
    }
    const samples = await withTimeout(captured, 5000, 'the capture');
    const gaps = (await page.evaluate(() => window.tonlarkTest.gaps())) - before;
    if (gaps !== 0) throw new Error(`${gaps} short quanta while the main thread stalled`);
    const rate = await page.evaluate(() => window.tonlarkTest.audio.sampleRate);
    if (rate === 22050 && !partOf(samples, nativeRecording('stall', 'tap 30 180\nwait 3500\n')))
      throw new Error('the note played across the stalls differs from the native recording');
  });

  await check('the wheel scrolls the open chord list as in the native program', async (page) => {
    await touchTap(page, 60, 56);  // the chord list opens
    await settled(page);
    const [x, y] = await pagePoint(page, 60, 56);
    await page.mouse.move(x, y);
    await page.mouse.wheel({ deltaY: -300 });  // three notches up
    await settled(page);
    samePicture(await canvasRgb(page), nativeShot('wheel', 'click 60 56\nwait 300\nwheel up 3\nwait 300\n'), 'the scrolled list');
  });

  await check('the page losing the focus pauses the organ, its coming back resumes it', async (page) => {
    await touchTap(page, 30, 258);
    await heard(page, 256);
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await new Promise((r) => setTimeout(r, 300));
    const paused = await page.evaluate((n) => window.tonlarkTest.capture(n), 2048);
    if (Math.max(...paused) !== Math.min(...paused)) throw new Error('the note went on while the page had lost the focus');
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await new Promise((r) => setTimeout(r, 100));
    const resumed = await page.evaluate((n) => window.tonlarkTest.capture(n), 2048);
    expectPitch({ samples: resumed, rate: await page.evaluate(() => window.tonlarkTest.audio.sampleRate) }, 62,
                'the note once the focus came back');
  });

  // Last: the new tab takes the front.
  await check('help opens the manual from the site in a new tab', async (page) => {
    await touchTap(page, 120, 300);  // the Help menu
    await settled(page);
    await touchTap(page, 130, 268);  // Manual
    await until(page, 'the help', () => window.tonlarkTest.helpOpened.length > 0, 5000);
    const opened = await page.evaluate(() => window.tonlarkTest.helpOpened);
    if (JSON.stringify(opened) !== JSON.stringify(['docs/Tonlark-EO.htm#Main_Contents']))
      throw new Error(`help opened ${JSON.stringify(opened)}`);
    const status = await page.evaluate((a) => fetch(a).then((r) => r.status), opened[0]);
    if (status !== 200) throw new Error(`the manual answers ${status}`);
    for (const other of await browser.pages()) if (other !== page) await other.close();
  });
}

async function measure() {
  const gz = (f) => zlib.gzipSync(fs.readFileSync(path.join(site, f)), { level: 9 }).length;
  const program = ['index.html', 'page.js', 'worklet.js', 'tonlark-eo-web.js', 'tonlark-eo-web.worker.js', 'tonlark-eo-web.wasm'];
  const total = program.reduce((s, f) => s + gz(f), 0);
  console.log(`figure: program files ${program.join(' ')}: ${(total / 1024).toFixed(1)} kB gzip`);

  const page = await openPage();
  const firstFrame = await page.evaluate(() => window.tonlarkTest.firstFrameAt);
  console.log(`figure: first frame ${firstFrame.toFixed(1)} ms after navigation start`);
  const latencies = [];
  for (let i = 0; i < 10; i++) {
    await touchTap(page, 30 + 15 * (i % 8), 258);
    await until(page, 'the sound', (n) => window.tonlarkTest.soundStarts.length > n, 3000, i);
    const [touch, soundAt] = await page.evaluate((n) => [window.tonlarkTest.touches[n], window.tonlarkTest.soundStarts[n]], i);
    latencies.push(soundAt - touch);
    await new Promise((r) => setTimeout(r, 3500));  // the note ends: the next start is one after silence
  }
  const audio = await page.evaluate(() => ({ rate: window.tonlarkTest.audio.sampleRate, ahead: window.tonlarkTest.ahead(),
    base: window.tonlarkTest.audio.baseLatency * 1000, output: (window.tonlarkTest.audio.outputLatency || 0) * 1000 }));
  const sorted = [...latencies].sort((a, b) => a - b);
  console.log(`figure: touch to first sound out of the worklet: median ${sorted[5].toFixed(1)} ms, ` +
              `max ${sorted[9].toFixed(1)} ms (the first touch, which starts the sound, among them), ` +
              `context ${audio.rate} Hz, base latency ${audio.base.toFixed(1)} ms, output latency ${audio.output.toFixed(1)} ms, ` +
              `the ring ${audio.ahead} frames ahead; each: ${latencies.map((l) => l.toFixed(1)).join(' ')}`);
  await page.close();

  const stalled = await openPage();
  await touchTap(stalled, 190, 88);
  await settled(stalled);
  const before = await stalled.evaluate(() => window.tonlarkTest.gaps());
  const start = Date.now();
  let taps = 0;
  while (Date.now() - start < 60000) {
    await touchTap(stalled, 30 + 15 * (taps++ % 8), 258);
    await stalled.evaluate(() => window.tonlarkTest.stall(100));
    await new Promise((r) => setTimeout(r, 900));
  }
  const gaps = (await stalled.evaluate(() => window.tonlarkTest.gaps())) - before;
  console.log(`figure: ${gaps} gaps in 60 s of ${taps} chords, the main thread stalled 100 ms every second`);
  await stalled.close();
}

try {
  browser = await withTimeout(puppeteer.launch({ executablePath: browserPath, headless: true, args,
                                                 protocolTimeout: 60000 }), 30000, 'Chromium');
  if (figures) await measure();
  else await tests();
} catch (error) {
  failures++;
  console.log(`FAIL ${error.message}`);
} finally {
  if (browser) await browser.close().catch(() => {});
  server.kill();
  fs.rmSync(profile, { recursive: true, force: true });
}
process.exit(failures ? 1 : 0);
