// The web build's figures, all in one run: the download size of the
// engine (its .js and .wasm, gzip -9) and of the pack, the time from page
// load to the first frame (a local server, headless Chromium, fresh profile
// each time), and the time demo's frames per second in the browser against
// the native Release build's on the same demos.
//   node bench/web-bench.js CAPTURE_DIR [DEMO_NUMBER...]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { execFileSync } = require('child_process');
const ROOT = path.resolve(__dirname, '..');
const BUILD = path.join(ROOT, 'build-web');
const SITE = path.join(BUILD, 'site');
const { serve } = require(path.join(ROOT, 'web', 'serve.js'));
const { chromium } = require(path.join(BUILD, 'node', 'node_modules', 'playwright-core'));

const capture = process.argv[2] || path.join(BUILD, 'capture');
const demos = process.argv.length > 3 ? process.argv.slice(3) : ['0', '9'];
const LOADS = 7;

function size(name) {
  const data = fs.readFileSync(path.join(SITE, name));
  return { raw: data.length, gzip: zlib.gzipSync(data, { level: 9 }).length };
}
function kb(n) {
  return (n / 1024).toFixed(1) + ' KiB';
}
function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.floor(v.length / 2)];
}
function fps_of(text) {
  const m = /timedemo: (\d+) frames, (\d+) ticks, ([0-9.]+) seconds, ([0-9.]+) fps/.exec(text);
  return m ? { frames: Number(m[1]), seconds: Number(m[3]), fps: Number(m[4]) } : null;
}

// The native time demo in a fresh folder with the captured run's files.
function native_run(dir) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'scrapwick-bench-'));
  fs.copyFileSync(path.join(dir, 'demo.dem'), path.join(work, 'demo.dem'));
  if (fs.existsSync(path.join(dir, 'settings.sav')))
    fs.copyFileSync(path.join(dir, 'settings.sav'), path.join(work, 'settings.sav'));
  const extra = fs.readFileSync(path.join(dir, 'args.txt'), 'utf8').split(/\s+/).filter(Boolean);
  const out = execFileSync(path.join(ROOT, 'build', 'scrapwick'),
    ['-pak', path.join(ROOT, 'build', 'pmx.pak'), '-timedemo', 'demo.dem', ...extra],
    { cwd: work, env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' }, encoding: 'utf8' });
  fs.rmSync(work, { recursive: true, force: true });
  return fps_of(out);
}

(async () => {
  const engine = ['scrapwick.js', 'scrapwick.wasm'].map(size);
  const page = ['index.html', 'page.js'].map(size);
  const pack = size('pmx.pak');
  const engine_gzip = engine[0].gzip + engine[1].gzip;
  console.log(`download: engine (scrapwick.js + scrapwick.wasm) ${kb(engine[0].raw + engine[1].raw)}, ` +
    `${kb(engine_gzip)} gzip -9 (goal under 1024 KiB); page ${kb(page[0].raw + page[1].raw)}; ` +
    `pack pmx.pak ${kb(pack.raw)} as it is (${kb(pack.gzip)} gzip -9)`);

  const server = await serve([SITE, BUILD], 0);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  const loads = [];
  for (let i = 0; i < LOADS; ++i) {
    const context = await browser.newContext();
    const tab = await context.newPage();
    await tab.goto(base);
    await tab.waitForFunction(() => window.scrapwick && window.scrapwick.firstFrameMs !== null, null, { timeout: 30000 });
    loads.push(await tab.evaluate(() => window.scrapwick.firstFrameMs));
    await context.close();
  }
  console.log(`page load to first frame: median ${median(loads).toFixed(0)} ms of ${LOADS} loads ` +
    `(${loads.map((v) => v.toFixed(0)).join(', ')} ms; goal under 1000 ms)`);

  for (const n of demos) {
    const dir = path.join(capture, n);
    const query = new URLSearchParams({ timedemo: `/capture/${n}/demo.dem` });
    if (fs.existsSync(path.join(dir, 'settings.sav'))) query.set('settings', `/capture/${n}/settings.sav`);
    for (const line of fs.readFileSync(path.join(dir, 'args.txt'), 'utf8').split('\n')) {
      const [option, value] = line.split(' ');
      if (option && value) query.set(option.slice(1).toLowerCase(), value);
    }
    const web = [], native = [];
    for (let round = 0; round < 3; ++round) {
      native.push(native_run(dir));
      const context = await browser.newContext();
      const tab = await context.newPage();
      const lines = [];
      tab.on('console', (m) => lines.push(m.text()));
      await tab.goto(base + '?' + query.toString());
      await tab.waitForFunction(() => ['exited', 'failed'].includes(document.body.dataset.state), null, { timeout: 600000 });
      web.push(fps_of(lines.join('\n')));
      await context.close();
    }
    const w = median(web.map((r) => r.fps)), v = median(native.map((r) => r.fps));
    console.log(`time demo ${n} (${web[0].frames} frames): browser ${w.toFixed(1)} fps, native ${v.toFixed(1)} fps ` +
      `(median of 3 each, alternating), browser/native ${(w / v).toFixed(2)} (goal at least 0.50)`);
  }
  await browser.close();
  server.close();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
