// The report's viewer: the network is drawn once; each step's changes to
// it (end marks, link states and places, link names' places, root marks,
// outlines, labels)
// are applied to a copy of the state and only what differs from what is
// shown is touched. The timeline's marks carry their steps and times and
// are placed on the scale the reader picks, zoomed as asked.
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('report-data').textContent);
  var steps = data.steps, count = steps.length;
  var where = document.getElementById('where');
  var slider = document.getElementById('slider');

  // The state of the network: every changing part, as the data lists it.
  function copy(s) {
    return { e: s.e.slice(), g: s.g.slice(), l: s.l.slice(), r: s.r.slice(), o: s.o.slice(), x: s.x.slice(),
             n: s.n.slice() };
  }
  // Places come as an index and `width` coordinates.
  function place(list, into, width) {
    if (!list) return;
    for (var i = 0; i < list.length; i += width + 1) for (var k = 0; k < width; ++k) into[list[i] * width + k] = list[i + 1 + k];
  }
  function apply(s, d) {
    ['e', 'l', 'r', 'o', 'x'].forEach(function (key) {
      var list = d[key];
      if (!list) return;
      for (var i = 0; i < list.length; i += 2) s[key][list[i]] = list[i + 1];
    });
    place(d.g, s.g, 4);
    place(d.n, s.n, 2);
  }

  // A copy of the state every so many steps, so that any step is a few
  // changes away from one.
  var every = 32, checkpoints = [];
  (function () {
    var s = copy(data.base);
    for (var n = 0; n < count; ++n) {
      apply(s, steps[n]);
      if (n % every === 0) checkpoints.push(copy(s));
    }
  })();
  function stateAt(index) {
    var c = Math.floor(index / every), s = copy(checkpoints[c]);
    for (var n = c * every + 1; n <= index; ++n) apply(s, steps[n]);
    return s;
  }

  var byId = function (id) { return document.getElementById(id); };
  var shown = copy(data.base), current = -1, state = null;

  function placeEnd(j, s) {
    var use = byId('e' + j);
    if (!use) return;
    var look = s.e[j];
    if (!look) { use.setAttribute('display', 'none'); return; }
    var link = j >> 1, begin = (j & 1) === 0, g = s.g;
    var tipX = g[link * 4 + (begin ? 0 : 2)], tipY = g[link * 4 + (begin ? 1 : 3)];
    var fromX = g[link * 4 + (begin ? 2 : 0)], fromY = g[link * 4 + (begin ? 3 : 1)];
    var angle = Math.atan2(tipY - fromY, tipX - fromX) * 180 / Math.PI;
    var length = data.lengths[look % 16];
    use.removeAttribute('display');
    use.setAttribute('href', '#mk' + Math.floor(look / 16));
    use.setAttribute('transform', 'translate(' + tipX + ' ' + tipY + ') rotate(' + angle + ') scale(' + length + ')');
  }

  function render(s, all) {
    var i, el;
    for (i = 0; i < s.l.length; ++i) {
      var moved = false;
      for (var k = 0; k < 4; ++k) moved = moved || s.g[i * 4 + k] !== shown.g[i * 4 + k];
      el = byId('l' + i);
      if (el && (all || moved)) {
        el.setAttribute('x1', s.g[i * 4]);
        el.setAttribute('y1', s.g[i * 4 + 1]);
        el.setAttribute('x2', s.g[i * 4 + 2]);
        el.setAttribute('y2', s.g[i * 4 + 3]);
      }
      if (el && (all || s.l[i] !== shown.l[i])) el.setAttribute('class', 'link ' + data.linkNames[s.l[i]]);
      for (var j = 2 * i; j < 2 * i + 2; ++j) if (all || moved || s.e[j] !== shown.e[j]) placeEnd(j, s);
    }
    for (i = 0; i < s.r.length; ++i) {
      el = byId('b' + i);
      if (el && (all || s.r[i] !== shown.r[i])) el.classList.toggle('root', s.r[i] === 1);
      el = byId('o' + i);
      if (el && (all || s.o[i] !== shown.o[i])) {
        var bar = s.o[i].indexOf('|');
        if (bar < 0) { el.setAttribute('stroke', 'none'); continue; }
        el.setAttribute('stroke', s.o[i].slice(bar + 1));
        if (bar > 0) el.setAttribute('stroke-dasharray', s.o[i].slice(0, bar));
        else el.removeAttribute('stroke-dasharray');
      }
    }
    for (i = 0; 2 * i < s.n.length; ++i) {
      if (!all && s.n[2 * i] === shown.n[2 * i] && s.n[2 * i + 1] === shown.n[2 * i + 1]) continue;
      el = byId('n' + i);
      if (!el) continue;
      el.setAttribute('x', s.n[2 * i]);
      el.setAttribute('y', s.n[2 * i + 1]);
    }
    for (i = 0; i < s.x.length; ++i) {
      if (!all && s.x[i] === shown.x[i]) continue;
      el = byId('t' + i);
      if (el) el.textContent = s.x[i];
    }
    shown = copy(s);
  }

  // The activity list comes packed (gzip, then base64): one line per
  // entry, its step, a tab and its text.
  var lines = [], activity = byId('activity');
  function markLines() {
    var first = null;
    lines.forEach(function (line) {
      var on = Number(line.dataset.step) === current + 1;
      line.classList.toggle('current', on);
      if (on && first === null) first = line;
    });
    if (first !== null) activity.scrollTop = first.offsetTop - activity.offsetTop - 40;
  }
  (function () {
    var packed = byId('activity-lines');
    if (!packed || typeof DecompressionStream === 'undefined') return;
    var raw = atob(packed.textContent.trim()), bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    new Response(stream).text().then(function (text) {
      var fragment = document.createDocumentFragment();
      text.split('\n').forEach(function (entry) {
        if (entry === '') return;
        var tab = entry.indexOf('\t'), div = document.createElement('div');
        div.className = 'line';
        div.dataset.step = entry.slice(0, tab);
        div.textContent = entry.slice(tab + 1);
        fragment.appendChild(div);
        lines.push(div);
      });
      activity.appendChild(fragment);
      document.body.dataset.activityLines = String(lines.length);
      markLines();
    });
  })();

  function seconds(ms) { return (ms / 1000).toFixed(3) + ' s'; }

  function show(index) {
    if (count === 0) return;
    index = Math.max(0, Math.min(count - 1, index));
    if (index === current) return;
    if (state && index === current + 1) apply(state, steps[index]);
    else state = stateAt(index);
    render(state, current < 0);
    current = index;
    slider.value = String(index + 1);
    where.textContent = 'Step ' + (index + 1) + ' of ' + count + ', time ' + seconds(steps[index].t);
    markLines();
    timeline.cursor();
    document.body.dataset.step = String(index + 1);
  }

  // The first step at or after a time.
  function stepAt(ms) {
    for (var n = 0; n < count; ++n) if (steps[n].t >= ms) return n;
    return count - 1;
  }

  var timeline = (function () {
    var svg = byId('timeline');
    if (!svg) return { cursor: function () {}, zoom: function () {}, all: function () {} };
    var label = Number(svg.dataset.label), chart = Number(svg.dataset.chart), endMs = Number(svg.dataset.endMs) || 1;
    var marks = Array.prototype.slice.call(svg.querySelectorAll('[data-s]'));
    var mode = 'steps', lo = 0, hi = 1;
    function whole() { return mode === 'steps' ? [1, count + 1] : [0, endMs]; }
    function x(v) { return label + chart * (v - lo) / (hi - lo); }
    function valueOf(el) { return (mode === 'steps' ? el.dataset.s : el.dataset.t).split(' ').map(Number); }
    function stepValue(index) { return mode === 'steps' ? index + 1 : steps[index].t; }
    function layout() {
      marks.forEach(function (el) {
        var v = valueOf(el);
        if (el.tagName === 'rect') {
          var a = x(v[0]), b = x(v.length > 1 ? v[1] : v[0]);
          el.setAttribute('x', a);
          el.setAttribute('width', Math.max(b - a, el.classList.contains('finding') ? 2 : 0.8));
        } else {
          el.setAttribute('x1', x(v[0]));
          el.setAttribute('x2', x(v[0]));
        }
      });
      var from = byId('axis-from'), to = byId('axis-to');
      if (mode === 'steps') {
        var a = Math.max(0, Math.min(count - 1, Math.ceil(lo) - 1)), b = Math.max(0, Math.min(count - 1, Math.ceil(hi) - 2));
        from.textContent = 'step ' + (a + 1) + ', ' + seconds(steps[a].t);
        to.textContent = 'step ' + (b + 1) + ', ' + seconds(steps[b].t);
      } else {
        from.textContent = seconds(lo);
        to.textContent = seconds(hi);
      }
      svg.dataset.lo = String(lo);
      svg.dataset.hi = String(hi);
      svg.dataset.mode = mode;
      cursor();
    }
    function cursor() {
      var c = byId('cursor');
      if (!c || current < 0) return;
      var v = stepValue(current);
      c.setAttribute('x1', x(v));
      c.setAttribute('x2', x(v));
    }
    // Zooms by `factor` around `at` (a value on the scale), within the run.
    function zoom(factor, at) {
      var w = whole(), span = Math.min((hi - lo) * factor, w[1] - w[0]);
      span = Math.max(span, mode === 'steps' ? 4 : 2);
      if (at === undefined) at = current >= 0 ? stepValue(current) : (lo + hi) / 2;
      var share = (at - lo) / (hi - lo);
      lo = at - span * share;
      hi = lo + span;
      if (lo < w[0]) { hi += w[0] - lo; lo = w[0]; }
      if (hi > w[1]) { lo -= hi - w[1]; hi = w[1]; }
      lo = Math.max(lo, w[0]);
      layout();
    }
    function all() {
      var w = whole();
      lo = w[0];
      hi = w[1];
      layout();
    }
    function setMode(m) {
      var w0 = whole(), a = (lo - w0[0]) / (w0[1] - w0[0]), b = (hi - w0[0]) / (w0[1] - w0[0]);
      var wasWhole = a <= 0 && b >= 1, from = current;
      mode = m;
      byId('scale-steps').classList.toggle('on', m === 'steps');
      byId('scale-time').classList.toggle('on', m === 'time');
      if (wasWhole || from < 0) { all(); return; }
      var centre = stepValue(from), w = whole(), span = (w[1] - w[0]) * (b - a);
      lo = centre - span / 2;
      hi = centre + span / 2;
      zoom(1, centre);
    }
    svg.addEventListener('wheel', function (e) {
      e.preventDefault();
      var box = svg.getBoundingClientRect(), px = (e.clientX - box.left) * svg.width.baseVal.value / box.width;
      zoom(e.deltaY < 0 ? 0.8 : 1.25, lo + (hi - lo) * (px - label) / chart);
    }, { passive: false });
    svg.addEventListener('click', function (e) {
      var box = svg.getBoundingClientRect(), px = (e.clientX - box.left) * svg.width.baseVal.value / box.width;
      if (px < label) return;
      var v = lo + (hi - lo) * (px - label) / chart;
      if (mode === 'steps') show(Math.floor(v) - 1);
      else {
        var n = 0;
        while (n + 1 < count && steps[n + 1].t <= v) ++n;
        show(n);
      }
    });
    byId('scale-steps').addEventListener('click', function () { setMode('steps'); });
    byId('scale-time').addEventListener('click', function () { setMode('time'); });
    byId('zoom-in').addEventListener('click', function () { zoom(0.5); });
    byId('zoom-out').addEventListener('click', function () { zoom(2); });
    byId('zoom-all').addEventListener('click', all);
    all();
    return {
      cursor: cursor,
      zoom: zoom,
      all: all,
      // Zooms onto a stretch of time, in the scale shown.
      span: function (fromMs, toMs) {
        var a = stepAt(fromMs), b = stepAt(toMs);
        if (mode === 'steps') { lo = a + 1; hi = b + 2; } else { lo = fromMs; hi = Math.max(toMs, fromMs + 1); }
        zoom(1.5, (lo + hi) / 2);
      }
    };
  })();

  // The network at a zoom level: fitted to the window, or a width in
  // pixels, the window scrolling over it; dragging moves it.
  var network = (function () {
    var box = byId('picture'), svg = box ? box.querySelector('svg') : null;
    if (!svg) return { zoom: function () {}, fit: function () {}, actual: function () {} };
    var natural = svg.viewBox.baseVal && svg.viewBox.baseVal.width ? svg.viewBox.baseVal.width : svg.clientWidth;
    var width = null;  // null: fitted
    function set(w) {
      var fitted = box.clientWidth;
      var centreX = (box.scrollLeft + box.clientWidth / 2) / Math.max(svg.clientWidth, 1);
      var centreY = (box.scrollTop + box.clientHeight / 2) / Math.max(svg.clientHeight, 1);
      width = w === null || w <= fitted ? null : Math.min(w, Math.max(natural * 4, fitted));
      svg.style.width = width === null ? '' : width + 'px';
      box.scrollLeft = centreX * svg.clientWidth - box.clientWidth / 2;
      box.scrollTop = centreY * svg.clientHeight - box.clientHeight / 2;
      byId('net-fit').classList.toggle('on', width === null);
      box.dataset.zoom = width === null ? 'fit' : String(Math.round(width / natural * 100) / 100);
    }
    function zoom(factor) { set((width === null ? box.clientWidth : width) * factor); }
    var drag = null;
    box.addEventListener('pointerdown', function (e) {
      if (width === null) return;
      drag = { x: e.clientX, y: e.clientY, left: box.scrollLeft, top: box.scrollTop };
      box.classList.add('dragging');
    });
    document.addEventListener('pointermove', function (e) {
      if (!drag) return;
      box.scrollLeft = drag.left - (e.clientX - drag.x);
      box.scrollTop = drag.top - (e.clientY - drag.y);
    });
    document.addEventListener('pointerup', function () { drag = null; box.classList.remove('dragging'); });
    box.addEventListener('wheel', function (e) {
      if (!e.ctrlKey) return;
      e.preventDefault();
      zoom(e.deltaY < 0 ? 1.25 : 0.8);
    }, { passive: false });
    byId('net-fit').addEventListener('click', function () { set(null); });
    byId('net-in').addEventListener('click', function () { zoom(1.5); });
    byId('net-out').addEventListener('click', function () { zoom(1 / 1.5); });
    byId('net-actual').addEventListener('click', function () { set(natural); });
    set(null);
    return { zoom: zoom, fit: function () { set(null); }, actual: function () { set(natural); } };
  })();

  byId('first').addEventListener('click', function () { show(0); });
  byId('prev').addEventListener('click', function () { show(current - 1); });
  byId('next').addEventListener('click', function () { show(current + 1); });
  byId('last').addEventListener('click', function () { show(count - 1); });
  slider.addEventListener('input', function () { show(Number(slider.value) - 1); });
  Array.prototype.forEach.call(document.querySelectorAll('#findings li[data-from-ms]'), function (li) {
    li.addEventListener('click', function () {
      var from = Number(li.dataset.fromMs);
      show(stepAt(from));
      timeline.span(from, from + 1);
    });
  });
  document.addEventListener('keydown', function (e) {
    // The slider steps itself with the arrow keys.
    if (e.target === slider || (e.target && e.target.tagName === 'INPUT')) return;
    var keys = {
      ArrowRight: function () { show(current + 1); },
      ArrowLeft: function () { show(current - 1); },
      PageDown: function () { show(current + 10); },
      PageUp: function () { show(current - 10); },
      Home: function () { show(0); },
      End: function () { show(count - 1); },
      '+': function () { timeline.zoom(0.5); },
      '=': function () { timeline.zoom(0.5); },
      '-': function () { timeline.zoom(2); },
      '0': function () { timeline.all(); },
      ']': function () { network.zoom(1.5); },
      '[': function () { network.zoom(1 / 1.5); },
      f: function () { network.fit(); },
      '1': function () { network.actual(); }
    };
    if (!keys[e.key]) return;
    e.preventDefault();
    keys[e.key]();
  });
  var asked = /[#&]step=(\d+)/.exec(location.hash);
  show(asked ? Number(asked[1]) - 1 : data.open - 1);
})();
