// What the counter's text stream means, kept free of the DOM and of the device so that it runs
// under node as well as in the page.

// A device that never sends a line end must not grow the buffer without bound.
export const MAX_LINE_LENGTH = 4096;

// Splits decoded text into lines as it arrives in arbitrary chunks. CR, LF and CRLF all end a
// line; since a CRLF may be split across two chunks, blank lines are dropped rather than reported.
export class LineSplitter {
  #pending = '';
  #maxLength;

  constructor(maxLength = MAX_LINE_LENGTH) {
    this.#maxLength = maxLength;
  }

  push(text) {
    const parts = (this.#pending + text).split(/[\r\n]+/);
    this.#pending = parts.pop();
    if (this.#pending.length >= this.#maxLength) {
      parts.push(this.#pending);
      this.#pending = '';
    }
    return parts.filter((line) => line.trim() !== '');
  }

  // The unterminated rest, for when the stream ends.
  flush() {
    const rest = this.#pending;
    this.#pending = '';
    return rest.trim() === '' ? [] : [rest];
  }
}

// A number standing on its own: not part of a word ("GM2", "GM-40"), a version ("v1.2") or a longer
// number. Counts are never negative, so "-12" is not one either.
const STANDALONE_NUMBER = /(?<![\w.-])\d+(?:\.\d+)?(?![\w.])/;

// The count a line reports: its first standalone number ("CPM: 23", "23", "count=7 ok"), or null.
export function parseCount(line) {
  const match = STANDALONE_NUMBER.exec(line);
  return match ? Number(match[0]) : null;
}

// The most recent readings, oldest first, each with the time it arrived (milliseconds).
export class CountSeries {
  #samples = [];
  #capacity;

  constructor(capacity = 600) {
    if (!(capacity >= 1)) throw new RangeError('capacity must be at least 1');
    this.#capacity = capacity;
  }

  add(value, time) {
    this.#samples.push({ value, time });
    if (this.#samples.length > this.#capacity) this.#samples.shift();
  }

  clear() {
    this.#samples = [];
  }

  get length() {
    return this.#samples.length;
  }

  get samples() {
    return this.#samples.slice();
  }

  get last() {
    return this.#samples.at(-1) ?? null;
  }

  // Summary of the readings held, or null when there are none.
  stats() {
    if (this.#samples.length === 0) return null;
    let min = Infinity;
    let max = -Infinity;
    let sum = 0;
    for (const { value } of this.#samples) {
      min = Math.min(min, value);
      max = Math.max(max, value);
      sum += value;
    }
    return { count: this.#samples.length, min, max, mean: sum / this.#samples.length };
  }

  // Time between the last two readings, which is the board's counting interval; the fallback
  // until there are two, and clamped so that a stalled or bursty stream still animates sensibly.
  interval(fallback = 1000, lowest = 100, highest = 10000) {
    if (this.#samples.length < 2) return fallback;
    const [before, last] = this.#samples.slice(-2);
    return Math.min(highest, Math.max(lowest, last.time - before.time));
  }
}

// The smallest of 1, 2 or 5 times a power of ten that is at least `value`: a y-axis top that
// reads well. Never below 1, so an all-zero series still has an axis.
export function niceCeiling(value) {
  if (!(value > 1)) return 1;
  const power = 10 ** Math.floor(Math.log10(value));
  for (const step of [1, 2, 5, 10]) {
    if (step * power >= value) return step * power;
  }
  return 10 * power;
}

// When, within one counting interval, to flash for each of `count` pulses: sorted offsets in
// [0, interval). Real decays arrive at random; `limit` keeps a hot source from becoming a blur.
export function pulseOffsets(count, interval, limit = 50, random = Math.random) {
  const pulses = Math.min(Math.max(0, Math.round(count)), limit);
  const offsets = [];
  for (let i = 0; i < pulses; i += 1) offsets.push(Math.floor(random() * interval));
  return offsets.sort((a, b) => a - b);
}
