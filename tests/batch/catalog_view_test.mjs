// The catalogue's 3D view in headless Chromium with WebGL2 on the CPU
// (SwiftShader), from file://: for every object of the examples, the
// fixtures and a 50,000-face object, the view's first frame equals the
// card's picture (the CPU's) in at least 98% of its pixels, and after a
// drag that turns it a quarter turn about the up axis it equals the
// picture sym2asc draws with --view from that side: two renderers, each
// checking the other. The keys, the wheel and the reset give the camera
// they promise, the edges' toggle draws the edges, Escape returns to the
// card; with WebGL off the page says
// so and no script fails.
//
// usage: node catalog_view_test.mjs CHROMIUM SYM2ASC EXAMPLES FIXTURES WORKDIR
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';
import { startBrowser } from '../support/cdp.mjs';

const [chromium, sym2asc, examples, fixtures, work] = process.argv.slice(2);
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
const size = 512;  // the default: a picture's faces are mostly larger than a pixel

// A torus of 25,000 vertices and 50,000 faces, its axis along Y.
function torus(name, rings, sides) {
  const v = [], f = [];
  for (let i = 0; i < rings; ++i)
    for (let j = 0; j < sides; ++j) {
      const a = 2 * Math.PI * i / rings, b = 2 * Math.PI * j / sides, r = 3 + Math.cos(b);
      v.push(`(${v.length + 1} ${(r * Math.cos(a)).toFixed(6)} ${Math.sin(b).toFixed(6)} ${(r * Math.sin(a)).toFixed(6)})`);
      const at = (ii, jj) => (ii % rings) * sides + (jj % sides) + 1;
      f.push(`(${f.length + 1} ${at(i, j)} ${at(i + 1, j)} ${at(i + 1, j + 1)})`);
      f.push(`(${f.length + 1} ${at(i, j)} ${at(i + 1, j + 1)} ${at(i, j + 1)})`);
    }
  return `:name "${name}" :body POLYHEDRON :description a ${v.length} b ${f.length} ` +
         `:numbered-vertices (${v.join(' ')}) :numbered-faces-by-vertex (${f.join(' ')}))\n`;
}
const big = path.join(work, 'torus.sym');
fs.writeFileSync(big, torus('TORUS', 250, 100));
const inputs = [path.join(examples, 'scene.sym'), path.join(examples, 'box.sym'),
  ...fs.readdirSync(fixtures).filter(f => f.endsWith('.sym')).map(f => path.join(fixtures, f)), big];
const dir = path.join(work, 'catalogue');
// Drawn with Y up, as the examples are: the view turns the data as the pictures do.
const made = spawnSync(sym2asc, ['-q', '--catalog', dir, '--size', String(size), '--up', 'y', ...inputs]);
assert.ok(made.status === 0 || made.status === 1, `sym2asc --catalog: ${made.stderr}`);
assert.ok(fs.existsSync(path.join(dir, 'view.js')), `no catalogue: ${made.stderr}`);

// The picture sym2asc draws of `input`'s `object`-th object from the side
// `az,el`: the card's picture of a catalogue made with --view.
const sides = new Map();
function pictureFrom(input, object, az, el) {
  const key = `${input} ${az},${el}`;
  if (!sides.has(key)) {
    const out = path.join(work, 'side', String(sides.size));
    fs.mkdirSync(path.dirname(out), { recursive: true });
    const r = spawnSync(sym2asc, ['-q', '--catalog', out, '--size', String(size), '--up', 'y', '--view', `${az},${el}`, input]);
    assert.ok(fs.existsSync(path.join(out, 'index.html')), `sym2asc --catalog --view: ${r.stderr}`);
    sides.set(key, out);
  }
  return path.join(sides.get(key), 'pictures', `1-${object}.png`);
}

