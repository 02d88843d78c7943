// A chosen file read as the imports read it, in the desktop window's engine.
pageTest(async () => {
  const size = 5 * 1024 * 1024 + 3;
  const sent = new Uint8Array(size);
  for (let i = 0; i < size; i++) sent[i] = (i * 7 + (i >>> 16)) & 255;
  const got = await bvFileBytes(new File([sent], 'shop.xlsx'));
  check(got.length === size, 'every byte of the file is read', got.length);
  let at = 0;
  while (at < size && got[at] === sent[at]) at++;
  check(at === size, 'the bytes are the file\'s, in order', at);
});
