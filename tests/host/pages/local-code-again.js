// The start after: the digest is still there, a lot is deleted behind the
// code typed in the box, and the code is removed the same way.
pageTest(async () => {
  check(stockHideCode() === '#', 'the digest survived the restart');
  await waitFor(() => STOCK.status !== 'idle' && STOCK.status !== 'loading', 'the stock file was tried');
  if (STOCK.status !== 'ok') await stockCreate();
  await skCommit((Stock, doc) => {
    Stock.addMaterial(doc, { name_ar: 'بلاك جالاكسي', name_en: 'Black Galaxy', kind: 'granite', default_thickness: 2, code: 'BG' });
    Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 200, qty_total: 5 });
    return true;
  });
  const answer = async (typed) => {
    await waitFor(() => !!$('hdCode'), 'the code box');
    $('hdCode').value = typed;
    $('hdOk').click();
  };
  const code = STOCK.data.lots[0].code;
  const deleted = SK_ACTS['lot-del'](code);
  await answer('482913');
  await deleted;
  await stockSaveIdle();
  check(Brelvano.Stock.findLot(STOCK.data, code).active === false, 'the lot is deleted behind the code');
  const removed = hdLocalRemove();
  await answer('482913');
  check((await removed) === true && stockHideCode() === '' && localStorage.getItem('bvpro_hide_h') === null, 'the code is removed behind itself');
});
