// node screenshots.mjs URL FIRST.png SECOND.png GAP_MS
// Opens the page in headless Chromium (no sandbox, software rendering, no
// network but the page's own server), waits until the page's title says
// "shown", then takes two screenshots GAP_MS apart through the DevTools
// protocol over a pipe. Exit code 1, with the reason, when anything fails.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [url, first, second, gap] = process.argv.slice(2);
const profile = mkdtempSync(join(tmpdir(), 'meshlark-chromium-'));
const browser = spawn(process.env.CHROMIUM || 'chromium', [
  '--headless=new', '--no-sandbox', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--disable-extensions', '--mute-audio', `--user-data-dir=${profile}`,
  '--window-size=480,360', '--remote-debugging-pipe', 'about:blank',
], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
let browserErrors = '';
browser.stderr.on('data', (data) => { browserErrors += data; });

let nextId = 1;
const waiting = new Map();
let buffered = '';
browser.stdio[4].on('data', (data) => {
  buffered += data.toString();
  let end;
  while ((end = buffered.indexOf('\0')) >= 0) {
    const message = JSON.parse(buffered.slice(0, end));
    buffered = buffered.slice(end + 1);
    if (message.method === 'Runtime.consoleAPICalled' && process.env.SHOW_CONSOLE)
      console.log('console:', message.params.args.map((a) => a.value).join(' '));
    if (message.method === 'Runtime.exceptionThrown' && process.env.SHOW_CONSOLE)
      console.log('exception:', JSON.stringify(message.params.exceptionDetails).slice(0, 500));
    if (message.id && waiting.has(message.id)) {
      const { resolve, reject } = waiting.get(message.id);
      waiting.delete(message.id);
      if (message.error) reject(new Error(JSON.stringify(message.error)));
      else resolve(message.result);
    }
  }
});
function send(method, params = {}, sessionId = undefined) {
  const id = nextId++;
  browser.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
  return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function finish(code, text) {
  if (text) console.log(text);
  browser.kill('SIGKILL');
  try { rmSync(profile, { recursive: true, force: true }); } catch {}
  process.exit(code);
}
setTimeout(() => finish(1, 'timed out; chromium said: ' + browserErrors.slice(-2000)), 90000);

try {
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  await send('Page.enable', {}, sessionId);
  await send('Runtime.enable', {}, sessionId);
  await send('Page.navigate', { url }, sessionId);
  let title = '';
  for (let tries = 0; tries < 600 && title !== 'shown' && !title.startsWith('failed'); ++tries) {
    await sleep(100);
    const result = await send('Runtime.evaluate', { expression: 'document.title', returnByValue: true }, sessionId);
    title = result.result.value;
  }
  if (title !== 'shown') finish(1, `the page did not show the model: "${title}"`);
  await sleep(500);  // a few frames into the motion
  const a = await send('Page.captureScreenshot', { format: 'png' }, sessionId);
  writeFileSync(first, Buffer.from(a.data, 'base64'));
  await sleep(Number(gap));
  const b = await send('Page.captureScreenshot', { format: 'png' }, sessionId);
  writeFileSync(second, Buffer.from(b.data, 'base64'));
  finish(0, '');
} catch (error) {
  finish(1, 'DevTools: ' + error);
}
