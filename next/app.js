// Lumora canvas page: project list, settings, node canvas and generation nodes.
// Plain script on purpose (no modules, no build); the first section holds pure
// helpers and is also exported when loaded under node for unit tests.
(function () {
  'use strict';

  // ---------------------------------------------------------------------------
  // Pure helpers
  // ---------------------------------------------------------------------------

  const KINDS = {
    text: { label: '文本', w: 280, h: 170 },
    image: { label: '图片', w: 300, h: 250 },
    gen: { label: '生成', w: 350, h: 340 },
  };
  const GEN_HEIGHT_CLOSED = 340;
  const GEN_HEIGHT_OPEN = 560;
  const DEFAULT_VIEW = Object.freeze({ x: 200, y: 110, scale: 1 });
  const MIN_SCALE = 0.2;
  const MAX_SCALE = 3;
  const BUTTON_ZOOM = 1.2;
  const WHEEL_ZOOM_RATE = 0.0016;
  // Both dots sit this far below the node's top edge; wires attach there.
  const DOT_OFFSET = 26;

  const RATIOS = ['auto', '1:1', '4:3', '3:4', '16:9', '9:16', '3:2', '2:3', '21:9', '9:21'];
  const CLARITIES = ['1K', '2K', '4K'];
  const CLARITY_BASE = { '1K': 1024, '2K': 2048, '4K': 4096 };
  const QUALITIES = ['低', '中', '高', '超高', 'MAX'];
  const DEFAULT_SETTINGS = Object.freeze({
    ratio: '1:1',
    clarity: '1K',
    quality: '高',
    transparent: false,
    compression: 100,
    count: 1,
  });
  const MIN_COUNT = 1;
  const MAX_COUNT = 4;

  const PROJECT_ID_RE = /^[A-Za-z0-9_-]{1,64}$/;

  function kindOf(type) {
    return KINDS[type] || KINDS.text;
  }

  function defaultHeight(type, settingsOpen) {
    if (type === 'gen') return settingsOpen ? GEN_HEIGHT_OPEN : GEN_HEIGHT_CLOSED;
    return kindOf(type).h;
  }

  function isProjectId(id) {
    return typeof id === 'string' && PROJECT_ID_RE.test(id);
  }

  function isFiniteNumber(v) {
    return typeof v === 'number' && Number.isFinite(v);
  }

  // Nearest multiple of 16 (halves go up), never below 64.
  function align16(v) {
    return Math.max(64, Math.floor(v / 16 + 0.5) * 16);
  }

  function sizeFor(ratio, clarity) {
    if (!ratio || ratio === 'auto') return 'auto';
    const parts = String(ratio).split(':');
    const a = Number(parts[0]);
    const b = Number(parts[1]);
    if (!(a > 0) || !(b > 0)) return 'auto';
    const base = CLARITY_BASE[clarity] || 1024;
    if (a === b) {
      const side = align16(base);
      return side + 'x' + side;
    }
    const long = align16((base * Math.max(a, b)) / Math.min(a, b));
    return a > b ? long + 'x' + base : base + 'x' + long;
  }

  function sizeSummary(settings) {
    const s = settings || DEFAULT_SETTINGS;
    const size = sizeFor(s.ratio, s.clarity);
    return (size === 'auto' ? '自动比例' : size) + ' · ' + s.quality + ' · ' + s.count + '张';
  }

  function generateBody(prompt, settings) {
    const s = settings || DEFAULT_SETTINGS;
    return {
      prompt: String(prompt || '').trim(),
      size: sizeFor(s.ratio, s.clarity),
      n: s.count,
      quality: s.quality,
      transparent: !!s.transparent,
      compression: s.compression,
    };
  }

  function clampCount(n) {
    return Math.min(MAX_COUNT, Math.max(MIN_COUNT, n));
  }

  function clampScale(s) {
    return Math.min(MAX_SCALE, Math.max(MIN_SCALE, s));
  }

  // New view after zooming by `factor` about the screen point (px, py): the
  // world point under it stays where it is.
  function zoomAt(view, factor, px, py) {
    const scale = clampScale(view.scale * factor);
    const k = scale / view.scale;
    return { x: px - (px - view.x) * k, y: py - (py - view.y) * k, scale };
  }

  function wheelFactor(deltaY) {
    return Math.exp(-WHEEL_ZOOM_RATE * deltaY);
  }

  function screenToWorld(view, sx, sy) {
    return { x: (sx - view.x) / view.scale, y: (sy - view.y) / view.scale };
  }

  function zoomLabel(scale) {
    return Math.round(scale * 100) + '%';
  }

  // Screen end points of a wire from `from`'s output dot to `to`'s input dot.
  function wireEnds(from, to, view) {
    const s = view.scale;
    return {
      x1: (from.x + from.w) * s + view.x,
      y1: (from.y + DOT_OFFSET) * s + view.y,
      x2: to.x * s + view.x,
      y2: (to.y + DOT_OFFSET) * s + view.y,
    };
  }

  function round2(v) {
    return Math.round(v * 100) / 100;
  }

  function wirePath(x1, y1, x2, y2) {
    const d = Math.max(40, 0.42 * Math.abs(x2 - x1));
    return (
      'M' + round2(x1) + ' ' + round2(y1) +
      ' C' + round2(x1 + d) + ' ' + round2(y1) +
      ' ' + round2(x2 - d) + ' ' + round2(y2) +
      ' ' + round2(x2) + ' ' + round2(y2)
    );
  }

  // Whether the wire between screen points could show in a stage of the given
  // size; the curve lies within the box of its end and control points.
  function wireInView(x1, y1, x2, y2, width, height) {
    const d = Math.max(40, 0.42 * Math.abs(x2 - x1));
    const margin = 4;
    const minX = Math.min(x1, x2 - d);
    const maxX = Math.max(x1 + d, x2);
    return (
      maxX >= -margin &&
      minX <= width + margin &&
      Math.max(y1, y2) >= -margin &&
      Math.min(y1, y2) <= height + margin
    );
  }

  // Image addresses come from stored documents and, through the service, from
  // the provider; only web addresses may be shown or opened (never javascript:).
  function isImageUrl(src) {
    return typeof src === 'string' && /^(https?:\/\/|\/)/i.test(src.trim());
  }

  function nodeTitle(node) {
    const n = Array.isArray(node.images) ? node.images.length : 0;
    return n > 0 ? n + ' 张图' : kindOf(node.type).label;
  }

  function newNodeId(now, rand, taken) {
    for (;;) {
      const id = 'n' + now.toString(36) + Math.floor(rand() * 10000).toString(36);
      if (!taken || !taken.has(id)) return id;
    }
  }

  function newConnectionId(now) {
    return 'c' + now.toString(36);
  }

  function makeNode(type, x, y, id) {
    const kind = kindOf(type);
    const node = {
      id,
      type,
      x: Math.round(x),
      y: Math.round(y),
      w: kind.w,
      h: defaultHeight(type, false),
      text: '',
      prompt: '',
      images: [],
      settingsOpen: false,
      status: 'idle',
      error: '',
    };
    if (type === 'gen') node.settings = Object.assign({}, DEFAULT_SETTINGS);
    return node;
  }

  // A node of `type` centred on world point (cx, cy).
  function nodeCentredAt(type, cx, cy, id) {
    const kind = kindOf(type);
    return makeNode(type, cx - kind.w / 2, cy - defaultHeight(type, false) / 2, id);
  }

  // Why a wire from `from` dropped on `to` is refused, or '' when it may be added.
  function wireRefusal(connections, from, to) {
    if (!to) return 'none';
    if (to === from) return 'self';
    if (connections.some((c) => c && c.from === from && c.to === to)) return 'duplicate';
    return '';
  }

  function removeNode(canvas, id) {
    canvas.nodes = canvas.nodes.filter((n) => n.id !== id);
    canvas.connections = canvas.connections.filter((c) => !c || (c.from !== id && c.to !== id));
  }

  // Makes a stored canvas document safe to draw and edit: arrays where arrays
  // are expected, sizes, the view and complete generation settings.
  function normalizeCanvas(input) {
    let doc = input;
    if (typeof doc === 'string') {
      try {
        doc = JSON.parse(doc);
      } catch (e) {
        doc = null;
      }
    }
    if (!doc || typeof doc !== 'object' || Array.isArray(doc)) doc = {};
    const nodes = Array.isArray(doc.nodes) ? doc.nodes.filter((n) => n && typeof n === 'object' && !Array.isArray(n)) : [];
    const connections = Array.isArray(doc.connections) ? doc.connections.slice() : [];
    let view;
    if (doc.view && typeof doc.view === 'object') {
      view = {
        x: isFiniteNumber(doc.view.x) ? doc.view.x : DEFAULT_VIEW.x,
        y: isFiniteNumber(doc.view.y) ? doc.view.y : DEFAULT_VIEW.y,
        scale: isFiniteNumber(doc.view.scale) && doc.view.scale > 0 ? doc.view.scale : DEFAULT_VIEW.scale,
      };
    } else {
      view = Object.assign({}, DEFAULT_VIEW);
    }
    for (const node of nodes) {
      if (!isFiniteNumber(node.x)) node.x = 0;
      if (!isFiniteNumber(node.y)) node.y = 0;
      if (!node.w) node.w = kindOf(node.type).w;
      if (!node.h) node.h = defaultHeight(node.type, !!node.settingsOpen);
      if (!Array.isArray(node.images)) node.images = [];
      node.status = 'idle';
      node.error = '';
      if (node.type === 'gen') {
        const stored = node.settings && typeof node.settings === 'object' ? node.settings : {};
        node.settings = Object.assign({}, DEFAULT_SETTINGS, stored);
      }
    }
    return { nodes, connections, view };
  }

  // The document as stored: only the saved keys; run state stays behind.
  function serializeCanvas(canvas) {
    return {
      nodes: canvas.nodes.map((n) => {
        const out = {
          id: n.id,
          type: n.type,
          x: n.x,
          y: n.y,
          w: n.w,
          h: n.h,
          text: typeof n.text === 'string' ? n.text : '',
          prompt: typeof n.prompt === 'string' ? n.prompt : '',
          images: Array.isArray(n.images) ? n.images.slice() : [],
        };
        if (n.settings) out.settings = Object.assign({}, n.settings);
        out.settingsOpen = !!n.settingsOpen;
        return out;
      }),
      connections: canvas.connections,
      view: canvas.view,
    };
  }

  function demoCanvas() {
    return normalizeCanvas({
      nodes: [
        {
          id: 'demo',
          type: 'gen',
          x: 24,
          y: 24,
          w: 350,
          h: 560,
          text: '',
          prompt: '一只戴帽子的橘猫，剪纸动画风格',
          images: [],
          settingsOpen: true,
        },
      ],
      connections: [],
      view: { x: 30, y: 30, scale: 1 },
    });
  }

  function pad2(n) {
    return (n < 10 ? '0' : '') + n;
  }

  function formatTime(ms) {
    if (!ms) return '';
    const d = new Date(ms);
    if (isNaN(d.getTime())) return '';
    const y = String(d.getFullYear()).padStart(4, '0');
    return (
      y + '-' + pad2(d.getMonth() + 1) + '-' + pad2(d.getDate()) + ' ' + pad2(d.getHours()) + ':' + pad2(d.getMinutes())
    );
  }

  function apiErrorMessage(status, data, text) {
    if (data && typeof data === 'object' && typeof data.error === 'string' && data.error) return data.error;
    return 'HTTP ' + status + ' ' + Array.from(text || '').slice(0, 160).join('');
  }

  const helpers = {
    KINDS,
    DEFAULT_VIEW,
    DEFAULT_SETTINGS,
    RATIOS,
    CLARITIES,
    QUALITIES,
    kindOf,
    defaultHeight,
    isProjectId,
    align16,
    sizeFor,
    sizeSummary,
    generateBody,
    clampCount,
    clampScale,
    zoomAt,
    wheelFactor,
    screenToWorld,
    zoomLabel,
    wireEnds,
    wirePath,
    wireInView,
    isImageUrl,
    nodeTitle,
    newNodeId,
    newConnectionId,
    makeNode,
    nodeCentredAt,
    wireRefusal,
    removeNode,
    normalizeCanvas,
    serializeCanvas,
    demoCanvas,
    formatTime,
    apiErrorMessage,
  };

  if (typeof module !== 'undefined' && module.exports) module.exports = helpers;
  if (typeof document === 'undefined') return;

  // ---------------------------------------------------------------------------
  // Page
  // ---------------------------------------------------------------------------

  const SAVE_DELAY_MS = 700;
  const TOAST_MS = 2200;
  const TOAST_ERROR_MS = 5000;
  // Browsers refuse keep-alive request bodies above 64 KiB.
  const KEEPALIVE_LIMIT = 60000;

  const state = {
    cfg: null,
    projects: [],
    pid: null,
    canvas: null,
    sel: null,
    pan: null,
    drag: null,
    wire: null,
    saveTimer: null,
    dirty: false,
    demo: false,
    name: '',
  };

  const $ = (id) => document.getElementById(id);
  const el = {
    crumb: $('crumb'),
    status: $('status'),
    btnSettings: $('btnSettings'),
    btnSave: $('btnSave'),
    btnProjects: $('btnProjects'),
    home: $('home'),
    dataRoot: $('dataRoot'),
    btnNew: $('btnNew'),
    grid: $('grid'),
    empty: $('empty'),
    canvasView: $('canvasView'),
    stage: $('stage'),
    world: $('world'),
    wires: $('wires'),
    zoombar: $('zoombar'),
    zoomValue: $('zoomValue'),
    settings: $('settings'),
    settingsForm: $('settingsForm'),
    cfgBaseUrl: $('cfgBaseUrl'),
    cfgApiKey: $('cfgApiKey'),
    cfgModel: $('cfgModel'),
    cfgSize: $('cfgSize'),
    keyLine: $('keyLine'),
    toast: $('toast'),
  };

  const SVG_NS = 'http://www.w3.org/2000/svg';

  function h(tag, attrs, children) {
    const node = document.createElement(tag);
    if (attrs) {
      for (const k in attrs) {
        const v = attrs[k];
        if (v === undefined || v === null || v === false) continue;
        if (k === 'class') node.className = v;
        else if (k === 'text') node.textContent = v;
        else if (k === 'value') node.value = v;
        else if (k.startsWith('on')) node.addEventListener(k.slice(2), v);
        else if (k in node && typeof v !== 'string') node[k] = v;
        else node.setAttribute(k, v === true ? '' : v);
      }
    }
    if (children) for (const c of children) if (c) node.append(c);
    return node;
  }

  // --- service calls ---------------------------------------------------------

  async function api(path, options) {
    const opts = options || {};
    const init = { method: opts.method || 'GET', headers: {} };
    if (opts.body !== undefined) {
      init.headers['Content-Type'] = 'application/json';
      init.body = JSON.stringify(opts.body);
      if (opts.keepalive && new TextEncoder().encode(init.body).length < KEEPALIVE_LIMIT) init.keepalive = true;
    }
    const res = await fetch(path, init);
    const text = await res.text();
    let data;
    if (text) {
      try {
        data = JSON.parse(text);
      } catch (e) {
        data = undefined;
      }
    }
    if (!res.ok) throw new Error(apiErrorMessage(res.status, data, text));
    return data;
  }

  function projectPath(id) {
    return '/api/projects/' + encodeURIComponent(id);
  }

  // --- messages --------------------------------------------------------------

  let toastTimer = null;
  function toast(text, isError) {
    el.toast.textContent = text;
    el.toast.classList.toggle('error', !!isError);
    el.toast.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => {
      el.toast.hidden = true;
    }, isError ? TOAST_ERROR_MS : TOAST_MS);
  }

  function setStatus(text, kind) {
    el.status.textContent = text;
    el.status.title = text;
    el.status.className = 'status' + (kind ? ' ' + kind : '');
  }

  function errText(e) {
    return e && e.message ? e.message : String(e);
  }

  // --- views -----------------------------------------------------------------

  function setCrumb(name) {
    el.crumb.textContent = '';
    if (name === null) {
      el.crumb.textContent = '项目';
      return;
    }
    el.crumb.append('画布 / ', h('b', { text: name }));
  }

  function showHome() {
    el.canvasView.hidden = true;
    el.home.hidden = false;
    el.btnSave.hidden = true;
    el.btnProjects.hidden = true;
    setCrumb(null);
  }

  function showCanvas(name, savable) {
    el.home.hidden = true;
    el.canvasView.hidden = false;
    el.btnSave.hidden = !savable;
    el.btnProjects.hidden = false;
    setCrumb(name);
    drawAll();
  }

  // --- project list ----------------------------------------------------------

  async function loadList() {
    try {
      const data = await api('/api/projects');
      state.projects = data && Array.isArray(data.projects) ? data.projects : [];
    } catch (e) {
      setStatus(errText(e), 'error');
      return;
    }
    renderList();
  }

  function renderList() {
    const cards = state.projects.map((p) => {
      const name = p.name || '(未命名)';
      return h('div', { class: 'card', 'data-id': p.id, onclick: () => openFromList(p.id) }, [
        h('div', { class: 'card-name', text: name }),
        h('div', { class: 'card-time', text: formatTime(p.updatedAt) }),
        h('button', {
          type: 'button',
          class: 'card-delete',
          title: '删除',
          text: '✕',
          onclick: (e) => {
            e.stopPropagation();
            deleteProject(p, name);
          },
        }),
      ]);
    });
    el.grid.replaceChildren(...cards);
    el.empty.hidden = state.projects.length > 0;
  }

  async function openFromList(id) {
    try {
      await openProject(id);
    } catch (e) {
      toast(errText(e), true);
    }
  }

  async function deleteProject(p, name) {
    if (!window.confirm('删除画布「' + name + '」？此操作不可撤销。')) return;
    try {
      await api(projectPath(p.id), { method: 'DELETE' });
    } catch (e) {
      toast(errText(e), true);
      return;
    }
    toast('已删除');
    await loadList();
  }

  async function createProject() {
    const answer = window.prompt('画布名称', '未命名画布');
    if (answer === null) return;
    const name = answer.trim() || '未命名画布';
    try {
      const created = await api('/api/projects', { method: 'POST', body: { name } });
      await loadList();
      await openProject(created.id);
    } catch (e) {
      toast(errText(e), true);
    }
  }

  // Throws on failure and then leaves the page as it was.
  async function openProject(id) {
    // A save still going out for this project must land before it is read back.
    await saveChain;
    const p = await api(projectPath(id));
    if (!p || typeof p !== 'object') throw new Error('项目不存在');
    state.pid = p.id || id;
    state.name = p.name || '(未命名)';
    state.canvas = normalizeCanvas(p.canvas);
    state.sel = null;
    state.demo = false;
    state.dirty = false;
    showCanvas(state.name, true);
    setStatus('已打开');
  }

  function backToList() {
    saveNow();
    endGestures();
    state.pid = null;
    state.canvas = null;
    state.sel = null;
    state.demo = false;
    state.dirty = false;
    showHome();
    setStatus('就绪');
    loadList();
  }

  // --- settings ----------------------------------------------------------------

  async function openSettings() {
    let cfg;
    try {
      cfg = (await api('/api/config')) || {};
    } catch (e) {
      toast(errText(e), true);
      return;
    }
    state.cfg = cfg;
    el.cfgBaseUrl.value = cfg.baseUrl || '';
    el.cfgModel.value = cfg.model || '';
    el.cfgSize.value = cfg.size || '';
    el.cfgApiKey.value = '';
    el.cfgApiKey.placeholder = cfg.hasKey ? '已设置（' + cfg.keyHint + '），留空则不修改' : '尚未设置';
    el.keyLine.textContent = cfg.hasKey ? '当前密钥 ' + cfg.keyHint : '';
    el.settings.hidden = false;
    el.cfgBaseUrl.focus();
  }

  function closeSettings() {
    el.settings.hidden = true;
  }

  async function saveSettings() {
    const body = {
      baseUrl: el.cfgBaseUrl.value.trim(),
      model: el.cfgModel.value.trim(),
      size: el.cfgSize.value.trim(),
      apiKey: el.cfgApiKey.value.trim(),
    };
    let reply;
    try {
      reply = (await api('/api/config', { method: 'PUT', body })) || {};
    } catch (e) {
      toast(errText(e), true);
      return;
    }
    toast(reply.hasKey ? '已保存（密钥 ' + reply.keyHint + '）' : '已保存（未设置密钥）');
    closeSettings();
    if (reply.hasKey && el.status.textContent === '尚未配置接口密钥') setStatus('就绪');
  }

  // --- drawing ---------------------------------------------------------------

  // Wire path elements, each remembering its connection.
  let wireEls = [];
  let tempWire = null;
  const wireGroup = document.createElementNS(SVG_NS, 'g');
  el.wires.append(wireGroup);
  // View offset the wire paths were drawn for; a pan shifts the whole layer by
  // the difference (a wire's shape does not depend on the offset).
  let wiresAt = { x: 0, y: 0 };

  function drawAll() {
    renderNodes();
    applyView();
  }

  function applyView() {
    const v = state.canvas.view;
    el.world.style.transform = 'translate(' + v.x + 'px,' + v.y + 'px) scale(' + v.scale + ')';
    el.zoomValue.textContent = zoomLabel(v.scale);
    drawWires();
  }

  function nodeIndex() {
    const byId = new Map();
    for (const n of state.canvas.nodes) byId.set(n.id, n);
    return byId;
  }

  function placeNode(elm, node) {
    elm.style.transform = 'translate(' + node.x + 'px,' + node.y + 'px)';
  }

  function renderNodes() {
    const els = state.canvas.nodes.map(nodeElement);
    el.world.replaceChildren(...els);
  }

  function findNodeEl(id) {
    for (const c of el.world.children) if (c.dataset.id === id) return c;
    return null;
  }

  function setSelection(id) {
    if (state.sel === id) return;
    const prev = state.sel && findNodeEl(state.sel);
    if (prev) prev.classList.remove('selected');
    state.sel = id;
    const next = id && findNodeEl(id);
    if (next) next.classList.add('selected');
  }

  function nodeElement(node) {
    const kind = kindOf(node.type);
    const body = h('div', { class: 'node-body' });
    if (node.type === 'gen') fillGenBody(body, node);
    else if (node.type === 'image') fillImageBody(body, node);
    else fillTextBody(body, node);
    const elm = h(
      'div',
      {
        class: 'node node-' + (KINDS[node.type] ? node.type : 'text') + (node.id === state.sel ? ' selected' : ''),
        'data-id': node.id,
      },
      [
        h('div', { class: 'node-head' }, [
          h('span', { class: 'node-kind', text: kind.label }),
          h('span', { class: 'node-title', text: nodeTitle(node) }),
        ]),
        body,
        h('div', { class: 'dot dot-in' }),
        h('div', { class: 'dot dot-out' }),
      ],
    );
    elm.style.width = node.w + 'px';
    elm.style.height = node.h + 'px';
    placeNode(elm, node);
    return elm;
  }

  function fillTextBody(body, node) {
    body.append(
      h('textarea', {
        class: 'text-input',
        placeholder: '写点什么…',
        value: typeof node.text === 'string' ? node.text : '',
        oninput: (e) => {
          node.text = e.target.value;
          scheduleSave();
        },
      }),
    );
  }

  function fillImageBody(body, node) {
    const last = node.images[node.images.length - 1];
    if (isImageUrl(last)) body.append(h('img', { class: 'node-image', src: last, alt: '', draggable: 'false' }));
    else body.append(h('div', { class: 'node-empty', text: '空（用「生成」节点产出图片后可连到这里）' }));
  }

  function fillGenBody(body, node) {
    const s = node.settings || (node.settings = Object.assign({}, DEFAULT_SETTINGS));
    const running = node.status === 'running';
    body.append(
      h('textarea', {
        class: 'gen-prompt',
        placeholder: '描述要生成的画面…',
        value: typeof node.prompt === 'string' ? node.prompt : '',
        oninput: (e) => {
          node.prompt = e.target.value;
          scheduleSave();
        },
      }),
    );
    const thumbs = h(
      'div',
      { class: 'gen-thumbs' },
      node.images.filter(isImageUrl).map((src) =>
        h('img', {
          src,
          alt: '',
          title: '点击在新窗口查看',
          draggable: 'false',
          onclick: () => window.open(src, '_blank', 'noopener'),
        }),
      ),
    );
    body.append(thumbs);
    if (node.settingsOpen) body.append(genPanel(node, s));
    const note = node.error ? node.error : running ? '正在请求接口…' : sizeSummary(s);
    body.append(
      h('div', { class: 'gen-footer' }, [
        h('button', {
          type: 'button',
          class: 'btn primary gen-run',
          text: running ? '生成中…' : '生成',
          disabled: running,
          onclick: () => runGeneration(node),
        }),
        h('button', {
          type: 'button',
          class: 'btn gen-gear' + (node.settingsOpen ? ' on' : ''),
          title: '图像设置',
          text: '⚙',
          onclick: () => {
            node.settingsOpen = !node.settingsOpen;
            node.h = node.settingsOpen ? GEN_HEIGHT_OPEN : GEN_HEIGHT_CLOSED;
            renderNodes();
            drawWires();
            scheduleSave();
          },
        }),
        h('div', { class: 'gen-note' + (node.error ? ' error' : ''), text: note, title: note }),
      ]),
    );
  }

  function settingChanged() {
    renderNodes();
    scheduleSave();
  }

  function segmented(values, current, labelOf, onPick) {
    return h(
      'div',
      { class: 'seg' },
      values.map((v) =>
        h('button', {
          type: 'button',
          class: v === current ? 'on' : '',
          text: labelOf(v),
          onclick: () => onPick(v),
        }),
      ),
    );
  }

  function panelRow(label, control) {
    return h('div', { class: 'gen-row' }, [h('span', { class: 'gen-label', text: label }), control]);
  }

  function genPanel(node, s) {
    const chips = h(
      'div',
      { class: 'chips' },
      RATIOS.map((r) =>
        h('button', {
          type: 'button',
          class: r === s.ratio ? 'on' : '',
          text: r === 'auto' ? '自动' : r,
          onclick: () => {
            s.ratio = r;
            settingChanged();
          },
        }),
      ),
    );
    const compressionValue = h('span', { class: 'gen-value', text: String(s.compression) });
    const slider = h('input', {
      type: 'range',
      min: '0',
      max: '100',
      step: '5',
      value: String(s.compression),
      oninput: (e) => {
        compressionValue.textContent = e.target.value;
      },
      onchange: (e) => {
        s.compression = Number(e.target.value);
        scheduleSave();
      },
    });
    const stepper = h('div', { class: 'stepper' }, [
      h('button', {
        type: 'button',
        text: '−',
        onclick: () => {
          s.count = clampCount(s.count - 1);
          settingChanged();
        },
      }),
      h('span', { class: 'gen-count', text: String(s.count) }),
      h('button', {
        type: 'button',
        text: '+',
        onclick: () => {
          s.count = clampCount(s.count + 1);
          settingChanged();
        },
      }),
    ]);
    return h('div', { class: 'gen-panel' }, [
      panelRow('比例', chips),
      panelRow(
        '清晰度',
        segmented(CLARITIES, s.clarity, (v) => v, (v) => {
          s.clarity = v;
          settingChanged();
        }),
      ),
      panelRow(
        '质量',
        segmented(QUALITIES, s.quality, (v) => v, (v) => {
          s.quality = v;
          settingChanged();
        }),
      ),
      panelRow(
        '透明通道',
        segmented([false, true], !!s.transparent, (v) => (v ? '开启' : '关闭'), (v) => {
          s.transparent = v;
          settingChanged();
        }),
      ),
      panelRow('压缩', h('div', { class: 'slider' }, [slider, compressionValue])),
      panelRow('张数', stepper),
    ]);
  }

  function isRunning(node) {
    return !!node && node.status === 'running';
  }

  // Stage size in pixels, measured when it can change rather than on every frame.
  let stageW = 0;
  let stageH = 0;
  function measureStage() {
    const r = el.stage.getBoundingClientRect();
    stageW = r.width;
    stageH = r.height;
  }

  // The wire layer reaches half a stage beyond each edge, so a pan can shift
  // it as a whole for a while before the paths must be drawn again.
  function setWirePath(w, view) {
    const e = wireEnds(w.from, w.to, view);
    const mx = stageW / 2;
    const my = stageH / 2;
    const d = wireInView(e.x1 + mx, e.y1 + my, e.x2 + mx, e.y2 + my, stageW * 2, stageH * 2)
      ? wirePath(e.x1, e.y1, e.x2, e.y2)
      : '';
    if (w.d !== d) {
      w.d = d;
      w.path.setAttribute('d', d);
    }
  }

  function drawWires() {
    const canvas = state.canvas;
    if (!canvas) return;
    measureStage();
    const byId = nodeIndex();
    const frag = document.createDocumentFragment();
    wireEls = [];
    for (const c of canvas.connections) {
      if (!c) continue;
      const from = byId.get(c.from);
      const to = byId.get(c.to);
      if (!from || !to) continue;
      const path = document.createElementNS(SVG_NS, 'path');
      path.setAttribute('class', isRunning(from) || isRunning(to) ? 'wire running' : 'wire');
      const w = { path, from, to, d: null };
      setWirePath(w, canvas.view);
      wireEls.push(w);
      frag.append(path);
    }
    if (state.wire) {
      tempWire = document.createElementNS(SVG_NS, 'path');
      tempWire.setAttribute('class', 'wire dragging');
      updateTempWire();
      frag.append(tempWire);
    } else {
      tempWire = null;
    }
    wireGroup.setAttribute('transform', 'translate(' + stageW / 2 + ' ' + stageH / 2 + ')');
    wireGroup.replaceChildren(frag);
    wiresAt = { x: canvas.view.x, y: canvas.view.y };
    el.wires.style.transform = '';
  }

  function shiftWires() {
    const v = state.canvas.view;
    const dx = v.x - wiresAt.x;
    const dy = v.y - wiresAt.y;
    if (Math.abs(dx) > stageW * 0.45 || Math.abs(dy) > stageH * 0.45) drawWires();
    else el.wires.style.transform = 'translate(' + dx + 'px,' + dy + 'px)';
  }

  // Only moves existing wire paths; used every frame of a gesture.
  function moveWires(list) {
    const view = state.canvas.view;
    for (const w of list) setWirePath(w, view);
  }

  function updateTempWire() {
    if (!tempWire || !state.wire) return;
    const view = state.canvas.view;
    const from = state.wire.from;
    const x1 = (from.x + from.w) * view.scale + view.x;
    const y1 = (from.y + DOT_OFFSET) * view.scale + view.y;
    tempWire.setAttribute('d', wirePath(x1, y1, state.wire.x, state.wire.y));
  }

  // --- saving ----------------------------------------------------------------

  // Saves run one after another so an older document never lands after a newer one.
  let saveChain = Promise.resolve();

  function scheduleSave() {
    state.dirty = true;
    clearTimeout(state.saveTimer);
    state.saveTimer = setTimeout(saveNow, SAVE_DELAY_MS);
  }

  function saveNow(options) {
    clearTimeout(state.saveTimer);
    state.saveTimer = null;
    if (!state.dirty || !state.pid || !state.canvas || state.demo) return saveChain;
    state.dirty = false;
    const pid = state.pid;
    const body = { canvas: serializeCanvas(state.canvas) };
    const put = () =>
      api(projectPath(pid), { method: 'PUT', body, keepalive: !!(options && options.unloading) }).then(
        () => {
          setStatus('已保存 ' + new Date().toLocaleTimeString());
        },
        (e) => {
          if (state.pid === pid) state.dirty = true;
          setStatus('保存失败: ' + errText(e), 'error');
        },
      );
    // A page being closed gets no second chance to wait for earlier saves.
    if (options && options.unloading) {
      put();
      return saveChain;
    }
    saveChain = saveChain.then(put);
    return saveChain;
  }

  function explicitSave() {
    state.dirty = true;
    saveNow();
  }

  // --- canvas editing --------------------------------------------------------

  function stageRect() {
    return el.stage.getBoundingClientRect();
  }

  function stagePoint(e) {
    const r = stageRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  }

  function takenIds() {
    return new Set(state.canvas.nodes.map((n) => n.id));
  }

  function addNode(node) {
    state.canvas.nodes.push(node);
    state.sel = node.id;
    renderNodes();
    drawWires();
    scheduleSave();
  }

  function addNodeAtCentre(type) {
    if (!state.canvas) return;
    const r = stageRect();
    const c = screenToWorld(state.canvas.view, r.width / 2, r.height / 2);
    addNode(nodeCentredAt(type, c.x, c.y, newNodeId(Date.now(), Math.random, takenIds())));
  }

  function deleteSelected() {
    if (!state.canvas || !state.sel) return;
    removeNode(state.canvas, state.sel);
    state.sel = null;
    renderNodes();
    drawWires();
    scheduleSave();
  }

  function setView(view) {
    state.canvas.view = view;
    applyView();
    scheduleSave();
  }

  function zoomBy(factor) {
    if (!state.canvas) return;
    const r = stageRect();
    setView(zoomAt(state.canvas.view, factor, r.width / 2, r.height / 2));
  }

  // Pressing here must not start a node drag: the control wants the pointer.
  const INTERACTIVE = 'textarea, input, select, button, img, a, .chips, .gen-thumbs, [contenteditable]';

  function onStagePointerDown(e) {
    if (e.button !== 0 || !state.canvas) return;
    const target = e.target;
    if (target.closest('#zoombar')) return;
    const nodeEl = target.closest('.node');
    if (!nodeEl || !target.closest(INTERACTIVE)) blurField();
    if (!nodeEl) {
      setSelection(null);
      state.pan = { sx: e.clientX, sy: e.clientY, vx: state.canvas.view.x, vy: state.canvas.view.y, moved: false };
      el.stage.classList.add('panning');
      e.preventDefault();
      return;
    }
    const node = state.canvas.nodes.find((n) => n.id === nodeEl.dataset.id);
    if (!node) return;
    if (target.classList.contains('dot-out')) {
      const p = stagePoint(e);
      state.wire = { from: node, x: p.x, y: p.y };
      setStatus('拖到另一个节点上松手即可连线');
      drawWires();
      e.preventDefault();
      return;
    }
    if (target.closest(INTERACTIVE)) return;
    setSelection(node.id);
    state.drag = {
      node,
      el: nodeEl,
      sx: e.clientX,
      sy: e.clientY,
      nx: node.x,
      ny: node.y,
      moved: false,
      wires: wireEls.filter((w) => w.from === node || w.to === node),
    };
    e.preventDefault();
  }

  // The gesture handlers suppress the browser's own focus change, so a field
  // that had the focus must give it up or Delete would stay with it.
  function blurField() {
    const a = document.activeElement;
    if (a && a !== document.body && typeof a.blur === 'function') a.blur();
  }

  function onPointerMove(e) {
    if (state.drag) {
      const d = state.drag;
      if (!d.el.isConnected) {
        // The node layer was rebuilt mid-drag (a run finished): follow the new element.
        d.el = findNodeEl(d.node.id) || d.el;
        d.wires = wireEls.filter((w) => w.from === d.node || w.to === d.node);
      }
      const scale = state.canvas.view.scale;
      const x = d.nx + (e.clientX - d.sx) / scale;
      const y = d.ny + (e.clientY - d.sy) / scale;
      if (x === d.node.x && y === d.node.y) return;
      d.node.x = x;
      d.node.y = y;
      d.moved = true;
      placeNode(d.el, d.node);
      moveWires(d.wires);
    } else if (state.pan) {
      const p = state.pan;
      const v = state.canvas.view;
      v.x = p.vx + (e.clientX - p.sx);
      v.y = p.vy + (e.clientY - p.sy);
      p.moved = true;
      el.world.style.transform = 'translate(' + v.x + 'px,' + v.y + 'px) scale(' + v.scale + ')';
      shiftWires();
    } else if (state.wire) {
      const p = stagePoint(e);
      state.wire.x = p.x;
      state.wire.y = p.y;
      updateTempWire();
    }
  }

  function onPointerUp(e) {
    if (state.drag) {
      const moved = state.drag.moved;
      state.drag = null;
      if (moved) scheduleSave();
    } else if (state.pan) {
      state.pan = null;
      el.stage.classList.remove('panning');
      drawWires();
      scheduleSave();
    } else if (state.wire) {
      finishWire(e);
    }
  }

  function finishWire(e) {
    const from = state.wire.from;
    state.wire = null;
    const hit = document.elementFromPoint(e.clientX, e.clientY);
    const targetEl = hit && hit.closest ? hit.closest('.node') : null;
    const target = targetEl && state.canvas.nodes.find((n) => n.id === targetEl.dataset.id);
    if (!target) {
      setStatus('就绪');
    } else if (!wireRefusal(state.canvas.connections, from.id, target.id)) {
      state.canvas.connections.push({ id: newConnectionId(Date.now()), from: from.id, to: target.id });
      scheduleSave();
      setStatus('已连线');
    }
    drawWires();
  }

  function endGestures() {
    state.drag = null;
    state.pan = null;
    state.wire = null;
    el.stage.classList.remove('panning');
  }

  // A text area or image list inside a node that can still scroll that way
  // keeps the wheel; everywhere else the wheel zooms.
  function scrollsInNode(target, deltaY) {
    for (let n = target; n && n !== el.stage && !n.classList.contains('node'); n = n.parentElement) {
      if (n.scrollHeight <= n.clientHeight) continue;
      const overflow = getComputedStyle(n).overflowY;
      if (overflow !== 'auto' && overflow !== 'scroll') continue;
      if (deltaY < 0 ? n.scrollTop > 0 : n.scrollTop + n.clientHeight < n.scrollHeight - 1) return true;
    }
    return false;
  }

  function onWheel(e) {
    if (!state.canvas || el.canvasView.hidden) return;
    if (e.deltaY && scrollsInNode(e.target, e.deltaY)) return;
    e.preventDefault();
    let delta = e.deltaY;
    if (e.deltaMode === 1) delta *= 16;
    else if (e.deltaMode === 2) delta *= stageRect().height;
    const p = stagePoint(e);
    setView(zoomAt(state.canvas.view, wheelFactor(delta), p.x, p.y));
  }

  function onStageDoubleClick(e) {
    if (!state.canvas || e.target.closest('.node') || e.target.closest('#zoombar')) return;
    const p = stagePoint(e);
    const w = screenToWorld(state.canvas.view, p.x, p.y);
    addNode(makeNode('gen', w.x - 165, w.y - 120, newNodeId(Date.now(), Math.random, takenIds())));
  }

  // --- generation ------------------------------------------------------------

  async function runGeneration(node) {
    if (isRunning(node)) return;
    const body = generateBody(node.prompt, node.settings);
    if (!body.prompt) {
      toast('先在节点里写点提示词', true);
      return;
    }
    const pid = state.pid;
    const canvas = state.canvas;
    node.status = 'running';
    node.error = '';
    redrawIfShowing(canvas);
    setStatus('正在生成…', 'busy');
    let reply = null;
    let failure = null;
    try {
      reply = (await api('/api/generate', { method: 'POST', body })) || {};
    } catch (e) {
      failure = errText(e);
    }
    node.status = 'idle';
    const images = reply && Array.isArray(reply.images) ? reply.images : [];
    if (failure) {
      node.error = failure;
      setStatus(failure, 'error');
      toast(failure, true);
    } else {
      setStatus('生成完成（' + (reply.model || '') + '）');
    }
    if (state.canvas === canvas) {
      // Still on the canvas the run started from.
      if (!failure) {
        if (canvas.nodes.includes(node)) {
          node.images.push(...images);
          toast('生成完成');
        } else {
          toast('生成完成，但节点已被删除，图片未加入画布', true);
        }
      }
      renderNodes();
      drawWires();
      scheduleSave();
      return;
    }
    if (failure) return;
    if (pid && state.pid === pid && state.canvas) {
      // The same project was reopened meanwhile: its nodes are new objects.
      const again = state.canvas.nodes.find((n) => n.id === node.id);
      if (again) {
        again.images.push(...images);
        toast('生成完成');
        renderNodes();
        drawWires();
        scheduleSave();
      } else {
        toast('生成完成，但节点已被删除，图片未加入画布', true);
      }
      return;
    }
    if (pid) storeElsewhere(pid, node.id, images);
  }

  function redrawIfShowing(canvas) {
    if (state.canvas !== canvas) return;
    renderNodes();
    drawWires();
  }

  // The run's canvas is no longer open: append the images to that project's
  // stored node, queued behind any save still going out for it.
  function storeElsewhere(pid, nodeId, images) {
    if (!images.length) return;
    saveChain = saveChain.then(async () => {
      let name = '';
      try {
        const p = await api(projectPath(pid));
        name = (p && p.name) || '(未命名)';
        const doc = normalizeCanvas(p && p.canvas);
        const target = doc.nodes.find((n) => n.id === nodeId);
        if (!target) {
          toast('生成完成，但画布「' + name + '」里的节点已被删除，图片未加入画布', true);
          return;
        }
        target.images.push(...images);
        await api(projectPath(pid), { method: 'PUT', body: { canvas: serializeCanvas(doc) } });
        toast('生成完成，图片已存入画布「' + name + '」');
      } catch (e) {
        toast('生成的图片未能存入画布' + (name ? '「' + name + '」' : '') + ': ' + errText(e), true);
      }
    });
  }

  // --- keyboard --------------------------------------------------------------

  function isTyping(target) {
    if (!target || !target.tagName) return false;
    if (target.isContentEditable) return true;
    if (target.tagName === 'TEXTAREA' || target.tagName === 'SELECT') return true;
    if (target.tagName !== 'INPUT') return false;
    return !/^(button|submit|reset|checkbox|radio|range|color|file|image)$/i.test(target.type);
  }

  function onKeyDown(e) {
    const saveKey = (e.ctrlKey || e.metaKey) && !e.altKey && (e.key === 's' || e.key === 'S');
    if (saveKey) {
      // Also inside text fields: the browser's own "save page" is never wanted here.
      e.preventDefault();
      explicitSave();
      return;
    }
    if (e.key === 'Escape' && !el.settings.hidden) {
      closeSettings();
      return;
    }
    if (isTyping(e.target)) return;
    if (e.key === 'Escape') {
      setSelection(null);
      closeSettings();
    } else if ((e.key === 'Delete' || e.key === 'Backspace') && state.sel && state.canvas) {
      e.preventDefault();
      deleteSelected();
    }
  }

  // --- start-up --------------------------------------------------------------

  function bind() {
    el.btnSettings.addEventListener('click', openSettings);
    el.btnSave.addEventListener('click', explicitSave);
    el.btnProjects.addEventListener('click', backToList);
    el.btnNew.addEventListener('click', createProject);
    $('addText').addEventListener('click', () => addNodeAtCentre('text'));
    $('addImage').addEventListener('click', () => addNodeAtCentre('image'));
    $('addGen').addEventListener('click', () => addNodeAtCentre('gen'));
    $('zoomIn').addEventListener('click', () => zoomBy(BUTTON_ZOOM));
    $('zoomOut').addEventListener('click', () => zoomBy(1 / BUTTON_ZOOM));
    $('zoomReset').addEventListener('click', () => state.canvas && setView(Object.assign({}, DEFAULT_VIEW)));
    el.stage.addEventListener('pointerdown', onStagePointerDown);
    el.stage.addEventListener('dblclick', onStageDoubleClick);
    el.stage.addEventListener('wheel', onWheel, { passive: false });
    new ResizeObserver(() => {
      if (state.canvas && !el.canvasView.hidden) drawWires();
    }).observe(el.stage);
    window.addEventListener('pointermove', onPointerMove);
    window.addEventListener('pointerup', onPointerUp);
    window.addEventListener('pointercancel', onPointerUp);
    window.addEventListener('keydown', onKeyDown);
    el.settingsForm.addEventListener('submit', (e) => {
      e.preventDefault();
      saveSettings();
    });
    $('cfgCancel').addEventListener('click', closeSettings);
    el.settings.addEventListener('pointerdown', (e) => {
      if (e.target === el.settings) closeSettings();
    });
    const flush = () => {
      if (state.dirty) saveNow({ unloading: true });
    };
    window.addEventListener('beforeunload', flush);
    window.addEventListener('pagehide', flush);
  }

  async function start() {
    bind();
    try {
      const cfg = (await api('/api/config')) || {};
      state.cfg = cfg;
      el.dataRoot.textContent = '数据目录：' + (cfg.dataRoot || '');
      setStatus(cfg.hasKey ? '就绪' : '尚未配置接口密钥');
    } catch (e) {
      el.dataRoot.textContent = '数据目录：';
      setStatus(errText(e), 'error');
    }
    const params = new URLSearchParams(location.search);
    if (params.get('demo') === 'gen') {
      state.demo = true;
      state.canvas = demoCanvas();
      state.sel = null;
      showCanvas('视觉自检', false);
      return;
    }
    const open = params.get('open');
    if (isProjectId(open)) {
      try {
        await openProject(open);
        return;
      } catch (e) {
        toast(errText(e), true);
      }
    }
    await loadList();
  }

  start();
})();
