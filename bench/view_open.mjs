// How long the catalogue's 3D view takes to open each object, in headless
// Chromium with WebGL2 on the CPU (SwiftShader): from the click on its
// picture to its first frame drawn (the data loaded, decoded and sent to
// WebGL), and the longest the page was kept from answering meanwhile (its
// longest task). Prints "INDEX NAME FACES MILLISECONDS LONGEST_TASK_MS" a
// line, the medians of ROUNDS.
//
//   node bench/view_open.mjs CHROMIUM CATALOGUE_DIR [ROUNDS]
import path from 'node:path';
import os from 'node:os';
import fs from 'node:fs';
import { startBrowser } from '../tests/support/cdp.mjs';

const [chromium, dir, rounds = '3'] = process.argv.slice(2);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'view-open-'));
const browser = startBrowser(chromium, profile, ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'], 600000);
try {
  const times = new Map();
  for (let r = 0; r < Number(rounds); ++r) {
    // A fresh page each round: nothing of the last one's loading is kept.
    const tab = await browser.open('file://' + path.resolve(dir, 'index.html'));
    const got = await browser.evaluate(tab, `(async () => {
      const out = [];
      let longest = 0;
      new PerformanceObserver(l => { for (const e of l.getEntries()) longest = Math.max(longest, e.duration); })
        .observe({ type: 'longtask' });
      for (const a of document.querySelectorAll('a[data-geometry]')) {
        longest = 0;
        const card = a.closest('.card'), box = () => document.getElementById('view');
        const t0 = performance.now();
        a.click();
        await new Promise((resolve, reject) => (function wait() {
          const s = box().getAttribute('data-state');
          if (s === 'shown') resolve(); else if (s === 'failed') reject(new Error('failed')); else setTimeout(wait, 1);
        })());
        box().querySelector('canvas').getContext('webgl2').finish();
        const ms = performance.now() - t0;
        await new Promise(r => setTimeout(r, 100));  // the last task's entry
        out.push([card.getAttribute('data-i') + ' ' + card.getAttribute('data-name'), card.getAttribute('data-faces'), ms, longest]);
        box().querySelector('.close').click();
      }
      return out; })()`);
    for (const [name, faces, ms, longest] of got) {
      if (!times.has(name)) times.set(name, { faces, ms: [], longest: [] });
      times.get(name).ms.push(ms);
      times.get(name).longest.push(longest);
    }
  }
  const median = v => { v.sort((a, b) => a - b); return Math.round(v[Math.floor(v.length / 2)]); };
  for (const [name, { faces, ms, longest }] of times) console.log(`${name} ${faces} ${median(ms)} ${median(longest)}`);
} finally {
  browser.close();
  // Chromium may still be writing its profile as it ends.
  setTimeout(() => { try { fs.rmSync(profile, { recursive: true, force: true }); } catch {} }, 1000);
}
