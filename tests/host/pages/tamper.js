// A script changed after its digest was taken does not run; styles do.
pageTest(async () => {
  check(window.bvFirst === 1 && window.bvThird === 1, 'the inline scripts whose digests are listed run');
  check(window.bvSecond === undefined, 'the inline script changed by one byte does not run');
  document.getElementById('inline').click();
  check(window.bvHandler === undefined, 'an inline event-handler attribute does not run');
  check(getComputedStyle(document.getElementById('styled')).color === 'rgb(1, 2, 3)', 'the document\'s own style element applies');
  const late = document.getElementById('late');
  const style = document.createElement('style');
  style.textContent = '#late { color: rgb(4, 5, 6); }';
  document.head.appendChild(style);
  check(getComputedStyle(late).color === 'rgb(4, 5, 6)', 'a style element written at run time takes effect');
  late.setAttribute('style', 'background-color: rgb(7, 8, 9)');
  check(getComputedStyle(late).backgroundColor === 'rgb(7, 8, 9)', 'a style attribute written at run time takes effect');
  T.lines.push('machine ' + (await BrelvanoHost.core.invoke('machine_id')));
});
