// The schedule's "not in the section" mark drawn in the window by the page
// itself, beside the same character left to the system's fonts; the node side
// reads the screenshot.
pageTest(async () => {
  const dir = await hostCall('test.env', { name: 'BV_TEST_SHOTS' });
  await waitFor(() => !document.getElementById('bootPanel'), 'the first drawn screen');
  const box = document.createElement('div');
  box.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:#fff;color:#111;font-size:96px;padding:40px;line-height:1.5';
  // The board's own cell, and the raw character where the page puts no mark (code text).
  box.innerHTML = '<div id="cell">' + odSym('todo') + '</div><div><code id="raw" style="font:96px sans-serif;color:#111">❌</code></div>';
  document.body.appendChild(box);
  await waitFor(() => box.querySelector('.bv-sym svg'), 'the mark drawn in place of the character');
  const mark = box.querySelector('.bv-sym svg');
  check(box.querySelector('#cell').textContent === '❌', 'the cell still reads as the character');
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const rect = (el) => {
    const b = el.getBoundingClientRect();
    return [b.left, b.top, b.width, b.height].map(Math.round).join(' ');
  };
  T.lines.push('mark ' + rect(mark));
  T.lines.push('raw ' + rect(box.querySelector('#raw')));
  check(await hostCall('test.shot', { path: dir + '/symbols.png' }), 'screenshot');
});
