// Code 128 symbols for the labels, drawn by the core's own encoder (set B
// only) as SVG markup sized in millimetres.

const BC128 = {
  /** The 107 bar-and-space width patterns by symbol value, read from the core once. */
  patterns: Object.freeze(bvCore('code128Patterns', null)),

  /**
   * Markup of the symbol of `text`, or "" when a character lies outside
   * 32..126 (the caller then prints the code as text only).
   * @param {string} text @param {{height?:number, module?:number}} [opts]
   * @returns {string}
   */
  svg(text, opts) {
    const o = opts || {};
    return bvCore('code128Svg', { text: String(text), height: o.height || 10, module: o.module || 0.33 });
  },
};
