// A long pieces table in the desktop window: scrolled far down, the rows
// drawn are those on view (the gaps stand for the others at their height),
// and a key moves over the window's edge row by row.
pageTest(async () => {
  await waitFor(() => !document.getElementById('bootPanel'), 'the first drawn screen');
  S.pieces = Array.from({ length: 3000 }, (_, i) => Object.assign(EMPTY(), { id: 'p' + i, w: String(100 + i), h: '50', qty: '1' }));
  renderAll();
  showTab('pieces');
  // Where row 2000 would stand if every row were drawn.
  const body = document.querySelector('#pt tbody').getBoundingClientRect();
  window.scrollTo(0, body.top + window.scrollY + 1999 * (body.height / 3000));
  await waitFor(() => {
    const tr = document.querySelector('#pt tr[data-id="p1999"]');
    const r = tr && tr.getBoundingClientRect();
    return r && r.top >= -2 && r.bottom <= innerHeight;
  }, 'row 2000 on view');
  const drawn = [...document.querySelectorAll('#pt tbody tr[data-id]')];
  check(drawn.length < 100, 'a window of rows', drawn.length);
  check(drawn.every((tr, k) => k === 0 || +tr.querySelector('.rn').textContent === +drawn[k - 1].querySelector('.rn').textContent + 1), 'rows in order');
  const last = drawn[drawn.length - 1].getAttribute('data-id');
  const cell = document.querySelector(`#pt tr[data-id="${last}"] [data-c="0"]`);
  cell.focus();
  cell.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true }));
  const next = 'p' + (+last.slice(1) + 1);
  check(document.activeElement.closest('tr').getAttribute('data-id') === next, 'down past the window edge', document.activeElement.closest('tr') && document.activeElement.closest('tr').getAttribute('data-id'));
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  await sleep(100);
  check(document.activeElement.closest('tr') && document.activeElement.closest('tr').getAttribute('data-id') === next, 'the focus stays while the window follows');
});
