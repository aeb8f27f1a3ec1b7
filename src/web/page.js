// The page around the program: it draws the rows the program hands it, queues keys and taps for
// it, keeps the switches and the stored score logs. It computes nothing the program computes.
'use strict';

const SWITCHES = ['LOAD', 'NOW', 'SER', 'SIM', 'GR', 'NOC'];
const LOG_FOLDER = '/logs';

const EXTENDED = 0x10000;
const BREAK = 0x20000;

// PC scan codes of the keys without a character, by the browser's key name.
const SCAN = {
  ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71, End: 79, PageUp: 73,
  PageDown: 81, Insert: 82, Delete: 83,
};
const CTRL_SCAN = { ArrowLeft: 115, ArrowRight: 116, End: 117, PageDown: 118, Home: 119, PageUp: 132 };
// Alt with a letter gives the scan code of that letter's key.
const LETTER_SCAN = {
  Q: 16, W: 17, E: 18, R: 19, T: 20, Y: 21, U: 22, I: 23, O: 24, P: 25, A: 30, S: 31, D: 32,
  F: 33, G: 34, H: 35, J: 36, K: 37, L: 38, Z: 44, X: 45, C: 46, V: 47, B: 48, N: 49, M: 50,
};
const CHARACTER_KEYS = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };

// The key the program reads for a keydown, as the code the device takes: a Unicode code point,
// EXTENDED + a scan code, or BREAK; null for keys the program has no code for.
function programKey(e) {
  const k = e.key;
  const fn = /^F([1-9]|10)$/.exec(k);
  if (e.ctrlKey && !e.altKey) {
    if (k === 'Cancel' || k === 'Pause') return BREAK;
    if (k in CTRL_SCAN) return EXTENDED + CTRL_SCAN[k];
    if (fn) return EXTENDED + 93 + Number(fn[1]);
    const letter = /^Key([A-Z])$/.exec(e.code);
    if (letter) return letter[1].charCodeAt(0) - 64;  // Ctrl+A to Ctrl+Z: 1 to 26, Ctrl+C 3
    if (e.code === 'BracketLeft') return 27;
    if (e.code === 'Backslash') return 28;
    if (e.code === 'BracketRight') return 29;
    if (e.code === 'Digit2') return EXTENDED + 3;
    if (e.code === 'Digit6') return 30;
    if (e.code === 'Minus') return 31;
    return null;
  }
  if (e.altKey && !e.ctrlKey) {
    if (fn) return EXTENDED + 103 + Number(fn[1]);
    const letter = /^Key([A-Z])$/.exec(e.code);
    if (letter) return EXTENDED + LETTER_SCAN[letter[1]];
    const digit = /^Digit([0-9])$/.exec(e.code);
    if (digit) return EXTENDED + (digit[1] === '0' ? 129 : 119 + Number(digit[1]));
    if (e.code === 'Minus') return EXTENDED + 130;
    if (e.code === 'Equal') return EXTENDED + 131;
    return null;
  }
  if (fn) return EXTENDED + (e.shiftKey ? 83 : 58) + Number(fn[1]);
  if (k === 'Tab' && e.shiftKey) return EXTENDED + 15;
  if (k in CHARACTER_KEYS) return CHARACTER_KEYS[k];
  if (k in SCAN) return EXTENDED + SCAN[k];
  if ([...k].length === 1) return k.codePointAt(0);
  return null;
}

// ---------------------------------------------------------------------------------------------
// The switches: from the address (?/SER/NOW or ?ser&now) and the panel's check boxes.

function switchesOfAddress(search) {
  const text = decodeURIComponent(search.replace(/^\?/, '')).toUpperCase();
  const words = text.split(/[&/=\s,;]+/);
  return SWITCHES.filter((s) => text.includes('/' + s) || words.includes(s));
}

function switchBoxes() {
  return [...document.querySelectorAll('input[data-switch]')];
}

function chosenSwitches() {
  return switchBoxes().filter((box) => box.checked).map((box) => box.dataset.switch);
}

function addressOf(switches) {
  const query = switches.map((s) => s.toLowerCase()).join('&');
  return location.pathname + (query ? '?' + query : '');
}

// ---------------------------------------------------------------------------------------------
// The device's side in the page.

