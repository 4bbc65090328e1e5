// Loads HTML pages from their files in headless chromium at a desktop and a phone width and checks
// what a reader sees: no console error, no request that fails or leaves the file (everything is
// inline), every table (or the container it scrolls in) and diagram visible inside the page, no text
// running out of its cell, no word of a cell or badge split across lines. Keeps a full-page
// screenshot of each page at each width.
//
//   node check_pages.js CHROMIUM SCREENSHOT_DIR PAGE.html...
//
// Prints "<page> @<width>px: clean" or one "<page> @<width>px: <problem>" line per problem; exits
// 1 when any page has a problem.
const path = require('path');
const { chromium } = require('playwright-core');

const WIDTHS = [1280, 390];

// Runs in the page: the problems of its layout at the current width.
function layoutProblems() {
  const problems = [];
  const pageWidth = document.documentElement.clientWidth;
  const describe = (element) => {
    const text = (element.textContent || '').trim().replace(/\s+/g, ' ');
    return `<${element.tagName.toLowerCase()}> "${text.slice(0, 40)}"`;
  };
  const insidePage = (element, what) => {
    const box = element.getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0) {
      problems.push(`${what} ${describe(element)} is not visible`);
    } else if (box.left < -0.5 || box.right > pageWidth + 0.5) {
      problems.push(`${what} ${describe(element)} spans ${Math.round(box.left)}..${Math.round(box.right)}px ` +
                    `of a ${pageWidth}px page`);
    }
  };
  // A table wider than the page is read by scrolling its own container sideways: the container
  // must then sit inside the page.
  const scroller = (element) => {
    for (let up = element.parentElement; up && up !== document.body; up = up.parentElement)
      if (['auto', 'scroll'].includes(getComputedStyle(up).overflowX)) return up;
    return null;
  };
  document.querySelectorAll('table').forEach((table) => insidePage(scroller(table) || table, 'table'));
  document.querySelectorAll('svg').forEach((svg) => insidePage(svg, 'diagram'));
  for (const cell of document.querySelectorAll('th, td')) {
    const box = cell.getBoundingClientRect();
    const range = document.createRange();
    range.selectNodeContents(cell);
    for (const line of range.getClientRects()) {
      if (line.width > 0 && (line.left < box.left - 0.5 || line.right > box.right + 0.5)) {
        problems.push(`text of cell ${describe(cell)} overflows its cell`);
        break;
      }
    }
  }
  // Text wraps between words only: a word of a cell or a badge whose characters sit on more than
  // one line has been split.
  const checked = new Set();
  for (const holder of document.querySelectorAll('th, td, .badge, span[class]')) {
    const walker = document.createTreeWalker(holder, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (checked.has(node)) continue;
      checked.add(node);
      for (const word of node.data.matchAll(/\S+/g)) {
        const range = document.createRange();
        range.setStart(node, word.index);
        range.setEnd(node, word.index + word[0].length);
        const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
        if (lines.size > 1) problems.push(`${describe(holder)} splits the word "${word[0]}" across lines`);
      }
    }
  }
  if (document.documentElement.scrollWidth > pageWidth + 0.5)
    problems.push(`the page scrolls sideways: ${document.documentElement.scrollWidth}px wide at ${pageWidth}px`);
  return problems;
}

async function check(browser, page, width, screenshots) {
  const name = path.basename(page);
  const context = await browser.newContext({ viewport: { width, height: 900 } });
  const tab = await context.newPage();
  const problems = [];
  tab.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  tab.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  tab.on('requestfailed', (request) =>
    problems.push(`request failed: ${request.url()} (${request.failure() ? request.failure().errorText : ''})`));
  // Nothing may be fetched from outside the file: such requests are refused and reported.
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith('file:') || url.startsWith('data:')) return route.continue();
    problems.push(`fetches ${url}`);
    return route.abort();
  });
  await tab.goto('file://' + path.resolve(page), { waitUntil: 'load' });
  problems.push(...(await tab.evaluate(layoutProblems)));
  await tab.screenshot({ path: path.join(screenshots, `${name}-${width}px.png`), fullPage: true });
  await context.close();
  return problems.map((problem) => `${name} @${width}px: ${problem}`);
}

async function main() {
  const [executablePath, screenshots, ...pages] = process.argv.slice(2);
  if (!executablePath || !screenshots || pages.length === 0) {
    console.error('usage: node check_pages.js CHROMIUM SCREENSHOT_DIR PAGE.html...');
    process.exit(2);
  }
  const browser = await chromium.launch({ executablePath, args: ['--no-sandbox'] });
  let failed = false;
  try {
    for (const page of pages) {
      for (const width of WIDTHS) {
        const problems = await check(browser, page, width, screenshots);
        if (problems.length === 0) console.log(`${path.basename(page)} @${width}px: clean`);
        problems.forEach((problem) => console.log(problem));
        failed = failed || problems.length > 0;
      }
    }
  } finally {
    await browser.close();
  }
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(2);
});
