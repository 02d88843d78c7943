// Code 128 symbols for the labels, drawn by the core's own encoder (set B
// only) as SVG markup sized in millimetres.

// Read on first use, not at load: the page starts without the core.
let bc128Patterns = null;

const BC128 = {
  /** The 107 bar-and-space width patterns by symbol value, read from the core once. */
  get patterns() {
    if (!bc128Patterns) bc128Patterns = Object.freeze(bvCore('code128Patterns', null));
    return bc128Patterns;
  },

  /**
   * Markup of the symbol of `text`, or "" when a character lies outside
   * 32..126 (the caller then prints the code as text only).
   * @param {string} text @param {{height?:number, module?:number}} [opts]
   * @returns {string}
   */
  svg(text, opts) {
    const o = opts || {};
    void BC128.patterns;
    return bvCore('code128Svg', { text: String(text), height: o.height || 10, module: o.module || 0.33 });
  },
};
