// A fresh site and tallibox-server on a free loopback port, and Chromium driven by Playwright.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

const root = resolve(import.meta.dirname, '..', '..');
export const artifacts = join(root, 'build', 'browser-artifacts');
export const adminPassword = 'Browser-Pass-1';

// What the Content-Security-Policy refused on any page of a test: the page's own reports
// (securitypolicyviolation events) and Chromium's console messages about it. A test during which
// the policy refused anything fails.
const policyViolations = [];
afterEach(() => {
  const found = policyViolations.splice(0);
  assert.deepEqual(found, [], 'the Content-Security-Policy refused what a page does');
});

async function watchPolicy(page) {
  page.on('console', (message) => {
    if (message.text().includes('Content Security Policy')) {
      policyViolations.push(`${page.url()}: ${message.text()}`);
    }
  });
  await page.exposeBinding('reportPolicyViolation', (source, text) => policyViolations.push(text));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      window.reportPolicyViolation(`${event.documentURI}: ${event.effectiveDirective} refused ` +
                                   `${event.blockedURI} ${event.sample}`);
    }, true);
  });
}

export async function startSite() {
  const dir = mkdtempSync(join(tmpdir(), 'tallimo-browser-'));
  const site = join(dir, 'site');
  const created = execFileSync(join(root, 'build', 'tallibox-admin'),
                               ['create', site, '--admin', 'admin', '--password', adminPassword, '--demo'],
                               { encoding: 'utf8' });
  // The demo accounts share one password, printed once.
  const demoPassword = created.match(/user name jchen, password (\S+)/)[1];
  const server = spawn(join(root, 'build', 'tallibox-server'),
                       ['--site', site, '--listen', '127.0.0.1:0'],
                       { stdio: ['ignore', 'pipe', 'inherit'] });
  const base = await new Promise((resolveBase, reject) => {
    let text = '';
    server.stdout.on('data', (chunk) => {
      text += chunk;
      const match = text.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (match) resolveBase(`http://127.0.0.1:${match[1]}`);
    });
    server.on('exit', (code) => reject(new Error(`tallibox-server ended with ${code}`)));
  });
  server.stdout.resume();
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--no-first-run', '--disable-sync'],
  });
  // Every page the tests open is watched.
  const newPage = browser.newPage.bind(browser);
  browser.newPage = async (options) => {
    const page = await newPage(options);
    await watchPolicy(page);
    return page;
  };
  mkdirSync(artifacts, { recursive: true });
  return {
    base,
    browser,
    demoPassword,
    sitePath: site,
    async stop() {
      await browser.close();
      server.kill('SIGTERM');
      await new Promise((done) => server.once('exit', done));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

export async function shot(page, name) {
  await page.screenshot({ path: join(artifacts, `${name}.png`), fullPage: true });
}

// Logs in on a new page of `opener` (the site's browser, or a context of its own); an alert on
// the page fails the test.
export async function logIn(site, username, password, opener = site.browser) {
  const page = await opener.newPage(opener === site.browser ? { acceptDownloads: true } : undefined);
  page.on('dialog', (dialog) => { throw new Error(`unexpected alert: ${dialog.message()}`); });
  await page.goto(`${site.base}/`);
  await page.fill('input[name="Username"]', username);
  await page.fill('input[name="Password"]', password);
  await Promise.all([page.waitForNavigation(), page.click('input[value="LOGIN"]')]);
  return page;
}

// Types into a field and leaves it, so that its onChange runs as a user's Tab runs it.
export async function type(page, name, value) {
  await page.fill(`[name="${name}"]`, value);
  await page.press(`[name="${name}"]`, 'Tab');
}

// Clicks and waits for the page that the click brings.
export async function click(page, selector) {
  await Promise.all([page.waitForNavigation(), page.click(selector)]);
}