const page = {
  queue: [],
  wake: null,
  audio: null,
  rows: [],
  firstDrawAt: 0,

  commandLine() {
    return chosenSwitches().map((s) => '/' + s).join(' ');
  },

  drawRow(row, text, colors, cursorColumn, shape) {
    const cells = [...text];
    let html = '';
    for (let i = 0; i < cells.length;) {
      let j = i + 1;
      const atCursor = cursorColumn === i + 1;
      if (!atCursor) {
        while (j < cells.length && colors[j] === colors[i] && cursorColumn !== j + 1) ++j;
      }
      const classes = 'c' + parseInt(colors[i], 16) + (atCursor ? (shape === 2 ? ' cursor-half' : ' cursor-underline') : '');
      html += '<span class="' + classes + '">' + escapeHtml(cells.slice(i, j).join('')) + '</span>';
      i = j;
    }
    const element = this.rows[row - 1];
    element.innerHTML = html;
    const screen = document.getElementById('screen');
    screen.dataset.rowsDrawn = String(Number(screen.dataset.rowsDrawn || 0) + 1);
    if (!this.firstDrawAt) {
      this.firstDrawAt = performance.now();
      performance.mark('dalven-first-draw');
    }
  },

  bell() {
    const screen = document.getElementById('screen');
    screen.dataset.bells = String(Number(screen.dataset.bells || 0) + 1);
    screen.classList.add('bell');
    setTimeout(() => screen.classList.remove('bell'), 120);
    try {
      this.audio = this.audio || new AudioContext();
      const tone = this.audio.createOscillator();
      const gain = this.audio.createGain();
      tone.frequency.value = 800;
      gain.gain.value = 0.1;
      tone.connect(gain).connect(this.audio.destination);
      tone.start();
      tone.stop(this.audio.currentTime + 0.12);
    } catch (e) {
      // No sound where the browser allows none: the flash stays.
    }
  },

  push(code) {
    this.queue.push(code);
    if (this.wake) this.wake();
  },

  takeKey() {
    return this.queue.length ? this.queue.shift() : -1;
  },

  discardKeys() {
    this.queue.length = 0;
  },

  // Resolves when a key is queued, or after ms milliseconds (ms < 0: only on a key).
  waitForKey(ms) {
    if (this.queue.length) return Promise.resolve();
    return new Promise((resolve) => {
      let timer = 0;
      this.wake = () => {
        this.wake = null;
        clearTimeout(timer);
        resolve();
      };
      if (ms >= 0) timer = setTimeout(this.wake, ms);
    });
  },

  ended() {
    document.body.dataset.state = 'ended';
    this.logsChanged();
    // The last screen stays; Enter or Space now starts a new run.
    document.getElementById('new-run').focus({ preventScroll: true });
    // Where the result card went below the screen, the page brings it into view.
    const card = document.getElementById('card');
    if (!card.hidden && card.getBoundingClientRect().top >= innerHeight) card.scrollIntoView({ block: 'start' });
  },

  logsChanged() {
    listLogs();
  },
};
window.dalvenPage = page;

