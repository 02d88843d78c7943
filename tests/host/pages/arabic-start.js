// A shop that works in Arabic: the first run switches the language, which
// saves the project; the run after starts in Arabic, with the Arabic texts
// and then the core's module unpacked by the engine, never by the script.
pageTest(async () => {
  await waitFor(() => !document.getElementById('bootPanel'), 'the first drawn screen');
  if (document.documentElement.lang === 'en') {
    document.getElementById('langBtn').click();
    check(JSON.parse(localStorage.getItem('bvpro_v1')).lang === 'ar', 'the Arabic project is saved');
    return;
  }
  const tabs = [...document.querySelectorAll('nav .tab')].map((b) => b.textContent);
  check(document.documentElement.dir === 'rtl' && tabs[0] === 'القطع' && tabs[4] === 'المخزون', 'the start is in Arabic', tabs);
  T.lines.push('start ' + document.documentElement.lang);
  // No task comes between: the parser and the load event wait for the screen.
  const tasks = [];
  setTimeout(() => tasks.push('timer'), 0);
  const ch = new MessageChannel();
  ch.port1.onmessage = () => tasks.push('message');
  ch.port2.postMessage(0);
  const texts = bvDictArOf(await bvUnpackNative(bvDictArBlock()));
  check(tasks.length === 0 && texts.pieces === 'القطع' && typeof texts.noValidSheet === 'string', 'the engine unpacks before any task runs', tasks);
  await bvCoreSoon();
  check(BV_CORE_MODULE !== null, 'the core\'s module is compiled ahead');
  check(bvCore('jsToFixed', { x: 2.5, digits: 0 }) === '3', 'the core made from it answers');
  check(BV_FFLATE === null, 'the script\'s inflater was never needed');
});
