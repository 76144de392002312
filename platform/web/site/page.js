// The organ's page on the browser's main thread. The organ itself runs on a worker
// (tonlark-eo-web.js starts it); this script shows its screen on the canvas at the largest
// whole scale that fits, hands it the pointer as the stylus (the first pointer down is the
// pen, whether touch, mouse or pen), the computer keyboard by key position, the wheel, and
// focus and visibility as activation; starts the sound at the first gesture; carries Web
// MIDI both ways; and opens the help in a new tab. window.tonlarkTest holds the hooks that
// the browser tests read.
'use strict';

var Module = (function () {
  const W = 240, H = 320;
  // RawInputKind (platform/kernel/Backend.h).
  const Kind = { StylusDown: 0, StylusMove: 1, StylusUp: 2, Wheel: 3, Key: 4, KeyRelease: 5,
                 ActivationLost: 6, ActivationRegained: 7 };
  // The sound ring's 32-bit words (platform/web/WebWaveOut.h).
  const Ring = { written: 0, read: 1, playing: 2, gaps: 3, open: 4, rate: 5, frames: 6, target: 7 };
  const OrganRate = 22050;

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(W, H);
  const notice = document.getElementById('notice');
  const test = window.tonlarkTest = {
    firstFrameAt: null,     // performance.now() of the first frame drawn
    frames: 0,              // frames drawn
    soundStarts: [],        // performance time of each sound start after silence, from the audio clock
    touches: [],            // event time stamps of the stylus presses
    helpOpened: [],         // the documents help asked for
    activations: [],        // each change of activation: true when the page came to the front
    midiSent: [],           // the messages sent to the chosen MIDI output
    ended: null,            // the organ's exit status once it has ended
    audio: null,            // the sound's context, once started
    gaps() { return ring ? Atomics.load(Module.HEAP32, (ring >> 2) + Ring.gaps) : 0; },
    // How far ahead of the worklet (in frames) the organ's sound device keeps the ring.
    ahead() { return ring ? Atomics.load(Module.HEAP32, (ring >> 2) + Ring.target) : 0; },
    // Busy for ms milliseconds on the main thread, as a page that stalls.
    stall(ms) { const end = performance.now() + ms; while (performance.now() < end) { /* busy */ } },
    // The next frames samples out of the worklet, at the context's rate.
    capture(frames) {
      return new Promise((resolve) => {
        captureWaiters.push(resolve);
        sound.node.port.postMessage({ capture: frames });
      });
    },
  };
  const captureWaiters = [];

  let ring = 0;         // the sound ring's address, once the organ runs
  let lastSerial = 0;
  let sound = null;     // { context, node } once the first gesture started it

  // ---- the screen ----------------------------------------------------------------------

  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const width = window.innerWidth, height = window.innerHeight;
    // A whole number of device pixels for each of the organ's pixels.
    const scale = Math.max(1, Math.floor(Math.min(width * ratio / W, height * ratio / H)));
    const cssWidth = scale * W / ratio, cssHeight = scale * H / ratio;
    canvas.style.width = cssWidth + 'px';
    canvas.style.height = cssHeight + 'px';
    canvas.style.left = Math.max(0, (width - cssWidth) / 2) + 'px';
    canvas.style.top = Math.max(0, (height - cssHeight) / 2) + 'px';
  }
  window.addEventListener('resize', layout);
  window.addEventListener('orientationchange', layout);
  layout();

  function draw() {
    requestAnimationFrame(draw);
    const serial = Module._tonlark_web_frame_serial();
    if (serial === lastSerial) return;
    lastSerial = serial;
    const pixels = Module._tonlark_web_take_frame();
    if (!pixels) return;
    image.data.set(Module.HEAPU8.subarray(pixels, pixels + W * H * 4));
    context.putImageData(image, 0, 0);
    test.frames += 1;
    if (test.firstFrameAt === null) test.firstFrameAt = performance.now();
  }

  // ---- input -----------------------------------------------------------------------------

  function send(kind, x = 0, y = 0, key = 0, modifiers = 0, wheel = 0, position = 0, repeat = 0) {
    if (Module._tonlark_web_input) Module._tonlark_web_input(kind, x, y, key, modifiers, wheel, position, repeat);
  }

  // The screen point of a pointer event; null outside the screen unless clamp.
  function screenPoint(e, clamp) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * W / r.width);
    const y = Math.floor((e.clientY - r.top) * H / r.height);
    if (!clamp && (x < 0 || x >= W || y < 0 || y >= H)) return null;
    return [Math.min(Math.max(x, 0), W - 1), Math.min(Math.max(y, 0), H - 1)];
  }

  let pen = null;            // the pointer that is the stylus while it is down
  let hover = [W / 2, H / 2];  // where the pointer was last, for the wheel
  canvas.addEventListener('pointerdown', (e) => {
    startSound();
    if (pen !== null || (e.pointerType === 'mouse' && e.button !== 0)) return;
    const p = screenPoint(e, false);
    if (!p) return;
    e.preventDefault();
    pen = e.pointerId;
    canvas.setPointerCapture(pen);
    canvas.focus({ preventScroll: true });
    hover = p;
    test.touches.push(e.timeStamp);
    send(Kind.StylusDown, p[0], p[1]);
  });
  canvas.addEventListener('pointermove', (e) => {
    const p = screenPoint(e, true);
    if (e.pointerId === pen) {
      hover = p;
      send(Kind.StylusMove, p[0], p[1]);
    } else if (pen === null) {
      hover = p;
    }
  });
  function penUp(e) {
    if (e.pointerId !== pen) return;
    pen = null;
    const p = screenPoint(e, true);
    send(Kind.StylusUp, p[0], p[1]);
  }
  canvas.addEventListener('pointerup', penUp);
  canvas.addEventListener('pointercancel', penUp);
  canvas.addEventListener('lostpointercapture', penUp);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // Wheel notches, > 0 away from the user; the browser's pixel and line deltas are gathered
  // into whole notches.
  let wheelRest = 0;
  canvas.addEventListener('wheel', (e) => {
    e.preventDefault();
    const unit = e.deltaMode === 0 ? 100 : e.deltaMode === 1 ? 3 : 1;
    wheelRest += e.deltaY / unit;
    const notches = wheelRest > 0 ? Math.floor(wheelRest) : Math.ceil(wheelRest);
    if (notches === 0) return;
    wheelRest -= notches;
    send(Kind.Wheel, hover[0], hover[1], 0, 0, -notches);
  }, { passive: false });

  // The key's place on the keyboard (KeyboardEvent.code), named by what a US layout prints
  // there, as the desktop takes it: the key left of X is Z on every layout.
  function keyPlace(code) {
    let m = /^Key([A-Z])$/.exec(code);
    if (m) return m[1].charCodeAt(0);
    m = /^Digit([0-9])$/.exec(code);
    if (m) return m[1].charCodeAt(0);
    const places = { Minus: '-', Equal: '=', BracketLeft: '[', BracketRight: ']', Semicolon: ';',
                     Quote: '\'', Comma: ',', Period: '.', Slash: '/' };
    return places[code] ? places[code].charCodeAt(0) : 0;
  }
  // The key code of what the key means on the user's layout.
  function keyCode(e) {
    const named = { ArrowDown: 0x28, ArrowUp: 0x26, ArrowLeft: 0x25, ArrowRight: 0x27, Enter: 0x0D,
                    Escape: 0x1B, Backspace: 0x08, Tab: 0x09, ' ': 0x20 };
    if (named[e.key] !== undefined) return named[e.key];
    if (e.key.length === 1 && /[a-z0-9]/i.test(e.key)) return e.key.toUpperCase().charCodeAt(0);
    return 0;
  }
  window.addEventListener('keydown', (e) => {
    const system = e.altKey || e.metaKey;  // the browser's or the desktop's, not a place to play
    const position = system ? 0 : keyPlace(e.code);
    const key = keyCode(e);
    if (key === 0 && position === 0) return;
    startSound();
    // The browser keeps its own shortcuts but the organ's (Ctrl+A, Ctrl+Q).
    if (!e.ctrlKey || key === 0x41 || key === 0x51) e.preventDefault();
    send(Kind.Key, 0, 0, key, e.ctrlKey ? 1 : 0, 0, position, e.repeat ? 1 : 0);
  });
  window.addEventListener('keyup', (e) => {
    const position = keyPlace(e.code);
    if (position === 0) return;
    send(Kind.KeyRelease, 0, 0, keyCode(e), 0, 0, position, 0);
  });

  // Another tab or program in front, or the page hidden, is another window taking the front.
  let active = true;
  function activate(now) {
    if (now === active) return;
    active = now;
    test.activations.push(now);
    send(now ? Kind.ActivationRegained : Kind.ActivationLost);
  }
  window.addEventListener('blur', () => activate(false));
  window.addEventListener('focus', () => activate(true));
  document.addEventListener('visibilitychange', () => activate(document.visibilityState === 'visible' && document.hasFocus()));
  window.addEventListener('pagehide', () => activate(false));

  // ---- sound -----------------------------------------------------------------------------

  // At the first gesture (browsers allow sound only after one): the context at the organ's
  // rate where the browser takes it, and the worklet, which starts at the samples made
  // from this gesture on, so that the touch that starts the sound still plays its note.
  function startSound() {
    if (sound || !ring) return;
    const heap = Module.HEAP32;
    const mark = Atomics.load(heap, (ring >> 2) + Ring.written);
    let audio;
    try {
      audio = new AudioContext({ sampleRate: OrganRate, latencyHint: 'interactive' });
    } catch (refused) {
      audio = new AudioContext({ latencyHint: 'interactive' });
    }
    sound = { context: audio, node: null };
    test.audio = audio;
    audio.audioWorklet.addModule('worklet.js').then(() => {
      const node = new AudioWorkletNode(audio, 'tonlark-sound', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
        processorOptions: { memory: Module.wasmMemory.buffer, ring, mark, organRate: OrganRate },
      });
      node.port.onmessage = fromWorklet;
      node.connect(audio.destination);
      sound.node = node;
    }).catch((error) => console.error('tonlark-eo: the sound could not start:', error));
    // A suspended context plays nothing: the organ's sound device keeps the clock's pace.
    audio.onstatechange = () => {
      if (audio.state !== 'running') Atomics.store(heap, (ring >> 2) + Ring.playing, 0);
    };
    if (audio.state !== 'running') audio.resume();
  }

  function fromWorklet(e) {
    const m = e.data;
    if (m.soundAt !== undefined) {
      // The audio clock's time of the sample, as performance time.
      const audio = sound.context;
      test.soundStarts.push(performance.now() - (audio.currentTime - m.soundAt) * 1000);
    } else if (m.captured) {
      const resolve = captureWaiters.shift();
      if (resolve) resolve(Array.from(m.captured));
    }
  }

  // ---- MIDI ------------------------------------------------------------------------------

  let midiOut = null;
  const midiSelect = document.getElementById('midi-out');
  function setUpMidi(access) {
    const listen = () => {
      access.inputs.forEach((input) => {
        input.onmidimessage = (e) => {
          const d = e.data;
          for (let i = 0; i < d.length; i += 3)
            Module._tonlark_web_midi_in(d[i], i + 1 < d.length ? d[i + 1] : -1, i + 2 < d.length ? d[i + 2] : -1);
        };
      });
      const chosen = midiSelect.value;
      while (midiSelect.options.length > 1) midiSelect.remove(1);
      access.outputs.forEach((output) => {
        const option = document.createElement('option');
        option.value = output.id;
        option.textContent = output.name || output.id;
        midiSelect.appendChild(option);
      });
      midiSelect.value = access.outputs.has(chosen) ? chosen : '';
      midiOut = midiSelect.value ? access.outputs.get(midiSelect.value) : null;
      document.getElementById('midi').style.display = access.outputs.size > 0 ? 'block' : 'none';
    };
    midiSelect.onchange = () => { midiOut = midiSelect.value ? access.outputs.get(midiSelect.value) : null; };
    access.onstatechange = listen;
    listen();
  }
  if (navigator.requestMIDIAccess) {
    navigator.requestMIDIAccess({ sysex: false }).then(setUpMidi, () => console.info('tonlark-eo: no MIDI'));
  }

  function say(html) {
    notice.innerHTML = html;
    notice.style.display = 'block';
  }

  // ---- the program -----------------------------------------------------------------------

  return {
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onRuntimeInitialized() {
      // The organ makes its backend as it starts, on its own worker.
      const waitForOrgan = () => {
        ring = Module._tonlark_web_sound_ring();
        if (!ring) { setTimeout(waitForOrgan, 2); return; }
        requestAnimationFrame(draw);
      };
      waitForOrgan();
    },
    // Called for the organ (its worker waits meanwhile): the site's own document in a new
    // tab, or a link to it where the browser refuses the tab.
    tonlarkOpenHelp(address) {
      test.helpOpened.push(address);
      const tab = window.open(address, '_blank');
      if (tab) {
        tab.opener = null;
      } else {
        say('<a href="' + encodeURI(address) + '" target="_blank" rel="noopener">Open the help</a>');
      }
      return true;
    },
    tonlarkMidiOut(b0, b1, b2) {
      const bytes = [b0, b1, b2].filter((b) => b >= 0);
      test.midiSent.push(bytes);
      if (midiOut) midiOut.send(bytes);
    },
    tonlarkEnded(code) {
      test.ended = code;
      say('The organ has ended. <a href="">Start it again</a>');
    },
  };
})();
