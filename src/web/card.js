// The result card beside the screen: the figures the program hands over at the end of its
// reports (the first three races and professions with their shares, the two profiles, the line
// to share), drawn as a bar chart and text, copied as a message, saved as a picture. It computes
// no score: every label and percentage is the program's own.
'use strict';

const CARD_PNG = { width: 1200, height: 630 };
const HIGHLIGHT = '#ff55ff';  // the colour of the reports' large shares
const PLAIN = '#aaaaaa';
const TITLE = '#ffff55';
const HEADING = '#00aaaa';

const resultCard = {
  figures: null,

  show(figures) {
    this.figures = figures;
    drawCard();
  },
};
window.dalvenCard = resultCard;
window.dalvenPage.resultCard = (figures) => resultCard.show(figures);

function pageAddress() {
  return location.origin + location.pathname;
}

function cardWanted() {
  return document.getElementById('sw-info').checked;
}

function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

// ---------------------------------------------------------------------------------------------
// The chart: one group of bars per scale, the taker's own first and highlighted; each bar as
// long as its share against the first's.

const SVG = 'http://www.w3.org/2000/svg';

function svg(tag, attributes, text) {
  const e = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

function groups(figures) {
  return [
    { heading: 'Раса', rows: figures.race ? figures.races : [] },
    { heading: 'Профессия', rows: figures.profession ? figures.professions : [] },
  ];
}

function barLength(row, rows, full) {
  const first = parseFloat(rows[0].percentage);
  return first > 0 ? Math.max(2, (full * parseFloat(row.percentage)) / first) : 0;
}

function chart(figures) {
  const width = 360, rowHeight = 22, labelWidth = 150, barWidth = 140;
  const shown = groups(figures).filter((g) => g.rows.length);
  const height = shown.reduce((h, g) => h + 20 + g.rows.length * rowHeight + 6, 0);
  const root = svg('svg', { viewBox: `0 0 ${width} ${Math.max(height, 1)}`, role: 'img', 'aria-label': 'Ваш аналог: первые строки таблиц' });
  let y = 0;
  for (const group of shown) {
    root.append(svg('text', { x: 0, y: y + 14, fill: HEADING, class: 'chart-heading' }, group.heading));
    y += 20;
    group.rows.forEach((row, i) => {
      const color = i === 0 ? HIGHLIGHT : PLAIN;
      const bar = svg('g', { class: 'bar', 'data-label': row.label, 'data-percentage': row.percentage });
      bar.append(svg('text', { x: 0, y: y + 15, fill: color }, row.label));
      bar.append(svg('rect', { x: labelWidth, y: y + 4, height: 14, width: barLength(row, group.rows, barWidth), fill: color }));
      bar.append(svg('text', { x: width, y: y + 15, fill: color, 'text-anchor': 'end' }, row.percentage + ' %'));
      root.append(bar);
      y += rowHeight;
    });
    y += 6;
  }
  return root;
}

// ---------------------------------------------------------------------------------------------
// The card in the page.

function profileBlock(kind, analogue, noneText) {
  const block = element('div', 'profile');
  if (!analogue) {
    block.append(element('h3', '', kind + ': аналога нет'), element('p', '', noneText));
    return block;
  }
  block.dataset.label = analogue.label;
  block.append(element('h3', '', `${kind}: ${analogue.label}, ${analogue.percentage} %`), element('p', 'title', analogue.title));
  for (const line of analogue.lines) block.append(element('p', '', line));
  return block;
}

function drawCard() {
  const card = document.getElementById('card');
  const figures = resultCard.figures;
  card.textContent = '';
  card.hidden = !figures || !cardWanted();
  if (!figures) return;
  card.append(element('h2', '', 'Ваш аналог в Средиземье'), chart(figures));
  card.append(profileBlock('Раса', figures.race, 'Ни одна раса не выделяется: Средиземье не узнает в вас своего.'));
  card.append(profileBlock('Профессия', figures.profession, 'Ни одно ремесло не выделяется: гильдии Средиземья разводят руками.'));
  card.append(element('p', 'share', figures.share));

  const buttons = element('div', 'buttons');
  const copy = element('button', '', 'Скопировать результат');
  copy.id = 'card-copy';
  copy.addEventListener('click', () => copyText(copy));
  const save = element('button', '', 'Скачать картинку');
  save.id = 'card-png';
  save.addEventListener('click', () => downloadPicture());
  for (const button of [copy, save]) button.addEventListener('pointerdown', (e) => e.preventDefault());  // keys stay the program's
  buttons.append(copy, save);
  card.append(buttons);
  card.dataset.ready = 'yes';
}

// ---------------------------------------------------------------------------------------------
// The result as a message: a few lines that read well pasted anywhere, with the page's address.

function cardText(figures) {
  const list = (rows) => rows.map((r) => `${r.label} ${r.percentage} %`).join(', ');
  const lines = [figures.share];
  if (figures.race) lines.push('Раса: ' + list(figures.races));
  if (figures.profession) lines.push('Профессия: ' + list(figures.professions));
  lines.push('Пройти тест: ' + pageAddress());
  return lines.join('\n');
}

async function copyText(button) {
  const text = cardText(resultCard.figures);
  try {
    await navigator.clipboard.writeText(text);
  } catch (e) {
    // Where the clipboard interface is refused (no secure context), the older way still works.
    const area = element('textarea');
    area.value = text;
    document.body.append(area);
    area.select();
    document.execCommand('copy');
    area.remove();
  }
  button.textContent = 'Скопировано';
  document.getElementById('card').dataset.copied = text;
  setTimeout(() => { button.textContent = 'Скопировать результат'; }, 1500);
}

// ---------------------------------------------------------------------------------------------
// The picture: 1200 by 630, the usual size of a link preview, drawn from the same figures.

function drawPicture(figures) {
  const canvas = document.createElement('canvas');
  canvas.width = CARD_PNG.width;
  canvas.height = CARD_PNG.height;
  const g = canvas.getContext('2d');
  const font = (size) => `${size}px DalvenMono, monospace`;
  g.fillStyle = '#000';
  g.fillRect(0, 0, canvas.width, canvas.height);
  g.strokeStyle = '#333';
  g.lineWidth = 4;
  g.strokeRect(2, 2, canvas.width - 4, canvas.height - 4);
  g.textBaseline = 'alphabetic';

  g.fillStyle = HEADING;
  g.font = font(40);
  g.fillText('Ваш аналог в Средиземье', 60, 80);

  const column = (x, kind, analogue, rows) => {
    let y = 150;
    g.font = font(28);
    if (!analogue) {
      g.fillStyle = HIGHLIGHT;
      g.fillText(kind + ': аналога нет', x, y);
      return;
    }
    g.fillStyle = HIGHLIGHT;
    g.fillText(`${kind}: ${analogue.label}`, x, y);
    g.fillStyle = TITLE;
    g.font = font(18);
    wrapped(g, analogue.title, x, y + 36, 500, 24);
    y += 110;
    rows.forEach((row, i) => {
      const color = i === 0 ? HIGHLIGHT : PLAIN;
      g.fillStyle = color;
      g.font = font(22);
      g.fillText(row.label, x, y);
      g.fillText(row.percentage + ' %', x + 400, y);
      g.fillRect(x, y + 10, barLength(row, rows, 500), 18);
      y += 70;
    });
  };
  column(60, 'Раса', figures.race, figures.races);
  column(640, 'Профессия', figures.profession, figures.professions);

  g.fillStyle = '#5555ff';
  g.font = font(22);
  wrapped(g, figures.share, 60, 540, 1080, 30);
  g.fillStyle = PLAIN;
  g.font = font(18);
  g.fillText(pageAddress(), 60, 600);
  return canvas;
}

// Writes text on as many lines of at most `width` pixels as it needs.
function wrapped(g, text, x, y, width, lineHeight) {
  let line = '';
  for (const word of text.split(' ')) {
    const next = line ? line + ' ' + word : word;
    if (line && g.measureText(next).width > width) {
      g.fillText(line, x, y);
      y += lineHeight;
      line = word;
    } else {
      line = next;
    }
  }
  if (line) g.fillText(line, x, y);
}

async function downloadPicture() {
  await document.fonts.load('22px DalvenMono').catch(() => {});
  const canvas = drawPicture(resultCard.figures);
  const blob = await new Promise((done) => canvas.toBlob(done, 'image/png'));
  const link = element('a');
  link.download = 'dalven-result.png';
  link.href = URL.createObjectURL(blob);
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  document.getElementById('card').dataset.pictureBytes = String(blob.size);
}

document.addEventListener('DOMContentLoaded', () => {
  document.getElementById('sw-info').addEventListener('change', (e) => {
    drawCard();
    e.target.blur();
  });
});
