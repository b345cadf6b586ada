// Headless Chromium driven over the DevTools protocol on a pipe (no
// network, no port), for the tests that open the catalogue from file://.
//
//   const b = startBrowser(chromium, profileDir, extraFlags);
//   const tab = await b.open('file:///...', { scripts: true });
//   const value = await b.evaluate(tab, '(async () => ...)()');
//   b.close();
import { spawn } from 'node:child_process';

export function startBrowser(chromium, profile, flags = ['--disable-gpu'], timeoutMs = 90000) {
  const browser = spawn(chromium, [
    '--headless', '--no-sandbox', ...flags, '--remote-debugging-pipe', '--no-first-run',
    '--disable-background-networking', '--disable-extensions', '--disable-sync',
    `--user-data-dir=${profile}`, 'about:blank',
  ], { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
  const watchdog = setTimeout(() => { browser.kill('SIGKILL'); console.error('timed out'); process.exit(1); }, timeoutMs);

  let nextId = 1;
  const waiting = new Map();
  const events = [];
  let buffer = '';
  browser.stdio[4].on('data', chunk => {
    buffer += chunk.toString('utf8');
    let end;
    while ((end = buffer.indexOf('\0')) >= 0) {
      const message = JSON.parse(buffer.slice(0, end));
      buffer = buffer.slice(end + 1);
      if (message.id && waiting.has(message.id)) {
        const { resolve, reject } = waiting.get(message.id);
        waiting.delete(message.id);
        if (message.error) reject(new Error(JSON.stringify(message.error)));
        else resolve(message.result);
      } else if (message.method) {
        events.push(message);
      }
    }
  });
  function send(method, params = {}, sessionId) {
    const id = nextId++;
    browser.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
    return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
  }
  async function until(test) {
    for (let i = 0; i < 600; ++i) {
      if (events.some(test)) return;
      await new Promise(r => setTimeout(r, 50));
    }
    throw new Error('event not seen');
  }
  // A new tab at `url`, loaded; its console's messages and the page's
  // uncaught errors are kept in `events` (Runtime enabled).
  async function open(url, { scripts = true, width = 1100, height = 800 } = {}) {
    const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
    await send('Page.enable', {}, sessionId);
    await send('Runtime.enable', {}, sessionId);
    await send('Emulation.setScriptExecutionDisabled', { value: !scripts }, sessionId);
    await send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false }, sessionId);
    events.length = 0;
    await send('Page.navigate', { url }, sessionId);
    await until(e => e.method === 'Page.loadEventFired' && e.sessionId === sessionId);
    return sessionId;
  }
  async function evaluate(sessionId, expression) {
    const r = await send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true }, sessionId);
    if (r.exceptionDetails) throw new Error(JSON.stringify(r.exceptionDetails));
    return r.result.value;
  }
  // The page's script errors since it was opened.
  function errors(sessionId) {
    return events.filter(e => e.sessionId === sessionId && e.method === 'Runtime.exceptionThrown')
      .map(e => JSON.stringify(e.params.exceptionDetails));
  }
  function close() {
    clearTimeout(watchdog);
    browser.kill();
  }
  return { send, open, evaluate, errors, close };
}
