// Arabic words with harakat, tanween and shadda in the window, each beside
// the same letters without marks; the node side reads the screenshot.
pageTest(async () => {
  const dir = await hostCall('test.env', { name: 'BV_TEST_SHOTS' });
  await waitFor(() => !document.getElementById('bootPanel'), 'the first drawn screen');
  const pairs = JSON.parse(await hostCall('test.env', { name: 'BV_TEST_PAIRS' }));
  const box = document.createElement('div');
  box.dir = 'rtl';
  box.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:#fff;color:#000;font-size:48px;line-height:1.6;padding:10px 40px';
  // One word a span, so each is drawn as a run of its own, as at the end of a text.
  box.innerHTML = pairs.map(([plain, marked, weight]) => '<div style="font-weight:' + weight + '"><span>' + plain + '</span> ' +
    '<span style="margin-inline-start:60px">' + marked + '</span></div>').join('') +
    '<div id="line">بواقٍ مستعملة</div><div id="plainLine">بواق مستعملة</div>';
  document.body.appendChild(box);
  await document.fonts.ready;
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const rect = (el) => {
    const b = el.getBoundingClientRect();
    return [b.left, b.top, b.width, b.height].map(Math.round).join(' ');
  };
  [...box.querySelectorAll('div > span')].forEach((s, i) => T.lines.push('word' + i + ' ' + rect(s)));
  const range = (id) => {
    const r = document.createRange();
    r.selectNodeContents(box.querySelector('#' + id));
    return r;
  };
  const line = range('line');
  check(line.getClientRects().length === 1, 'the marked line is one line box', line.getClientRects().length);
  check(Math.abs(line.getBoundingClientRect().height - range('plainLine').getBoundingClientRect().height) < 1, 'as high as the plain line');
  check(await hostCall('test.shot', { path: dir + '/arabic.png' }), 'screenshot');
});
