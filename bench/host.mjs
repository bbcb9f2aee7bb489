// Host benchmarks: start-up time, idle memory, and static/health throughput next to nginx.
// Needs: build/lumora, wrk and nginx-light (apt-get install wrk nginx-light). Prints figures only.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { freePort, hostBinary, isolatedEnv, makeTempDir, repoRoot, startHost } from '../tests/support/host.mjs';

const run = promisify(execFile);
const webDir = path.join(repoRoot, 'studio', 'dist');

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

async function startupTimes(n) {
  const times = [];
  for (let i = 0; i < n; i++) {
    const dataDir = makeTempDir('bench-');
    const port = await freePort();
    const t0 = process.hrtime.bigint();
    const proc = spawn(hostBinary, ['--serve-only', `--port=${port}`, `--data-dir=${dataDir}`], {
      env: isolatedEnv(),
      stdio: 'ignore',
    });
    for (;;) {
      try {
        const r = await fetch(`http://127.0.0.1:${port}/api/health`);
        if (r.ok) break;
      } catch {
        /* not yet */
      }
      await new Promise((r) => setTimeout(r, 1));
    }
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
    proc.kill('SIGKILL');
    await new Promise((r) => proc.on('exit', r));
  }
  return times;
}

function rssKiB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(status.match(/VmRSS:\s+(\d+)/)[1]);
}

async function wrk(url) {
  const { stdout } = await run('wrk', ['-t2', '-c50', '-d5s', '--latency', url]);
  const rps = Number(stdout.match(/Requests\/sec:\s+([\d.]+)/)[1]);
  const transfer = stdout.match(/Transfer\/sec:\s+([\d.]+\w+)/)[1];
  return { rps, transfer };
}

async function startNginx(root) {
  const prefix = makeTempDir('nginx-');
  const port = await freePort();
  const conf = path.join(prefix, 'nginx.conf');
  fs.writeFileSync(
    conf,
    `daemon off;
worker_processes 2;
error_log ${prefix}/error.log;
pid ${prefix}/nginx.pid;
events { worker_connections 1024; }
http {
  access_log off;
  include /etc/nginx/mime.types;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_body_temp_path ${prefix}/body; proxy_temp_path ${prefix}/proxy;
  fastcgi_temp_path ${prefix}/fcgi; uwsgi_temp_path ${prefix}/uwsgi; scgi_temp_path ${prefix}/scgi;
  server {
    listen 127.0.0.1:${port};
    root ${root};
    location = /api/health { default_type application/json; return 200 '{"dataRoot":"/x","ok":true}\\n'; }
  }
}
`,
  );
  const proc = spawn('nginx', ['-c', conf, '-p', prefix], { stdio: 'ignore' });
  for (let i = 0; i < 100; i++) {
    try {
      await fetch(`http://127.0.0.1:${port}/index.html`);
      break;
    } catch {
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  return { url: `http://127.0.0.1:${port}/`, stop: () => proc.kill('SIGQUIT') };
}

const largest = fs
  .readdirSync(path.join(webDir, 'assets'))
  .filter((f) => f.endsWith('.js'))
  .map((f) => ({ f, size: fs.statSync(path.join(webDir, 'assets', f)).size }))
  .sort((a, b) => b.size - a.size)[0];

const times = await startupTimes(20);
console.log(`start-up to first /api/health reply: median ${median(times).toFixed(1)} ms (min ${Math.min(...times).toFixed(1)}, max ${Math.max(...times).toFixed(1)}) over 20 starts`);

const host = await startHost();
await new Promise((r) => setTimeout(r, 500));
console.log(`idle resident memory (serve-only): ${(rssKiB(host.proc.pid) / 1024).toFixed(1)} MiB`);

const nginx = await startNginx(webDir);
for (const [label, p] of [
  [`largest script assets/${largest.f} (${(largest.size / 1024).toFixed(0)} KiB)`, `assets/${largest.f}`],
  ['/api/health', 'api/health'],
]) {
  const h = await wrk(host.url + p);
  const n = await wrk(nginx.url + p);
  console.log(`${label}: host ${h.rps.toFixed(0)} req/s (${h.transfer}), nginx ${n.rps.toFixed(0)} req/s (${n.transfer}), host/nginx ${(h.rps / n.rps).toFixed(2)}`);
}
console.log(`resident memory after load: ${(rssKiB(host.proc.pid) / 1024).toFixed(1)} MiB`);
nginx.stop();
await host.stop();
