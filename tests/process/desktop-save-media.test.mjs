// Media export: /api/save-media writes uploads into the project's folder.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { logMessages, makeTempDir, startHost } from '../support/host.mjs';
import { bindFolder, call, saveMedia } from './desktop-support.mjs';

const file = (text, filename = 'upload.bin') => ({ bytes: Buffer.from(text), filename });

// Descriptors of the host that still point at removed files (spooled uploads).
function deletedFilesHeldBy(pid) {
  const dir = `/proc/${pid}/fd`;
  return fs
    .readdirSync(dir)
    .map((fd) => {
      try {
        return fs.readlinkSync(path.join(dir, fd));
      } catch {
        return '';
      }
    })
    .filter((target) => target.endsWith('(deleted)'));
}

describe('media export', () => {
  let host;
  let n = 0;
  // Each test gets a folder of its own bound to a project of its own.
  async function freshProject() {
    const id = `p${++n}`;
    const dir = makeTempDir('media-');
    assert.equal((await bindFolder(host, id, dir)).status, 200);
    return { id, dir };
  }

  before(async () => {
    host = await startHost();
  });
  after(() => host?.stop());

  test('names are cleaned to one safe file name', async () => {
    const long = 'a'.repeat(130);
    const cases = [
      ['sub/dir\\x.png', 'f.bin', 'x.png'],
      ['ab:c?.png', 'f.bin', 'ab_c_.png'],
      ['a:b.png', 'f.bin', 'b.png'],
      [' . hidden .', 'f.bin', 'hidden'],
      ['..', 'photo.jpg', 'photo.jpg'],
      ['', 'C:\\Users\\me\\clip.mp4', 'clip.mp4'],
      ['', '..', 'lumora-media'],
      [`${long}.png`, 'f.bin', 'a'.repeat(60)],
      ['a\tb\nc.png', 'f.bin', 'abc.png'],
      ['../../escape.png', 'f.bin', 'escape.png'],
    ];
    const { id, dir } = await freshProject();
    for (const [name, filename, want] of cases) {
      const r = await saveMedia(host, [
        ['projectId', id],
        ['name', name],
        ['file', file(`for ${want}`, filename)],
      ]);
      assert.equal(r.status, 200, `${JSON.stringify(name)}: ${r.text}`);
      assert.deepEqual(r.data, { bytes: Buffer.byteLength(`for ${want}`), ok: true, path: path.join(dir, want) });
      assert.equal(fs.readFileSync(path.join(dir, want), 'utf8'), `for ${want}`);
    }
    assert.deepEqual(fs.readdirSync(dir).sort(), cases.map((c) => c[2]).sort());
  });

  test('repeated names are numbered and existing files are never touched', async () => {
    const { id, dir } = await freshProject();
    fs.writeFileSync(path.join(dir, 'keep.png'), 'original');
    // A dangling link reads as free but must not be written through.
    fs.symlinkSync(path.join(dir, 'elsewhere.png'), path.join(dir, 'link.png'));
    const paths = [];
    for (let i = 1; i <= 3; i++) {
      const r = await saveMedia(host, [['projectId', id], ['name', 'cat.png'], ['file', file(`cat ${i}`)]]);
      paths.push(r.data.path);
    }
    assert.deepEqual(paths.map((p) => path.basename(p)), ['cat.png', 'cat-2.png', 'cat-3.png']);
    assert.equal(fs.readFileSync(paths[2], 'utf8'), 'cat 3');

    let r = await saveMedia(host, [['projectId', id], ['name', 'keep.png'], ['file', file('new')]]);
    assert.equal(path.basename(r.data.path), 'keep-2.png');
    assert.equal(fs.readFileSync(path.join(dir, 'keep.png'), 'utf8'), 'original');

    // In both field orders: written in place, and copied in after the form was read.
    r = await saveMedia(host, [['projectId', id], ['name', 'link.png'], ['file', file('via link')]]);
    assert.equal(path.basename(r.data.path), 'link-2.png');
    r = await saveMedia(host, [['file', file('via link')], ['name', 'link.png'], ['projectId', id]]);
    assert.equal(path.basename(r.data.path), 'link-3.png');
    assert.equal(fs.existsSync(path.join(dir, 'elsewhere.png')), false);

    const log = logMessages(host.log());
    assert.ok(log.includes(`已保存到项目目录: ${paths[2]} (5 字节)`), log.join('\n'));
  });

  test('50 concurrent saves of one name give 50 distinct, intact files', async () => {
    const { id, dir } = await freshProject();
    const bodies = Array.from({ length: 50 }, (_, i) => `body number ${i} `.repeat(200 + i));
    // Half send the project first (written in place), half after the file (copied in).
    const results = await Promise.all(
      bodies.map((b, i) =>
        saveMedia(
          host,
          i % 2
            ? [['projectId', id], ['name', 'same.png'], ['file', file(b)]]
            : [['file', file(b)], ['name', 'same.png'], ['projectId', id]],
        ),
      ),
    );
    assert.ok(results.every((r) => r.status === 200), results.map((r) => r.text).join());
    const written = new Set(results.map((r) => r.data.path));
    assert.equal(written.size, 50);
    assert.equal(fs.readdirSync(dir).length, 50);
    const contents = new Set([...written].map((p) => fs.readFileSync(p, 'utf8')));
    assert.deepEqual([...contents].sort(), [...bodies].sort());
  });

  test('a query parameter wins over the form field; the first field wins over later ones', async () => {
    const a = await freshProject();
    const b = await freshProject();
    let r = await saveMedia(host, [['projectId', a.id], ['name', 'q.png'], ['file', file('q')]], {
      query: `?projectId=${b.id}&name=fromquery.png`,
    });
    assert.equal(r.data.path, path.join(b.dir, 'fromquery.png'));
    r = await saveMedia(host, [
      ['projectId', a.id],
      ['projectId', b.id],
      ['name', 'first.png'],
      ['name', 'second.png'],
      ['file', file('one')],
      ['file', file('two', 'two.png')],
    ]);
    assert.equal(r.data.path, path.join(a.dir, 'first.png'));
    assert.equal(fs.readFileSync(r.data.path, 'utf8'), 'one');
  });

  test('large uploads arrive whole, in either field order, and leave no temporary files', async () => {
    const { id, dir } = await freshProject();
    const big = crypto.randomBytes(80 * 1024 * 1024 + 123);
    const digest = crypto.createHash('sha256').update(big).digest('hex');
    const orders = [
      [['projectId', id], ['name', 'big.bin'], ['file', { bytes: big, filename: 'big.bin' }]],
      // The folder is unknown until after the file: the upload is spooled elsewhere first.
      [['file', { bytes: big, filename: 'big.bin' }], ['name', 'big.bin'], ['projectId', id]],
    ];
    for (const fields of orders) {
      const r = await saveMedia(host, fields);
      assert.equal(r.status, 200, r.text);
      assert.equal(r.data.bytes, big.length);
      const got = crypto.createHash('sha256').update(fs.readFileSync(r.data.path)).digest('hex');
      assert.equal(got, digest);
    }
    assert.deepEqual(fs.readdirSync(dir).sort(), ['big-2.bin', 'big.bin']);
    assert.deepEqual(deletedFilesHeldBy(host.proc.pid), []);
  });

  test('refusals', async () => {
    const { id, dir } = await freshProject();
    const gone = await freshProject();
    fs.rmSync(gone.dir, { recursive: true });

    let r = await call(host, '/api/save-media');
    assert.equal(r.status, 405);
    assert.deepEqual(r.data, { error: '不支持的方法' });

    r = await call(host, '/api/save-media', { method: 'POST', json: { projectId: id } });
    assert.equal(r.status, 400);
    assert.match(r.data.error, /^解析上传内容失败: ./);

    // A body cut off before its closing boundary.
    const cut = '--XyZ\r\nContent-Disposition: form-data; name="projectId"\r\n\r\n' + id +
      '\r\n--XyZ\r\nContent-Disposition: form-data; name="file"; filename="x.png"\r\n\r\nhalf';
    r = await call(host, '/api/save-media', {
      method: 'POST',
      body: cut,
      headers: { 'content-type': 'multipart/form-data; boundary=XyZ' },
    });
    assert.equal(r.status, 400);
    assert.match(r.data.error, /^解析上传内容失败: ./);
    assert.deepEqual(fs.readdirSync(dir), []);

    r = await saveMedia(host, [['projectId', 'unbound'], ['file', file('x')]]);
    assert.deepEqual([r.status, r.data], [400, { error: '这个画布还没有设置保存目录' }]);

    r = await saveMedia(host, [['projectId', gone.id], ['file', file('x')]]);
    assert.deepEqual([r.status, r.data], [400, { error: `保存目录已不存在: ${gone.dir}` }]);
    // The binding stays.
    assert.deepEqual((await call(host, `/api/save-path?projectId=${gone.id}`)).data, { path: gone.dir });

    r = await saveMedia(host, [['projectId', id], ['name', 'x.png'], ['file', 'not a file part']]);
    assert.deepEqual([r.status, r.data], [400, { error: '没有收到文件' }]);

    // Every number of a name taken: refused, nothing overwritten.
    fs.writeFileSync(path.join(dir, 'full'), 'first');
    for (let i = 2; i <= 10000; i++) fs.writeFileSync(path.join(dir, `full-${i}`), '');
    r = await saveMedia(host, [['projectId', id], ['name', 'full'], ['file', file('x')]]);
    assert.equal(r.status, 500);
    assert.match(r.data.error, /^写入失败: .*10000/);
    assert.equal(fs.readFileSync(path.join(dir, 'full'), 'utf8'), 'first');
    assert.equal(fs.readdirSync(dir).length, 10000);
  });
});
