// QR Code symbols for phone cameras: the matrix comes from the QR encoder
// (level M, smallest version that holds the text); only the drawing is ours.

/**
 * Markup of a square QR Code `size` millimetres wide, or "" when the
 * encoder refuses the text (too long for any version at level M).
 * @param {string} text @param {number} size @returns {string}
 */
function bcQrSvg(text, size) {
  let qr;
  try {
    qr = qrcode(0, 'M');
    qr.addData(String(text));
    qr.make();
  } catch (e) {
    return '';
  }
  const n = qr.getModuleCount();
  const cell = size / n;
  const side = (cell + 0.01).toFixed(3);
  let rects = '';
  for (let y = 0; y < n; y++) {
    for (let x = 0; x < n; x++) {
      // The extra 0.01 mm overlaps neighbouring cells so print shows no hairlines.
      if (qr.isDark(y, x))
        rects += '<rect x="' + (x * cell).toFixed(3) + '" y="' + (y * cell).toFixed(3) +
          '" width="' + side + '" height="' + side + '"/>';
    }
  }
  return '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ' + size + ' ' + size + '" width="' + size +
    'mm" height="' + size + 'mm"><g fill="#000">' + rects + '</g></svg>';
}
