// First start of a build without an account server: the manager sets the
// workshop's code on the office computer, and only its digest is kept.
pageTest(async () => {
  check(SRV === '' && envKind() === 'desktop' && stockWritable(), 'a desktop build without a server, free to write stock');
  check(stockHideCode() === '', 'no code before it is set');
  check((await hdLocalSet('٤٨٢٩١٣')) === true, 'a device without a code takes one at once, typed in Arabic-Indic digits');
  check(hdMatch('482913') && !hdMatch('482914'), 'the code matches and another does not');
  const kept = localStorage.getItem('bvpro_hide_h');
  check(/^[0-9a-f]{64}$/.test(kept) && kept === hdHash('482913'), 'only the digest is kept');
});