const flags = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--allow-file-access-from-files'];
const browser = startBrowser(chromium, path.join(work, 'profile'), flags, 300000);
const url = 'file://' + path.join(dir, 'index.html');
// In the page: the share of pixels of the view's canvas within 2 of the
// picture at `png` in every channel, over the whole frame and over the
// pixels either one draws on.
const compare = `async function compare(png) {
  const img = new Image(); img.src = png; await img.decode();
  const c = document.createElement('canvas'); c.width = c.height = ${size};
  const x = c.getContext('2d'); x.drawImage(img, 0, 0);
  const want = x.getImageData(0, 0, ${size}, ${size}).data;
  const gl = document.querySelector('#view canvas').getContext('webgl2');
  const got = new Uint8Array(${size} * ${size} * 4);
  gl.readPixels(0, 0, ${size}, ${size}, gl.RGBA, gl.UNSIGNED_BYTE, got);
  let same = 0, drawn = 0, drawnSame = 0;
  for (let y = 0; y < ${size}; ++y) for (let i = 0; i < ${size}; ++i) {
    const a = (y * ${size} + i) * 4, b = ((${size} - 1 - y) * ${size} + i) * 4;
    let ok = true;
    for (let k = 0; k < 4; ++k) if (Math.abs(want[a + k] - got[b + k]) > 2) ok = false;
    same += ok;
    if (want[a + 3] || got[b + 3]) { ++drawn; drawnSame += ok; }
  }
  return { all: same / (${size} * ${size}), drawn: drawn ? drawnSame / drawn : 1 };
}`;
const shown = `new Promise((resolve, reject) => { const t0 = performance.now(); (function wait() {
  const s = document.getElementById('view').getAttribute('data-state');
  if (s === 'shown') resolve(performance.now() - t0); else if (s === 'failed') reject(new Error('failed'));
  else setTimeout(wait, 5); })(); })`;

