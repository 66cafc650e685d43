// The web build in headless Chromium, from a server on 127.0.0.1: the title
// screen as the native game shows it, keys through the menus into a changed
// option that is still there on the next visit, a screenshot download, a
// clear message when the pack is missing, and the end-to-end time demos
// (kept by web/run-tests.sh in SCRAPWICK_WEB_CAPTURE) giving the native
// build's statistics to the byte.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { serve } = require('./serve.js');

const ROOT = path.resolve(__dirname, '..');
const BUILD = path.join(ROOT, 'build-web');
const SITE = path.join(BUILD, 'site');
const CAPTURE = process.env.SCRAPWICK_WEB_CAPTURE || path.join(BUILD, 'capture');
const OUT = path.join(BUILD, 'test');
const { chromium } = require(path.join(BUILD, 'node', 'node_modules', 'playwright-core'));

// An 8-bit palette PNG as RGB rows (the engine's screenshots, libpng's or
// the web build's own writer).
function decode_png(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 'PNG signature');
  let at = 8, width = 0, height = 0, palette = null;
  const idat = [];
  while (at < bytes.length) {
    const size = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + size);
    const crc = zlib.crc32 ? zlib.crc32(bytes.subarray(at + 4, at + 8 + size)) : null;
    if (crc !== null) assert.equal(bytes.readUInt32BE(at + 8 + size), crc, `CRC of ${type}`);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      assert.equal(data[8], 8, 'bit depth');
      assert.equal(data[9], 3, 'palette colour type');
    } else if (type === 'PLTE') palette = data;
    else if (type === 'IDAT') idat.push(data);
    at += 12 + size;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  assert.equal(raw.length, (width + 1) * height, 'image data size');
  const index = Buffer.alloc(width * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    for (let x = 0; x < width; ++x) {
      const v = raw[y * (width + 1) + 1 + x];
      const a = x > 0 ? index[y * width + x - 1] : 0;
      const b = y > 0 ? index[(y - 1) * width + x] : 0;
      const c = x > 0 && y > 0 ? index[(y - 1) * width + x - 1] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      index[y * width + x] = (v + p) & 0xff;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) palette.copy(rgb, i * 3, index[i] * 3, index[i] * 3 + 3);
  return { width, height, rgb };
}

// The canvas as the page shows it, RGB.
async function canvas_rgb(page) {
  const rgba = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  });
  const rgb = Buffer.alloc((rgba.length / 4) * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
    rgb[j] = rgba[i];
    rgb[j + 1] = rgba[i + 1];
    rgb[j + 2] = rgba[i + 2];
  }
  return rgb;
}

function same_rows(a, b, rows) {
  return a.subarray(0, 320 * 3 * rows).equals(b.subarray(0, 320 * 3 * rows));
}

let server, base, browser;

test.before(async () => {
  fs.mkdirSync(OUT, { recursive: true });
  server = await serve([SITE, BUILD], 0);
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({
    executablePath: process.env.SCRAPWICK_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
  });
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

async function open_page(context, query) {
  const page = await context.newPage({ viewport: { width: 800, height: 640 } });
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push('page error: ' + e.message));
  await page.goto(base + (query || ''));
  return { page, log };
}

async function tap(page, key, hold = 120, after = 500) {
  await page.keyboard.down(key);
  await page.waitForTimeout(hold);
  await page.keyboard.up(key);
  await page.waitForTimeout(after);
}

// The title picture as the native game showed it in the first demo of the
// end-to-end tests (its first screenshot is the title screen).
function native_title() {
  const shot = path.join(CAPTURE, '0', 'native-shot0000.png');
  assert.ok(fs.existsSync(shot), `no ${shot}: run web/run-tests.sh`);
  const image = decode_png(fs.readFileSync(shot));
  assert.equal(image.width, 320);
  assert.equal(image.height, 240);
  return image.rgb;
}

test('title screen, menus, a screenshot download and a setting kept for the next visit', async () => {
  const title = native_title();
  const context = await browser.newContext({ acceptDownloads: true });
  try {
    const { page, log } = await open_page(context, '');
    await page.waitForFunction(() => window.scrapwick && window.scrapwick.firstFrameMs !== null, null, { timeout: 20000 });
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'running', log.join('\n'));
    // The logo wait, the logo scene, the title's intro: as the demos take them.
    await page.waitForTimeout(800);
    await tap(page, 'Shift', 120, 1000);
    await tap(page, 'Enter', 120, 1000);
    await tap(page, 'Enter', 120, 600);
    let shown = false;
    for (let i = 0; i < 40 && !shown; ++i) {
      shown = same_rows(await canvas_rgb(page), title, 150);
      if (!shown) await page.waitForTimeout(250);
    }
    await page.screenshot({ path: path.join(OUT, 'title.png') });
    assert.ok(shown, 'the canvas shows the title picture as the native game does\n' + log.slice(-20).join('\n'));

    // F12 takes a screenshot; the page hands it over as a PNG download.
    const download = page.waitForEvent('download', { timeout: 10000 });
    await tap(page, 'F12', 120, 100);
    const file = await download;
    assert.match(file.suggestedFilename(), /^shot\d{4}\.png$/);
    const saved = path.join(OUT, 'download.png');
    await file.saveAs(saved);
    const shot = decode_png(fs.readFileSync(saved));
    assert.equal(shot.width, 320);
    assert.equal(shot.height, 240);
    assert.ok(same_rows(shot.rgb, title, 150), 'the downloaded screenshot shows the title');

    // "PRESS START", "Options", down to "Window offset", 0 -> 3, leave.
    await tap(page, 'Enter', 120, 800);
    await tap(page, 'ArrowDown', 120, 400);
    await tap(page, 'Shift', 120, 800);
    for (let i = 0; i < 5; ++i) await tap(page, 'ArrowDown', 100, 250);
    for (let i = 0; i < 3; ++i) await tap(page, 'ArrowRight', 100, 250);
    const before = await page.evaluate(() => window.scrapwick.savedAt || 0);
    await tap(page, 'Escape', 120, 300);
    await page.waitForFunction((t) => (window.scrapwick.savedAt || 0) > t, before, { timeout: 10000 });
    await page.close();

    // The next visit reads the settings back from IndexedDB.
    const again = await open_page(context, '');
    await again.page.waitForFunction(() => window.scrapwick && window.scrapwick.firstFrameMs !== null, null, { timeout: 20000 });
    const saved_settings = Buffer.from(await again.page.evaluate(() => Array.from(Module.FS.readFile('/save/settings.sav'))));
    assert.equal(saved_settings.length, 200);
    assert.equal(saved_settings.readInt32LE(4), 1, 'a valid settings file');
    assert.equal(saved_settings.readInt32LE(116), 3, 'the window offset as changed in the menus');
    await again.page.close();
  } finally {
    await context.close();
  }
});

