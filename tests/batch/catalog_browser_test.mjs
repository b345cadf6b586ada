// The catalogue opened in a real browser: headless Chromium loads
// index.html from file:// (tests/support/cdp.mjs). With page scripts off,
// every picture decodes at the size asked for and every card shows its
// object's name as text (a name
// that is markup stays text); with scripts on, the filter hides the cards
// that do not match across FILEs (hiding a FILE none of whose objects is
// left), sorting puts the cards of all FILEs in one list, the index links
// every FILE's section and can put the FILEs with problems first; and a
// catalogue of 300 FILEs and 2,000 objects paints first within a second.
// A screenshot is left beside the catalogue.
//
// usage: node catalog_browser_test.mjs CHROMIUM SYM2ASC EXAMPLES WORKDIR
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';
import { startBrowser } from '../support/cdp.mjs';

const [chromium, sym2asc, examples, work] = process.argv.slice(2);
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });

// Inputs: the examples, an object whose name is markup, one without faces.
const odd = path.join(work, 'odd.sym');
fs.writeFileSync(odd,
  ':name "<b>B&amp;</b><script>x()</script>" :body POLYHEDRON :description a 3 b 1 ' +
  ':numbered-vertices ((1 0 0 0) (2 1 0 0) (3 0 1 0)) :numbered-faces-by-vertex ((1 1 2 3)))\n' +
  ':name "DOTS" :body POLYHEDRON :description a 3 b 0 ' +
  ':numbered-vertices ((1 0 0 0) (2 1 0 0) (3 0 1 1)) :numbered-faces-by-vertex ((1 1 2 9)))\n');
const dir = path.join(work, 'catalogue');
const size = 96;
const run = spawnSync(sym2asc, ['-q', '--catalog', dir, '--size', String(size), '--up', 'y',
  path.join(examples, 'scene.sym'), path.join(examples, 'box.sym'), odd]);
assert.equal(run.status, 0, `sym2asc --catalog: ${run.stderr}`);

// The names the page must show, in order: the POLYHEDRONs of info.json.
const info = JSON.parse(fs.readFileSync(path.join(dir, 'info.json'), 'utf8'));
const names = info.files.flatMap(f => f.objects.filter(o => o.type === 'POLYHEDRON').map(o => o.name));
assert.deepEqual(names.slice(-2), ['<b>B&amp;</b><script>x()</script>', 'DOTS']);

const browser = startBrowser(chromium, path.join(work, 'profile'));
const send = browser.send, evaluate = browser.evaluate;
const open = (scripts, where = dir) => browser.open('file://' + path.join(where, 'index.html'), { scripts });

