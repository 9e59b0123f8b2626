// The page around the game: checks that the browser can run it, shows a
// loading bar while the program and Data.bin arrive, fills the save folder
// from the browser's database and loads the font before the game starts,
// and says plainly why when the game cannot run or has ended.
//
// Address options, for the tests: ?test=HZ runs the game on a clock of HZ
// frames a second, one frame per animation frame of the browser, and keeps a
// record of what it shows for the test driver (see kit_test_web.cpp);
// ?record=1 keeps the record with the game on the real clock.
(function () {
  'use strict';

  const canvas = document.getElementById('canvas');
  const loading = document.getElementById('loading');
  const progress = document.getElementById('progress');
  const statusLine = document.getElementById('status');
  const message = document.getElementById('message');
  const options = new URLSearchParams(location.search);

  function say(lines) {
    loading.hidden = true;
    message.replaceChildren(...lines.map(text => {
      const p = document.createElement('p');
      p.textContent = text;
      return p;
    }));
    message.hidden = false;
  }

  // WebGL 2 draws the game; without it there is nothing to show.
  const probe = document.createElement('canvas');
  if (!probe.getContext('webgl2')) {
    say(['このブラウザでは WebGL 2 が使えないため、ポムポロを動かせません。',
         'This browser cannot run ポムポロ: it has no WebGL 2.',
         'WebGL 2 の使える新しいブラウザ（Chrome、Edge、Firefox、Safari 15 以降）で開いてください。']);
    window.pomporoPage = {state: 'no-webgl2'};
    return;
  }

  const page = window.pomporoPage = {state: 'loading', loadStart: performance.now()};

  function showProgress(done, total) {
    progress.style.width = total > 0 ? Math.min(100, 100 * done / total) + '%' : '0';
  }

  window.Module = {
    canvas,
    print: text => console.log(text),
    printErr: text => console.warn(text),
    // Emscripten reports the packed data's download as "… (done/total)".
    setStatus: text => {
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (m) showProgress(Number(m[1]), Number(m[2]));
    },
    preRun: [() => {
      const M = window.Module;
      const hz = Number(options.get('test'));
      if (hz > 0) M.kitTestHz = hz;
      if (options.get('record') === '1') M.kitTestRecord = true;
      // The save files: filled from the browser's database before the game
      // reads them; the game stores them back after each write.
      M.FS.mkdir('/save');
      M.FS.mount(M.FS.filesystems.IDBFS, {}, '/save');
      M.addRunDependency('saves');
      M.FS.syncfs(true, err => {
        if (err) console.error('pomporo: the saves could not be read from the browser: ' + err);
        M.removeRunDependency('saves');
      });
      // The game's lettering: measured and drawn only once the font is here.
      M.addRunDependency('font');
      const font = new FontFace('PomporoGothic', 'url(pomporo-gothic.woff2)');
      font.load().then(f => document.fonts.add(f), () => {
        console.error('pomporo: the font could not be loaded; the browser\'s own is used');
      }).finally(() => M.removeRunDependency('font'));
    }],
    onRuntimeInitialized: () => {
      showProgress(1, 1);
      loading.hidden = true;
      page.state = 'running';
      page.runStart = performance.now();
    },
    onExit: code => {
      page.state = 'ended';
      page.exitCode = code;
      say(code === 0 ? ['ポムポロを終了しました。', 'ページを読み込み直すと、もう一度遊べます。']
                     : ['エラーのため、ポムポロを終了しました。', 'ページを読み込み直してください。']);
    },
    onAbort: what => {
      page.state = 'failed';
      say(['ポムポロを動かせませんでした。', String(what)]);
    },
  };

  const script = document.createElement('script');
  script.src = 'pomporo.js';
  script.onerror = () => say(['ゲームのファイルを読み込めませんでした。', 'ページを読み込み直してください。']);
  document.body.appendChild(script);
})();
