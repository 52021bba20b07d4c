// Draws the count series on a canvas: counts per interval (y) against the time they arrived (x),
// with the newest reading at the right edge.
import { niceCeiling } from './counts.js';

const MARGIN = { left: 52, right: 16, top: 14, bottom: 30 };
const TIME_STEPS_S = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600];
const MIN_SPAN_MS = 10000;

function color(style, name, fallback) {
  return style.getPropertyValue(name).trim() || fallback;
}

function timeStep(spanSeconds) {
  return TIME_STEPS_S.find((step) => spanSeconds / step <= 6) ?? TIME_STEPS_S.at(-1);
}

// Sizes the backing store to the element so that lines stay sharp on high-density screens.
function prepare(canvas) {
  const ratio = window.devicePixelRatio || 1;
  const { width, height } = canvas.getBoundingClientRect();
  const pixelWidth = Math.max(1, Math.round(width * ratio));
  const pixelHeight = Math.max(1, Math.round(height * ratio));
  if (canvas.width !== pixelWidth) canvas.width = pixelWidth;
  if (canvas.height !== pixelHeight) canvas.height = pixelHeight;
  const context = canvas.getContext('2d');
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.clearRect(0, 0, width, height);
  return { context, width, height };
}

export function drawCountPlot(canvas, samples) {
  const { context: g, width, height } = prepare(canvas);
  const style = getComputedStyle(canvas);
  const ink = color(style, '--plot-text', '#333');
  const grid = color(style, '--plot-grid', '#ddd');
  const line = color(style, '--plot-line', '#0a6');
  canvas.dataset.points = String(samples.length);

  const plotW = width - MARGIN.left - MARGIN.right;
  const plotH = height - MARGIN.top - MARGIN.bottom;
  g.font = '12px system-ui, sans-serif';
  g.fillStyle = ink;

  if (samples.length === 0) {
    g.textAlign = 'center';
    g.textBaseline = 'middle';
    g.fillText('Waiting for counts…', width / 2, height / 2);
    return;
  }

  const newest = samples.at(-1).time;
  const spanMs = Math.max(MIN_SPAN_MS, newest - samples[0].time);
  const top = niceCeiling(Math.max(...samples.map((s) => s.value)));
  const x = (time) => MARGIN.left + plotW * (1 - (newest - time) / spanMs);
  const y = (value) => MARGIN.top + plotH * (1 - value / top);

  g.strokeStyle = grid;
  g.lineWidth = 1;
  g.textAlign = 'right';
  g.textBaseline = 'middle';
  for (let i = 0; i <= 5; i += 1) {
    const value = (top * i) / 5;
    const yy = Math.round(y(value)) + 0.5;
    g.beginPath();
    g.moveTo(MARGIN.left, yy);
    g.lineTo(MARGIN.left + plotW, yy);
    g.stroke();
    g.fillText(String(Number(value.toFixed(2))), MARGIN.left - 8, yy);
  }

  const step = timeStep(spanMs / 1000);
  g.textBaseline = 'top';
  for (let ago = 0; ago * 1000 <= spanMs; ago += step) {
    const xx = Math.round(x(newest - ago * 1000)) + 0.5;
    g.beginPath();
    g.moveTo(xx, MARGIN.top);
    g.lineTo(xx, MARGIN.top + plotH);
    g.stroke();
    // The newest label ends at the plot's edge rather than running past it.
    g.textAlign = ago === 0 ? 'right' : 'center';
    g.fillText(ago === 0 ? 'latest' : `−${ago} s`, ago === 0 ? MARGIN.left + plotW : xx, MARGIN.top + plotH + 8);
  }

  g.strokeStyle = line;
  g.fillStyle = line;
  g.lineWidth = 2;
  g.lineJoin = 'round';
  g.beginPath();
  samples.forEach((s, i) => (i === 0 ? g.moveTo(x(s.time), y(s.value)) : g.lineTo(x(s.time), y(s.value))));
  g.stroke();
  if (samples.length <= 120) {
    for (const s of samples) {
      g.beginPath();
      g.arc(x(s.time), y(s.value), 2.5, 0, Math.PI * 2);
      g.fill();
    }
  }
}
