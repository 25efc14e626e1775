// Web Audio replaced by a recorder, for the tests of the page's own sounds.
'use strict';

// Replaces Web Audio with a recorder. In the page, window.__audio holds:
//   made:   audio contexts constructed
//   resumed: resume() calls
//   notes:  [{type, freq}] of every oscillator started
// window.__audioFails = true makes the constructor throw.
async function stubAudio(page) {
  await page.addInitScript(() => {
    const rec = { made: 0, resumed: 0, notes: [] };
    window.__audio = rec;
    const param = (value) => ({
      value,
      setValueAtTime(v) { this.value = v; return this; },
      linearRampToValueAtTime() { return this; },
      exponentialRampToValueAtTime() { return this; },
    });
    class FakeAudioContext {
      constructor() {
        if (window.__audioFails) throw new Error('no audio device');
        rec.made++;
        this.state = 'suspended';
        this.currentTime = 0;
        this.destination = {};
      }
      resume() {
        rec.resumed++;
        this.state = 'running';
        return Promise.resolve();
      }
      createOscillator() {
        const osc = {
          type: 'sine',
          frequency: param(440),
          connect() {},
          start() { rec.notes.push({ type: osc.type, freq: osc.frequency.value }); },
          stop() {},
        };
        return osc;
      }
      createGain() {
        return { gain: param(1), connect() {} };
      }
    }
    window.AudioContext = FakeAudioContext;
    delete window.webkitAudioContext;
  });
}

module.exports = { stubAudio };
