// The schedule's "not in the section" mark in the window, drawn by the
// page's marks face, beside the same character left to the system's fonts;
// the node side reads the screenshot.
pageTest(async () => {
  const dir = await hostCall('test.env', { name: 'BV_TEST_SHOTS' });
  await waitFor(() => !document.getElementById('bootPanel'), 'the first drawn screen');
  const box = document.createElement('div');
  box.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:#fff;color:#111;font-size:96px;padding:40px;line-height:1.5';
  // The board's own cell, and the raw character in a font list without the marks face.
  box.innerHTML = '<div id="cell">' + odSym('todo') + '</div><div><code id="raw" style="font:96px sans-serif;color:#111">❌</code></div>';
  document.body.appendChild(box);
  const cell = box.querySelector('#cell');
  check(cell.textContent === '❌', 'the cell reads as the character');
  check(!cell.querySelector('svg') && cell.querySelector('.xmark'), 'the character itself, in the red cross look');
  await document.fonts.load('700 96px "Brelvano Marks"', '❌');
  await waitFor(() => document.fonts.check('700 96px "Brelvano Marks"', '❌'), 'the marks face');
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const rect = (el) => {
    const range = document.createRange();
    range.selectNodeContents(el);
    const b = range.getBoundingClientRect();
    return [b.left, b.top, b.width, b.height].map(Math.round).join(' ');
  };
  T.lines.push('mark ' + rect(cell.querySelector('.xmark')));
  T.lines.push('raw ' + rect(box.querySelector('#raw')));
  check(await hostCall('test.shot', { path: dir + '/symbols.png' }), 'screenshot');
});
