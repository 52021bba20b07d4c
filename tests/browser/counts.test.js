// The page logic that needs no device or browser: line splitting, count parsing, the series.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  CountSeries, LineSplitter, niceCeiling, parseCount, pulseOffsets,
} from '../../webapp/js/counts.js';

describe('LineSplitter', () => {
  it('joins lines across chunks and accepts every line end', () => {
    const splitter = new LineSplitter();
    const chunks = ['CPM: 1', '2\r', '\nCPM: 3\n\n', 'x\ry\r\n', 'tail'];
    const lines = chunks.flatMap((chunk) => splitter.push(chunk));
    assert.deepEqual(lines, ['CPM: 12', 'CPM: 3', 'x', 'y']);
    assert.deepEqual(splitter.flush(), ['tail']);
    assert.deepEqual(splitter.flush(), []);
  });

  it('gives every split of a stream the same lines', () => {
    const stream = 'a 1\r\nb 2\nc 3\rd 4\r\n';
    for (let size = 1; size <= stream.length; size += 1) {
      const splitter = new LineSplitter();
      const lines = [];
      for (let i = 0; i < stream.length; i += size) lines.push(...splitter.push(stream.slice(i, i + size)));
      assert.deepEqual(lines, ['a 1', 'b 2', 'c 3', 'd 4'], `chunk size ${size}`);
    }
  });

  it('cuts a line that never ends at its limit', () => {
    const splitter = new LineSplitter(8);
    assert.deepEqual(splitter.push('1234567'), []);
    assert.deepEqual(splitter.push('89ab'), ['123456789ab']);
    assert.deepEqual(splitter.push('c\n'), ['c']);
  });
});

describe('parseCount', () => {
  const cases = [
    ['23', 23],
    ['CPM: 23', 23],
    ['  cps=7\r', 7],
    ['count 0', 0],
    ['dose 0.25 uSv/h', 0.25],
    ['GM2 tube ready, 15 counts', 15],
    ['firmware v1.2 started', null],
    ['CPS, 4, CPM, 31', 4],
    ['-12', null],
    ['tube GM-40 count 3', 3],
    ['no numbers here', null],
    ['', null],
  ];
  for (const [line, expected] of cases) {
    it(`reads ${JSON.stringify(line)} as ${expected}`, () => assert.equal(parseCount(line), expected));
  }
});

describe('CountSeries', () => {
  it('keeps the newest readings up to its capacity', () => {
    const series = new CountSeries(3);
    [5, 1, 9, 4].forEach((value, i) => series.add(value, 1000 * i));
    assert.deepEqual(series.samples.map((s) => s.value), [1, 9, 4]);
    assert.deepEqual(series.last, { value: 4, time: 3000 });
    assert.deepEqual(series.stats(), { count: 3, min: 1, max: 9, mean: 14 / 3 });
  });

  it('hands out copies, so callers cannot change it', () => {
    const series = new CountSeries();
    series.add(1, 0);
    series.samples.push({ value: 99, time: 1 });
    assert.equal(series.length, 1);
  });

  it('reports nothing when empty or cleared', () => {
    const series = new CountSeries();
    assert.equal(series.stats(), null);
    assert.equal(series.last, null);
    series.add(3, 0);
    series.clear();
    assert.equal(series.length, 0);
    assert.equal(series.stats(), null);
  });

  it('measures the interval between the last two readings, within bounds', () => {
    const series = new CountSeries();
    assert.equal(series.interval(1000), 1000);
    series.add(1, 10000);
    assert.equal(series.interval(1000), 1000);
    series.add(1, 12500);
    assert.equal(series.interval(1000), 2500);
    series.add(1, 12510);
    assert.equal(series.interval(1000, 100), 100);
    series.add(1, 90000);
    assert.equal(series.interval(1000, 100, 10000), 10000);
  });

  it('refuses a capacity below one', () => {
    assert.throws(() => new CountSeries(0), RangeError);
  });
});

describe('niceCeiling', () => {
  const cases = [[0, 1], [0.4, 1], [1, 1], [1.1, 2], [2, 2], [3, 5], [7, 10], [10, 10], [11, 20], [23, 50],
    [51, 100], [999, 1000], [1001, 2000]];
  for (const [value, expected] of cases) {
    it(`rounds ${value} up to ${expected}`, () => assert.equal(niceCeiling(value), expected));
  }
});

describe('pulseOffsets', () => {
  it('gives one sorted offset per pulse inside the interval', () => {
    const draws = [0.9, 0.1, 0.5, 0.999];
    const offsets = pulseOffsets(4, 1000, 50, () => draws.shift());
    assert.deepEqual(offsets, [100, 500, 900, 999]);
  });

  it('rounds the count and caps it', () => {
    assert.equal(pulseOffsets(2.6, 1000, 50, () => 0).length, 3);
    assert.equal(pulseOffsets(500, 1000, 20, () => 0).length, 20);
    assert.deepEqual(pulseOffsets(0, 1000), []);
    assert.deepEqual(pulseOffsets(-3, 1000), []);
  });
});
