// The page around the game: fetches the pack (and a demo), gives the game
// its files, starts it, and shows what it reports.
//
// URL parameters:
//   pak=URL       the pack to play (default: pmx.pak beside the page)
//   timedemo=URL  play that demo as a time demo: its statistics lines and the
//                 timedemo line go into the page and the console
//   warp=PATH, hero=NAME   passed on as -warp and -hero (for demos)
//   settings=URL  start from that settings file instead of the saved one
//                 (a time demo starts from none otherwise)
'use strict';
(function () {
  const params = new URLSearchParams(location.search);
  const packUrl = params.get('pak') || 'pmx.pak';
  const demoUrl = params.get('timedemo');
  const settingsUrl = params.get('settings');
  const body = document.body;
  const canvas = document.getElementById('canvas');
  const messageBox = document.getElementById('message');
  const statsBox = document.getElementById('stats');
  const output = [];
  // The persistent folder is the game's working folder in normal play: its
  // settings.sav lives in the browser's IndexedDB between visits.
  const SAVE_DIR = '/save';
  const RUN_DIR = '/run';
  let workDir = SAVE_DIR;

  window.scrapwick = { output: output, firstFrameMs: null, stats: null, exitStatus: null };

  function fail(text) {
    body.dataset.state = 'failed';
    messageBox.textContent = text;
    messageBox.style.display = 'block';
    console.error(text);
  }

  function fetchBytes(url, what) {
    return fetch(url).then(
      (response) => {
        if (!response.ok)
          throw new Error(`Could not load ${what} '${url}': the server answered ${response.status} ${response.statusText}.`);
        return response.arrayBuffer();
      },
      (error) => {
        throw new Error(`Could not load ${what} '${url}': ${error.message}.`);
      }).then((buffer) => new Uint8Array(buffer));
  }

  // Everything is asked for at once, while the program itself loads.
  const files = Promise.all([
    fetchBytes(packUrl, 'the pack'),
    demoUrl ? fetchBytes(demoUrl, 'the demo') : null,
    settingsUrl ? fetchBytes(settingsUrl, 'the settings file') : null,
  ]);
  files.catch((error) => fail(error.message));

  function rescale() {
    const room = Math.min(window.innerWidth / 320, (window.innerHeight - 80) / 240);
    document.documentElement.style.setProperty('--scale', String(Math.max(1, Math.floor(room))));
  }
  window.addEventListener('resize', rescale);
  rescale();

  function showStatsLine(line) {
    statsBox.style.display = 'block';
    statsBox.textContent += line + '\n';
  }

  const Module = {
    canvas: canvas,
    print: (line) => {
      output.push(line);
      console.log(line);
      if (demoUrl && line.startsWith('timedemo: ')) showStatsLine(line);
    },
    printErr: (line) => {
      output.push(line);
      console.warn(line);
      if (line.startsWith('first frame: ') && window.scrapwick.firstFrameMs === null)
        window.scrapwick.firstFrameMs = performance.now();
    },
    onAbort: (what) => fail(`The game stopped with an error: ${what}`),
    onExit: finished,
    onRuntimeInitialized: () => files.then(start, () => {}),
    // The game notes its first frame on standard error (page load to first
    // frame, for the benchmarks and the test).
    preRun: [() => { Module.ENV.SCRAPWICK_FIRST_FRAME_CLOCK = '1'; }],
  };
  window.Module = Module;

  function start(loaded) {
    const [pack, demo, settings] = loaded;
    const FS = Module.FS;
    FS.mkdir('/pack');
    const packName = '/pack/' + (packUrl.split(/[?#]/)[0].split('/').pop() || 'game.pak');
    FS.writeFile(packName, pack);
    const args = ['-pak', packName];
    if (demo) {
      // A time demo runs in a folder of its own, never touching the saved
      // settings: the same start as from the command line in an empty one.
      workDir = RUN_DIR;
      FS.mkdir(RUN_DIR);
      FS.writeFile(RUN_DIR + '/demo.dem', demo);
      args.push('-timedemo', RUN_DIR + '/demo.dem', '-statdump', RUN_DIR + '/stats.txt');
      for (const name of ['warp', 'hero']) if (params.get(name)) args.push('-' + name, params.get(name));
      if (settings) FS.writeFile(RUN_DIR + '/settings.sav', settings);
      launch(args);
      return;
    }
    FS.mkdir(SAVE_DIR);
    FS.mount(Module.IDBFS, {}, SAVE_DIR);
    FS.syncfs(true, (error) => {
      if (error) console.warn('The saved settings could not be read back:', error);
      if (settings) FS.writeFile(SAVE_DIR + '/settings.sav', settings);
      watchFiles();
      launch(args);
    });
  }

  function launch(args) {
    Module.FS.chdir(workDir);
    body.dataset.state = 'running';
    canvas.focus();
    try {
      Module.callMain(args);
    } catch (error) {
      if (!(error && error.name === 'ExitStatus')) fail(`The game stopped with an error: ${error}`);
    }
  }

  function finished(status) {
    window.scrapwick.exitStatus = status;
    if (demoUrl) {
      let stats = '';
      try {
        stats = new TextDecoder().decode(Module.FS.readFile(RUN_DIR + '/stats.txt'));
      } catch (error) {
        stats = '';
      }
      window.scrapwick.stats = stats;
      for (const line of stats.split('\n')) {
        if (!line) continue;
        console.log(line);
        showStatsLine(line);
      }
    }
    saveNow();
    if (status !== 0 && body.dataset.state !== 'failed') {
      fail(`The game ended with status ${status}:\n` + output.slice(-12).join('\n'));
      return;
    }
    if (body.dataset.state !== 'failed') body.dataset.state = 'exited';
  }

  // The settings go to IndexedDB when the game has written them; the
  // screenshots it writes are handed to the browser as downloads.
  function settingsTime() {
    try {
      return Module.FS.stat(SAVE_DIR + '/settings.sav').mtime.getTime();
    } catch (error) {
      return null; // no settings file yet
    }
  }
  function saveNow() {
    if (workDir !== SAVE_DIR) return;
    Module.FS.syncfs(false, (error) => {
      if (error) console.warn('The settings could not be saved:', error);
      else window.scrapwick.savedAt = performance.now();
    });
  }
  function watchFiles() {
    let savedTime = settingsTime();
    setInterval(() => {
      const FS = Module.FS;
      const time = settingsTime();
      let changed = time !== savedTime;
      savedTime = time;
      for (const name of FS.readdir(SAVE_DIR)) {
        if (!/^shot\d{4}\.png$/.test(name)) continue;
        const path = SAVE_DIR + '/' + name;
        const bytes = FS.readFile(path);
        FS.unlink(path);
        const link = document.createElement('a');
        link.href = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
        link.download = name;
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(link.href), 10000);
        changed = true;
      }
      if (changed) saveNow();
    }, 500);
  }
  window.addEventListener('pagehide', saveNow);

  // The screenshot button presses the screenshot key (F12 opens the
  // browser's tools in some browsers).
  function pressKey(type, keyCode) {
    const event = new KeyboardEvent(type, { bubbles: true, cancelable: true, key: 'F12', code: 'F12' });
    Object.defineProperty(event, 'keyCode', { get: () => keyCode });
    Object.defineProperty(event, 'which', { get: () => keyCode });
    document.dispatchEvent(event);
  }
  document.getElementById('shot').addEventListener('click', () => {
    pressKey('keydown', 123);
    setTimeout(() => pressKey('keyup', 123), 100);
    canvas.focus();
  });

  const script = document.createElement('script');
  script.src = 'scrapwick.js';
  script.onerror = () => fail("Could not load the game's program (scrapwick.js).");
  document.body.appendChild(script);
})();