test('a pack that cannot be loaded is named in a message in the page', async () => {
  const context = await browser.newContext();
  try {
    const { page } = await open_page(context, '?pak=nothing-here.pak');
    await page.waitForFunction(() => document.body.dataset.state === 'failed', null, { timeout: 20000 });
    const message = await page.textContent('#message');
    assert.match(message, /nothing-here\.pak/);
    assert.match(message, /404/);
    assert.ok(await page.isVisible('#message'));
  } finally {
    await context.close();
  }
});

// Each kept time demo, with the options and the settings file of its native run.
function captured_runs() {
  if (!fs.existsSync(CAPTURE)) return [];
  return fs.readdirSync(CAPTURE)
    .filter((n) => /^\d+$/.test(n))
    .sort((a, b) => Number(a) - Number(b))
    .map((n) => {
      const dir = path.join(CAPTURE, n);
      const query = new URLSearchParams({ timedemo: `/capture/${n}/demo.dem` });
      if (fs.existsSync(path.join(dir, 'settings.sav'))) query.set('settings', `/capture/${n}/settings.sav`);
      for (const line of fs.readFileSync(path.join(dir, 'args.txt'), 'utf8').split('\n')) {
        const [option, value] = line.split(' ');
        if (option && value) query.set(option.slice(1).toLowerCase(), value);
      }
      return {
        name: n,
        query: '?' + query.toString(),
        stats: fs.readFileSync(path.join(dir, 'native-stats.txt'), 'utf8'),
        status: Number(fs.readFileSync(path.join(dir, 'native-status.txt'), 'utf8')),
        output: fs.readFileSync(path.join(dir, 'native-output.txt'), 'utf8'),
      };
    });
}

function timedemo_counts(text) {
  const m = /timedemo: (\d+) frames, (\d+) ticks/.exec(text);
  return m ? `${m[1]} frames, ${m[2]} ticks` : null;
}

test('the end-to-end time demos give the native statistics to the byte', async (t) => {
  const runs = captured_runs();
  assert.ok(runs.length > 0, `no time demos kept in ${CAPTURE}: run web/run-tests.sh`);
  const context = await browser.newContext();
  try {
    for (const run of runs) {
      await t.test(`demo ${run.name} ${run.query}`, async () => {
        const { page, log } = await open_page(context, run.query);
        await page.waitForFunction(() => ['exited', 'failed'].includes(document.body.dataset.state), null, { timeout: 600000 });
        const result = await page.evaluate(() => ({
          status: window.scrapwick.exitStatus,
          stats: window.scrapwick.stats,
          shown: document.getElementById('stats').textContent,
        }));
        assert.equal(result.status, run.status, log.slice(-20).join('\n'));
        assert.ok(run.stats.length > 0);
        assert.equal(result.stats, run.stats);
        // In the page: the timedemo line, then the statistics lines.
        const line = log.find((l) => l.startsWith('timedemo: '));
        assert.ok(line, 'a timedemo line on the console');
        assert.equal(timedemo_counts(line), timedemo_counts(run.output));
        assert.ok(result.shown.startsWith(line + '\n'), result.shown);
        assert.ok(result.shown.endsWith(run.stats), result.shown);
        await page.close();
      });
    }
  } finally {
    await context.close();
  }
});