try {
  const tab = await browser.open(url, { scripts: true });
  const cards = await browser.evaluate(tab, `[...document.querySelectorAll('a[data-geometry]')].map(a => ({
    geometry: a.getAttribute('data-geometry'), picture: a.getAttribute('href'),
    name: a.closest('.card').getAttribute('data-name'), file: a.closest('.card').getAttribute('data-file') }))`);
  const info = JSON.parse(fs.readFileSync(path.join(dir, 'info.json'), 'utf8'));
  assert.equal(cards.length, info.files.flatMap(f => f.objects.filter(o => o.type === 'POLYHEDRON')).length,
    'every card opens a view');
  let worst = 1;
  for (const [k, card] of cards.entries()) {
    const r = await browser.evaluate(tab, `(async () => { ${compare}
      const a = document.querySelectorAll('a[data-geometry]')[${k}];
      a.click();
      const ms = await ${shown};
      const box = document.getElementById('view');
      const first = await compare(a.getAttribute('href'));
      const c = box.querySelector('canvas'), r = c.getBoundingClientRect();
      const at = (x) => ({ clientX: r.left + x, clientY: r.top + r.height / 2, pointerId: 1, bubbles: true });
      c.dispatchEvent(new PointerEvent('pointerdown', at(200)));
      c.dispatchEvent(new PointerEvent('pointermove', at(20)));
      c.dispatchEvent(new PointerEvent('pointerup', at(20)));
      return { ms, first, az: Number(box.getAttribute('data-az')), el: Number(box.getAttribute('data-el')) };
    })()`);
    const input = inputs[Number(card.file) - 1];
    const turned = pictureFrom(input, card.picture.replace(/^.*-(\d+)\.png$/, '$1'), r.az, r.el);
    const side = await browser.evaluate(tab, `(async () => { ${compare}
      const got = await compare(${JSON.stringify('file://' + turned)});
      document.getElementById('view').querySelector('.close').click();
      return got; })()`);
    console.log(`${card.name}: first frame ${(100 * r.first.all).toFixed(2)}% (drawn ${(100 * r.first.drawn).toFixed(1)}%), ` +
                `turned ${(100 * side.all).toFixed(2)}% (drawn ${(100 * side.drawn).toFixed(1)}%), opened in ${Math.round(r.ms)} ms`);
    assert.ok(Math.abs(r.az - (-45 + 90)) < 1e-9, `a drag of 180 pixels turns a quarter turn: az ${r.az}`);
    assert.ok(r.first.all >= 0.98, `${card.name}: the first frame matches the picture in ${r.first.all}`);
    assert.ok(side.all >= 0.98, `${card.name}: turned, the frame matches --view's picture in ${side.all}`);
    // And of the pixels either draws on, not only the background's.
    assert.ok(Math.min(r.first.drawn, side.drawn) >= 0.95, `${card.name}: drawn pixels match in ${r.first.drawn}, ${side.drawn}`);
    worst = Math.min(worst, r.first.drawn, side.drawn);
  }

  // The controls: keys, wheel, reset, Escape back to the card.
  const controls = await browser.evaluate(tab, `(async () => {
    const a = document.querySelector('a[data-geometry]'); a.click(); await ${shown};
    const box = document.getElementById('view'), c = box.querySelector('canvas');
    const cam = () => [box.getAttribute('data-az'), box.getAttribute('data-el'), box.getAttribute('data-zoom')].map(Number);
    const key = k => box.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));
    const seen = { first: cam() };
    key('ArrowLeft'); key('ArrowUp'); key('+'); seen.keys = cam();
    c.dispatchEvent(new WheelEvent('wheel', { deltaY: 100, bubbles: true, cancelable: true })); seen.wheel = cam();
    key('Escape'); seen.reset = cam(); seen.openAfterReset = !box.hidden;
    // The edges' toggle: dark lines over the faces, and off again.
    const dark = () => { const gl = c.getContext('webgl2'), n = c.width, px = new Uint8Array(n * n * 4);
      gl.readPixels(0, 0, n, n, gl.RGBA, gl.UNSIGNED_BYTE, px);
      let k = 0; for (let i = 0; i < px.length; i += 4) k += px[i + 3] === 255 && px[i] < 40; return k; };
    const edges = box.querySelector('.edges'), plain = dark();
    edges.click(); seen.edges = dark() - plain; edges.click(); seen.edgesOff = dark() - plain;
    key('ArrowRight'); c.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })); seen.dblclick = cam();
    key('Escape'); seen.closed = box.hidden; seen.focus = document.activeElement === a;
    return seen; })()`);
  const [az0, el0] = controls.first;
  assert.deepEqual(controls.keys, [az0 + 15, el0 + 15, 1.25]);
  assert.ok(Math.abs(controls.wheel[2] - 1.25 * Math.exp(-0.1)) < 1e-12, `wheel: zoom ${controls.wheel[2]}`);
  assert.deepEqual(controls.reset, [az0, el0, 1]);
  assert.ok(controls.edges > 100, `the edges' toggle draws the edges (${controls.edges} dark pixels)`);
  assert.equal(controls.edgesOff, 0, 'and takes them off');
  assert.equal(controls.openAfterReset, true, 'Escape on a turned view goes back to the first view');
  assert.deepEqual(controls.dblclick, [az0, el0, 1]);
  assert.equal(controls.closed, true, 'Escape on the first view closes it');
  assert.equal(controls.focus, true, 'closing returns to the card');
  assert.deepEqual(browser.errors(tab), [], 'no script error');
  browser.close();

  // WebGL off: the pictures as before, a word why, no script error.
  const plain = startBrowser(chromium, path.join(work, 'profile-off'), ['--disable-gpu', '--disable-3d-apis']);
  try {
    const off = await plain.open(url, { scripts: true });
    const page = await plain.evaluate(off, `({ note: (document.getElementById('noview') || {}).textContent || '',
      images: document.images.length })`);
    assert.match(page.note, /WebGL2/);
    assert.equal(page.images, cards.length);
    assert.deepEqual(plain.errors(off), [], 'no script error without WebGL');
  } finally {
    plain.close();
  }
  console.log(`ok: ${cards.length} views match their pictures first and turned (drawn pixels: worst ${(100 * worst).toFixed(1)}%)`);
} catch (e) {
  console.error(e);
  process.exitCode = 1;
  browser.close();
}
