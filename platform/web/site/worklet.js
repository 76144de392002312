// The organ's sound on the browser's audio thread. The organ's sound device keeps a ring of
// 16-bit samples in the shared memory filled a little ahead (platform/web/WebWaveOut.h);
// each quantum this takes what it plays, moves the ring's read count on and wakes the
// device's thread to fill it again. Nothing here waits for the page. At the organ's rate
// the samples go out as they are; where the browser refused that rate they are resampled
// (linearly) to the context's.
'use strict';

const Ring = { written: 0, read: 1, playing: 2, gaps: 3, open: 4, rate: 5, frames: 6, target: 7 };
const SamplesWord = 8;  // the samples start after eight 32-bit words

class TonlarkSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions;
    this.words = new Int32Array(o.memory, o.ring, SamplesWord);
    this.frames = Atomics.load(this.words, Ring.frames);
    this.samples = new Int16Array(o.memory, o.ring + SamplesWord * 4, this.frames);
    this.mask = this.frames - 1;
    this.mark = o.mark | 0;
    this.step = o.organRate / sampleRate;  // ring frames per output frame
    this.phase = 0;                        // the output's place between two ring frames
    this.started = false;
    this.last = 0;          // the last value played, held where the ring runs short
    this.sounding = false;  // the last quantum carried sound
    this.capture = null;    // the test hook's samples being gathered
    this.captureLeft = 0;
    this.port.onmessage = (e) => {
      if (e.data.capture) {
        this.capture = new Float32Array(e.data.capture);
        this.captureLeft = e.data.capture;
      }
    };
  }

  // Where playing starts (again): at the first gesture's samples when they are still in
  // the ring, else just behind what was written last.
  start() {
    const w = this.words;
    const written = Atomics.load(w, Ring.written);
    let from = this.started ? Atomics.load(w, Ring.read) : this.mark;
    if (((written - from) | 0) < 0 || ((written - from) | 0) > this.frames - 512) from = (written - 256) | 0;
    Atomics.store(w, Ring.read, from);
    Atomics.store(w, Ring.playing, 1);
    this.started = true;
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const w = this.words;
    if (!this.started || Atomics.load(w, Ring.playing) === 0) this.start();
    const read = Atomics.load(w, Ring.read);
    const available = (Atomics.load(w, Ring.written) - read) | 0;
    const s = this.samples, mask = this.mask;
    let used = 0;
    let short = false;
    let sound = false;
    if (this.step === 1) {
      for (let i = 0; i < out.length; i++) {
        if (i < available) {
          const v = s[(read + i) & mask] / 32768;
          if (v !== this.last) sound = true;
          this.last = v;
          used++;
        } else {
          short = true;
        }
        out[i] = this.last;
      }
    } else {
      let phase = this.phase;
      for (let i = 0; i < out.length; i++) {
        const at = Math.floor(phase);
        if (at + 1 < available) {
          const f = phase - at;
          const v = (s[(read + at) & mask] * (1 - f) + s[(read + at + 1) & mask] * f) / 32768;
          if (v !== this.last) sound = true;
          this.last = v;
          phase += this.step;
        } else {
          short = true;
        }
        out[i] = this.last;
      }
      used = Math.min(Math.floor(phase), Math.max(available, 0));
      this.phase = phase - used;
    }
    Atomics.store(w, Ring.read, (read + used) | 0);
    Atomics.notify(w, Ring.read);
    if (short && Atomics.load(w, Ring.open)) Atomics.add(w, Ring.gaps, 1);

    if (sound && !this.sounding) {
      let first = 0;
      const before = this.lastOfPrevious === undefined ? 0 : this.lastOfPrevious;
      while (first < out.length && out[first] === before) first++;
      this.port.postMessage({ soundAt: currentTime + first / sampleRate });
    }
    this.sounding = sound;
    this.lastOfPrevious = out[out.length - 1];
    if (this.capture) {
      const n = Math.min(this.captureLeft, out.length);
      this.capture.set(out.subarray(0, n), this.capture.length - this.captureLeft);
      this.captureLeft -= n;
      if (this.captureLeft === 0) {
        this.port.postMessage({ captured: this.capture });
        this.capture = null;
      }
    }
    return true;
  }
}

registerProcessor('tonlark-sound', TonlarkSound);