try {
  // Scripts off: everything shows.
  const off = await open(false);
  const page = await evaluate(off, `(async () => {
    const images = [...document.images];
    const lazy = images.every(i => i.getAttribute('loading') === 'lazy');
    images.forEach(i => { i.loading = 'eager'; });
    await Promise.all(images.map(i => i.decode().catch(() => null)));
    const shown = e => { const r = e.getBoundingClientRect(); return r.width > 0 && r.height > 0 &&
                                 getComputedStyle(e).visibility !== 'hidden'; };
    return {
      lazy,
      images: images.map(i => ({ src: i.getAttribute('src'), width: i.naturalWidth, height: i.naturalHeight })),
      cards: [...document.querySelectorAll('.card')].map(c => {
        const n = c.querySelector('.name');
        return { name: n.textContent, shown: shown(n), picture: shown(c.querySelector('img')) };
      }),
      injected: document.querySelectorAll('.card b, .card script').length,
      toolsShown: shown(document.getElementById('tools')),
      summary: document.getElementById('summary').textContent,
    };
  })()`);
  assert.equal(page.lazy, true, 'pictures load lazily');
  assert.equal(page.toolsShown, false, 'scripts are off: the filter is not there');
  assert.deepEqual(page.cards.map(c => c.name), names);
  for (const c of page.cards) {
    assert.ok(c.shown, `card ${c.name} shows its name`);
    assert.ok(c.picture, `card ${c.name} shows its picture`);
  }
  assert.equal(page.images.length, names.length);
  for (const i of page.images) assert.deepEqual([i.width, i.height], [size, size], `${i.src} decoded`);
  assert.equal(page.injected, 0, 'a name that is markup stays text');
  assert.match(page.summary, new RegExp(`^${names.length} objects in 3 files`));
  const shot = await send('Page.captureScreenshot', { format: 'png' }, off);
  fs.writeFileSync(path.join(work, 'catalogue.png'), Buffer.from(shot.data, 'base64'));

  // Scripts on: the filter keeps the cards whose name holds the text.
  const on = await open(true);
  const filtered = await evaluate(on, `(() => {
    const q = document.getElementById('filter');
    q.value = 'leg';
    q.dispatchEvent(new Event('input'));
    return [...document.querySelectorAll('.card')].filter(c => !c.hidden).map(c => c.getAttribute('data-name'));
  })()`);
  assert.deepEqual(filtered, ['LEG']);

  // The index links every FILE's section; the filter leaves only the FILE
  // that holds a match, in the page and in the index.
  const shown = `(() => {
    const seen = e => !e.hidden && !e.closest('[hidden]');
    return {
      rows: [...document.querySelectorAll('#index tbody tr')].filter(seen).map(r => r.querySelector('a').textContent),
      links: [...document.querySelectorAll('#index a')].map(a => document.querySelector(a.getAttribute('href')) !== null),
      sections: [...document.querySelectorAll('#files section')].filter(seen).map(s => s.querySelector('h2').textContent),
      cards: [...document.querySelectorAll('.card')].filter(seen).map(c => c.getAttribute('data-name')),
    };
  })()`;
  let view = await evaluate(on, shown);
  assert.deepEqual(view.rows, [path.join(examples, 'scene.sym')]);
  assert.deepEqual(view.sections, [path.join(examples, 'scene.sym')]);
  assert.deepEqual(view.links, [true, true, true], 'every index link has its section');

  // Sorted by faces: one list across all FILEs, most faces first.
  await evaluate(on, `(() => {
    const q = document.getElementById('filter'); q.value = ''; q.dispatchEvent(new Event('input'));
    const s = document.getElementById('sort'); s.value = 'faces'; s.dispatchEvent(new Event('change'));
  })()`);
  view = await evaluate(on, shown);
  const polys = info.files.flatMap(f => f.objects.filter(o => o.type === 'POLYHEDRON'));
  const byFaces = polys.map((o, i) => [o, i]).sort((a, b) => b[0].faces.listed - a[0].faces.listed || a[1] - b[1])
    .map(([o]) => o.name);
  assert.deepEqual(view.cards, byFaces);
  assert.deepEqual(view.sections, [], 'sorted: the cards stand in one list');

  // Back to input order with the FILEs with problems first: odd.sym (a face
  // outside its vertices) leads, the others keep their order.
  await evaluate(on, `(() => {
    const s = document.getElementById('sort'); s.value = 'input'; s.dispatchEvent(new Event('change'));
    const p = document.getElementById('problems-first'); p.checked = true; p.dispatchEvent(new Event('change'));
  })()`);
  view = await evaluate(on, shown);
  const files = [odd, path.join(examples, 'scene.sym'), path.join(examples, 'box.sym')];
  assert.deepEqual(view.sections, files);
  assert.deepEqual(view.rows, files);

  // Cards that read well: the bounding box in x, y, z columns, each number
  // on one line; a name in Chinese drawn in its glyphs (two different
  // characters give different pictures, where a missing font gives two
  // equal boxes); and a FILE that gave no object stays in every sort.
  const cjk = path.join(work, 'cjk.sym'), empty = path.join(work, 'empty.sym');
  fs.writeFileSync(cjk, ':name "木桌" :body POLYHEDRON :description a 3 b 1 :numbered-vertices ' +
    '((1 -36.554951 6.25 0) (2 1000000.5 0 0) (3 0 1 -0.000125)) :numbered-faces-by-vertex ((1 1 2 3)))\n');
  fs.writeFileSync(empty, '');
  const small = path.join(work, 'small');
  spawnSync(sym2asc, ['-q', '--catalog', small, '--size', '64', cjk, empty]);
  const tab2 = await open(true, small);
  const cards = await evaluate(tab2, `(() => {
    const card = document.querySelector('.card');
    const heads = [...card.querySelectorAll('table.bbox tr:first-child th')].map(t => t.textContent);
    const cells = [...card.querySelectorAll('table.bbox td')];
    const glyph = ch => { const c = document.createElement('canvas'); c.width = c.height = 32;
      const x = c.getContext('2d'); x.font = '24px ' + getComputedStyle(card.querySelector('.name')).fontFamily;
      x.fillText(ch, 2, 26); return Array.from(x.getImageData(0, 0, 32, 32).data).join(); };
    const seen = () => [...document.querySelectorAll('#files section')].filter(s => !s.hidden).map(s => s.getAttribute('data-file'));
    const inOrder = seen();
    const s = document.getElementById('sort'); s.value = 'problems'; s.dispatchEvent(new Event('change'));
    return { heads, cells: cells.map(c => c.textContent), oneLine: cells.every(c => c.getClientRects().length === 1),
             distinct: glyph('\u6728') !== glyph('\u684c'), inOrder, sorted: seen() };
  })()`);
  assert.deepEqual(cards.heads, ['', 'x', 'y', 'z']);
  assert.deepEqual(cards.cells, ['-36.554951', '0', '-0.000125', '1000000.5', '6.25', '0']);
  assert.equal(cards.oneLine, true, 'each number of the box on one line');
  assert.equal(cards.distinct, true, 'Chinese names are drawn in their glyphs');
  assert.deepEqual(cards.inOrder, ['1', '2']);
  assert.deepEqual(cards.sorted, ['2'], 'sorted, the FILE that gave no object still shows');

  // An archive: 300 FILEs, 2,000 objects. The first paint comes within a
  // second, scripts on.
  const archive = path.join(work, 'archive');
  fs.mkdirSync(archive);
  const many = [];
  for (let f = 0; f < 300; ++f) {
    let text = '';
    for (let o = 0; o < (f < 200 ? 7 : 6); ++o)
      text += `:name "P${f}-${o}" :body POLYHEDRON :description a 4 b 2 :numbered-vertices ((1 0 0 0) ` +
              `(2 ${o + 1} 0 0) (3 0 ${f % 7 + 1} 0) (4 0 0 1)) :numbered-faces-by-vertex ((1 1 2 3) (2 1 3 4)))\n`;
    many.push(path.join(archive, `f${f}.sym`));
    fs.writeFileSync(many.at(-1), text);
  }
  const big = path.join(work, 'big');
  const made = spawnSync(sym2asc, ['-q', '--catalog', big, '--size', '64', ...many]);
  assert.equal(made.status, 0, `sym2asc --catalog of the archive: ${made.stderr}`);
  const tab = await open(true, big);
  const paint = await evaluate(tab, `(() => {
    const p = performance.getEntriesByName('first-contentful-paint')[0];
    return { fcp: p ? p.startTime : -1, cards: document.querySelectorAll('.card').length,
             rows: document.querySelectorAll('#index tbody tr').length };
  })()`);
  assert.equal(paint.cards, 2000);
  assert.equal(paint.rows, 300);
  assert.ok(paint.fcp > 0 && paint.fcp < 1000, `first paint after ${paint.fcp} ms`);
  console.log(`ok: ${names.length} cards, ${page.images.length} pictures decoded, filter, sorting and index work; ` +
              `300 FILEs, 2000 objects: first paint after ${Math.round(paint.fcp)} ms`);
} catch (e) {
  console.error(e);
  process.exitCode = 1;
} finally {
  browser.close();
}