function escapeHtml(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

// ---------------------------------------------------------------------------------------------
// The stored score logs: listed, offered for download, taken by upload or drop.

function storeLogs() {
  return new Promise((done) => FS.syncfs(false, () => done()));
}

function listLogs() {
  const list = document.getElementById('logs');
  list.textContent = '';
  if (typeof FS === 'undefined') return;
  let names = [];
  try {
    names = FS.readdir(LOG_FOLDER).filter((n) => n !== '.' && n !== '..' && FS.isFile(FS.stat(LOG_FOLDER + '/' + n).mode));
  } catch (e) {
    return;
  }
  for (const name of names.sort()) {
    const item = document.createElement('li');
    const link = document.createElement('a');
    link.textContent = name;
    link.download = name;
    link.href = '#';
    link.addEventListener('click', () => {
      const bytes = FS.readFile(LOG_FOLDER + '/' + name);
      link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    });
    const drop = document.createElement('button');
    drop.textContent = '×';
    drop.title = 'Удалить';
    drop.className = 'drop';
    drop.addEventListener('click', async () => {
      FS.unlink(LOG_FOLDER + '/' + name);
      await storeLogs();
      listLogs();
    });
    item.append(link, ' ', drop);
    list.append(item);
  }
}

async function takeLogFiles(files) {
  for (const file of files) {
    const name = file.name.replace(/^.*[\\/]/, '');
    if (!name || name === '.' || name === '..') continue;
    FS.writeFile(LOG_FOLDER + '/' + name, new Uint8Array(await file.arrayBuffer()));
  }
  await storeLogs();
  listLogs();
}

// ---------------------------------------------------------------------------------------------
// The screen: 25 rows, scaled to the room it has, keeping the shape of 80 by 25 cells.

const ADVANCE = 1233 / 2048;  // the font's advance width, in ems
const LINE = 1.2;             // row height, in ems

function buildScreen() {
  const screen = document.getElementById('screen');
  for (let r = 0; r < 25; ++r) {
    const row = document.createElement('div');
    row.className = 'row';
    row.dataset.row = String(r + 1);
    row.textContent = ' '.repeat(80);
    screen.append(row);
    page.rows.push(row);
  }
  // A phone held upright stacks the panel below the screen, and the screen takes the width.
  const upright = matchMedia('(orientation: portrait) and (max-width: 800px)');
  const stage = document.getElementById('stage');
  const fit = () => {
    // Beside the panel a small margin keeps the text off the window's edge; upright every pixel counts.
    const width = stage.clientWidth - (upright.matches ? 0 : 16);
    const height = upright.matches ? Infinity : stage.clientHeight;
    const size = Math.max(4, Math.floor(Math.min(width / (80 * ADVANCE), height / (25 * LINE)) * 4) / 4);
    screen.style.fontSize = size + 'px';
    // A browser that sets glyphs on whole pixels makes the cells wider or narrower than the font
    // says: the rows take their height from the cells as drawn, so the screen keeps its shape,
    // and a scale brings the whole to the room there is.
    const rowWidth = page.rows[0].scrollWidth;
    const rowHeight = rowWidth / 80 * LINE / ADVANCE;
    screen.style.setProperty('--row', rowHeight + 'px');
    const scale = Math.min(width / rowWidth, height / (25 * rowHeight));
    screen.style.transform = Math.abs(scale - 1) > 0.001 ? `scale(${scale})` : '';
    stage.style.height = upright.matches ? Math.ceil(25 * rowHeight * scale) + 'px' : '';
  };
  new ResizeObserver(fit).observe(stage);
  upright.addEventListener('change', fit);
  document.fonts.ready.then(fit);
  fit();

  // A tap on an answer row answers with its number; on the title's last line, the space bar.
  screen.addEventListener('click', (e) => {
    const row = e.target.closest('.row');
    if (!row || String(window.getSelection()).length) return;
    const text = row.textContent;
    const answer = /^ (\d{1,2}) /.exec(text);
    if (text.includes('ПРОБЕЛ')) page.push(32);
    else if (answer && Number(answer[1]) >= 1 && Number(answer[1]) <= 11) page.push(48 + Number(answer[1]));
  });
}

function setUp() {
  buildScreen();

  const fromAddress = switchesOfAddress(location.search);
  for (const box of switchBoxes()) {
    box.checked = fromAddress.includes(box.dataset.switch);
    box.addEventListener('change', () => {
      history.replaceState(null, '', addressOf(chosenSwitches()));
      box.blur();
    });
  }
  document.getElementById('new-run').addEventListener('click', () => {
    const target = addressOf(chosenSwitches());
    if (location.pathname + location.search === target) location.reload();
    else location.assign(target);
  });

  document.addEventListener('keydown', (e) => {
    const onControl = e.target instanceof HTMLElement && e.target.closest('#panel');
    if (onControl && (e.key === ' ' || e.key === 'Enter' || e.key === 'Tab')) return;
    // Ctrl+C with text selected copies it, as anywhere else.
    if (e.ctrlKey && e.code === 'KeyC' && String(window.getSelection()).length) return;
    const code = programKey(e);
    if (code === null) return;
    e.preventDefault();
    page.push(code);
  });

  // A phone's keyboard opens only for a text field, and often sends its letters as input rather
  // than as keys: each letter typed into the hidden field goes to the program, the field stays empty.
  const typing = document.getElementById('typing');
  const typed = (text) => {
    for (const ch of text || '') page.push(ch === '\n' ? 13 : ch.codePointAt(0));
    typing.value = '';
  };
  typing.addEventListener('input', (e) => {
    if (e.isComposing) return;  // a word being composed arrives whole at its end
    if (e.inputType === 'insertText') typed(e.data);
    else if (e.inputType === 'insertLineBreak') page.push(13);
    else if (e.inputType === 'deleteContentBackward') page.push(8);
    typing.value = '';
  });
  typing.addEventListener('compositionend', (e) => typed(e.data));
  document.getElementById('keyboard').addEventListener('click', () => typing.focus());

  for (const button of document.querySelectorAll('#keybar button[data-key]')) {
    button.addEventListener('pointerdown', (e) => e.preventDefault());  // keeps the focus off the bar
    button.addEventListener('click', () => {
      const k = button.dataset.key;
      page.push(k in CHARACTER_KEYS ? CHARACTER_KEYS[k] : k.codePointAt(0));
    });
  }

  // The browser's own file button speaks the browser's language: ours opens the same dialog.
  const upload = document.getElementById('upload');
  const choose = document.getElementById('choose-logs');
  choose.addEventListener('click', () => {
    upload.click();
    choose.blur();  // Enter after the dialog is the program's, not a second dialog
  });
  upload.addEventListener('change', () => takeLogFiles(upload.files).then(() => { upload.value = ''; }));
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    if (e.dataTransfer && e.dataTransfer.files.length) takeLogFiles(e.dataTransfer.files);
  });
}

// Offline: the site's files come from the service worker's cache once the page has been opened.
// Workers exist only for pages served over http(s), not for a file opened from the disk.
// The worker is registered after the page has loaded, so that filling its cache does not compete
// with the first load.
if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
  addEventListener('load', () => {
    navigator.serviceWorker.register('sw.js').catch((e) => console.warn('no offline copy:', e.message));
  });
}

// Emscripten's module: the program starts once the page is set up.
var Module = {
  print: () => {},
  printErr: (text) => console.warn(text),
  preRun: [setUp],
  onRuntimeInitialized() {
    document.body.dataset.state = 'running';
  },
};
